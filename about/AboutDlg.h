#pragma once
#include <QDialog>
#include <QFont>

#include <string>

class QLabel;
class QPushButton;

// The vendor's addresses the About box opens, taken from the settings when a box is made
// (the settings are not open yet during static initialisation).
extern std::string g_strMoreBooksUrl;
extern std::string g_strOtherProductUrl;
extern std::string g_strSuggestionsMail;

// The About box: the product's name and version, the maker's logo, two link labels to the
// vendor's pages that underline and turn blue under the cursor, and a Suggestions button that
// starts a mail to the vendor. Exit, Escape and the close box close it.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId {
        IDC_OTHER_PRODUCT = 1019,
        IDC_PICTURE = 1020,
        IDC_MORE_BOOKS = 1021,
        IDC_PRODUCT_NAME = 1025,
        IDC_SUGGESTIONS = 1029,
        IDC_EXIT = 1030,
    };

    explicit CAboutDlg(QWidget* parent = nullptr);

    // The control of the template with id `controlId`, or null.
    QWidget* GetControl(int controlId) const;
    bool IsOverOtherProduct() const { return m_bOverOtherProduct; }
    bool IsOverMoreBooks() const { return m_bOverMoreBooks; }
    // Opens the vendor's page of the link label with this control id.
    void OnLink(int controlId);

public Q_SLOTS:
    void OnSuggestions();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    // Underlines and colours the link label the point is over, and restores the others.
    void TrackHover(const QPoint& point);
    void ShowHover(QLabel* link, bool over);

    QFont m_fontNormal;
    QFont m_fontUnderline;
    QLabel* m_linkOtherProduct = nullptr;
    QLabel* m_linkMoreBooks = nullptr;
    QLabel* m_productName = nullptr;
    QLabel* m_picture = nullptr;
    QPushButton* m_btnSuggestions = nullptr;
    QPushButton* m_btnExit = nullptr;
    bool m_bOverOtherProduct = false;
    bool m_bOverMoreBooks = false;
};
