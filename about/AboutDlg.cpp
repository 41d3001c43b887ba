#include "about/AboutDlg.h"

#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include "controls/DialogUnits.h"
#include "resources/Pictures.h"
#include "update/core/OwnVersion.h"
#include "update/core/UpdateTexts.h"
#include "update/core/VendorSite.h"

std::string g_strMoreBooksUrl;
std::string g_strOtherProductUrl;
std::string g_strSuggestionsMail;

namespace {

// The template's client area in dialog units.
constexpr int kTemplateWidth = 436;
constexpr int kTemplateHeight = 129;
// The labels' font: Arial in a 20-pixel character cell.
constexpr int kLinkFontHeight = 20;

const QColor kRed(230, 23, 23);
const QColor kBlue(23, 23, 230);

QFont CellHeightFont(int cellHeight, bool underline)
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    font.setUnderline(underline);
    font.setPixelSize(cellHeight);
    // A pixel size is the em height; the cell is a little taller.
    const int cell = QFontMetrics(font).height();
    if (cell > 0)
        font.setPixelSize(std::max(1, (cellHeight * cellHeight + cell / 2) / cell));
    return font;
}

void SetTextColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Hands a vendor's address to the desktop: only web pages and mail leave the program.
void ShellOpen(const std::string& address)
{
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")))
        QDesktopServices::openUrl(url);
}

// The control id of a link label, kept on the label for its accessible interface.
constexpr char kLinkIdProperty[] = "linkControlId";

// A screen reader meets a link label as a link named by its text, whose press opens it.
class LinkLabelAccessible : public QAccessibleWidget {
public:
    explicit LinkLabelAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Link)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }

    void doAction(const QString& actionName) override
    {
        if (actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (auto* about = qobject_cast<CAboutDlg*>(widget()->window()))
            about->OnLink(widget()->property(kLinkIdProperty).toInt());
    }
};

QAccessibleInterface* LinkLabelFactory(const QString& /*className*/, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kLinkIdProperty).isValid())
        return new LinkLabelAccessible(label);
    return nullptr;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
    , m_fontNormal(CellHeightFont(kLinkFontHeight, false))
    , m_fontUnderline(CellHeightFont(kLinkFontHeight, true))
{
    g_strMoreBooksUrl = VendorAddress("/Folionex/Folionex.html#BOOKS");
    g_strOtherProductUrl = VendorAddress("/Dravelin/Dravelin.html");
    g_strSuggestionsMail = "mailto:" + SupportMail();

    setWindowTitle(QStringLiteral("About Folionex"));
    // A modal frame: a caption with its close box, neither minimised nor maximised.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    const QFont dialogFont = CDialogUnits::DialogFont(QStringLiteral("Arial"), 10);
    const CDialogUnits units(dialogFont);
    setFont(dialogFont);
    setFixedSize(units.MapSize(kTemplateWidth, kTemplateHeight));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);
    // Moves over the link labels reach the dialog, which tracks the hover itself.
    setMouseTracking(true);

    m_productName = new QLabel(this);
    m_productName->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_productName->setGeometry(units.MapRect(47, 7, 138, 24));

    // A picture control takes the size of its bitmap.
    m_picture = new QLabel(this);
    const QPixmap logo = QPixmap::fromImage(Pictures::LoadBitmap(Pictures::kAboutLogo));
    m_picture->setPixmap(logo);
    m_picture->setGeometry(QRect(units.MapRect(7, 38, 40, 54).topLeft(), logo.size()));

    m_linkMoreBooks = new QLabel(this);
    m_linkMoreBooks->setGeometry(units.MapRect(47, 80, 281, 11));
    m_linkOtherProduct = new QLabel(this);
    m_linkOtherProduct->setGeometry(units.MapRect(47, 100, 281, 11));

    m_btnSuggestions = new QPushButton(QStringLiteral("Suggestions"), this);
    m_btnSuggestions->setGeometry(units.MapRect(328, 59, 101, 14));
    m_btnExit = new QPushButton(QStringLiteral("Exit"), this);
    m_btnExit->setGeometry(units.MapRect(328, 111, 101, 14));
    m_btnExit->setDefault(true);
    // Enter means Exit whichever button has the focus; Space still presses the focused one.
    m_btnSuggestions->setAutoDefault(false);

    // The links are reached with Tab, top to bottom as the box reads, and opened with Space.
    static const bool factoryInstalled = (QAccessible::installFactory(LinkLabelFactory), true);
    Q_UNUSED(factoryInstalled);
    m_linkMoreBooks->setProperty(kLinkIdProperty, int(IDC_MORE_BOOKS));
    m_linkOtherProduct->setProperty(kLinkIdProperty, int(IDC_OTHER_PRODUCT));
    for (QLabel* link : {m_linkMoreBooks, m_linkOtherProduct}) {
        link->setFocusPolicy(Qt::TabFocus);
        link->installEventFilter(this);
    }
    QWidget::setTabOrder(m_btnSuggestions, m_linkMoreBooks);
    QWidget::setTabOrder(m_linkMoreBooks, m_linkOtherProduct);
    QWidget::setTabOrder(m_linkOtherProduct, m_btnExit);
    // Exit, the default button, keeps the focus the box opens with.
    m_btnExit->setFocus();

    connect(m_btnSuggestions, &QPushButton::clicked, this, &CAboutDlg::OnSuggestions);
    connect(m_btnExit, &QPushButton::clicked, this, &QDialog::accept);
    OnInitDialog();
}

void CAboutDlg::OnInitDialog()
{
    m_productName->setText(QStringLiteral("Folionex v") + QString::fromStdString(ReadOwnFileVersion()));
    m_linkOtherProduct->setText(QStringLiteral("Why not try Dravelin - read your saved offline documents"));
    m_linkMoreBooks->setText(QStringLiteral("Click HERE to Download more FREE Books"));
    for (QLabel* label : {m_linkOtherProduct, m_linkMoreBooks, m_productName}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(m_fontNormal);
        SetTextColour(label, kRed);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    for (QLabel* link : {m_linkOtherProduct, m_linkMoreBooks})
        link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

QWidget* CAboutDlg::GetControl(int controlId) const
{
    switch (controlId) {
    case IDC_OTHER_PRODUCT: return m_linkOtherProduct;
    case IDC_PICTURE: return m_picture;
    case IDC_MORE_BOOKS: return m_linkMoreBooks;
    case IDC_PRODUCT_NAME: return m_productName;
    case IDC_SUGGESTIONS: return m_btnSuggestions;
    case IDC_EXIT: return m_btnExit;
    default: return nullptr;
    }
}

void CAboutDlg::ShowHover(QLabel* link, bool over)
{
    link->setFont(over ? m_fontUnderline : m_fontNormal);
    SetTextColour(link, over ? kBlue : kRed);
}

void CAboutDlg::TrackHover(const QPoint& point)
{
    const struct {
        QLabel* link;
        bool& over;
    } links[] = {{m_linkOtherProduct, m_bOverOtherProduct}, {m_linkMoreBooks, m_bOverMoreBooks}};
    for (const auto& entry : links) {
        const bool inside = entry.link->geometry().contains(point);
        if (inside != entry.over) {
            entry.over = inside;
            ShowHover(entry.link, inside);
        }
    }
}

void CAboutDlg::mouseMoveEvent(QMouseEvent* event)
{
    TrackHover(event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

void CAboutDlg::leaveEvent(QEvent* event)
{
    // A cursor that leaves the box straight from a label leaves it plain.
    TrackHover(QPoint(-1, -1));
    QDialog::leaveEvent(event);
}

void CAboutDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint point = event->position().toPoint();
        if (m_linkOtherProduct->geometry().contains(point))
            ShellOpen(g_strOtherProductUrl);
        else if (m_linkMoreBooks->geometry().contains(point))
            ShellOpen(g_strMoreBooksUrl);
    }
    QDialog::mousePressEvent(event);
}

void CAboutDlg::OnLink(int controlId)
{
    if (controlId == IDC_OTHER_PRODUCT)
        ShellOpen(g_strOtherProductUrl);
    else if (controlId == IDC_MORE_BOOKS)
        ShellOpen(g_strMoreBooksUrl);
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    // A label takes no keys of its own: Space on a focused link reaches the box.
    QWidget* focused = focusWidget();
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && focused
        && focused->property(kLinkIdProperty).isValid()) {
        OnLink(focused->property(kLinkIdProperty).toInt());
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CAboutDlg::eventFilter(QObject* watched, QEvent* event)
{
    // A focused link looks as it does under the cursor.
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (watched == m_linkMoreBooks)
            ShowHover(m_linkMoreBooks, m_linkMoreBooks->hasFocus() || m_bOverMoreBooks);
        else if (watched == m_linkOtherProduct)
            ShowHover(m_linkOtherProduct, m_linkOtherProduct->hasFocus() || m_bOverOtherProduct);
    }
    return QDialog::eventFilter(watched, event);
}

void CAboutDlg::OnSuggestions()
{
    ShellOpen(g_strSuggestionsMail);
}
