#pragma once
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "library/ControlAnchors.h"
#include "library/FolderWatcher.h"
#include "library/PlaceSharing.h"
#include "library/core/LibraryOptions.h"

class CBmpButton;
class CBookRecord;
class CReaderWindow;
class CColourButton;
class CDialogUnits;
class CListCtrlEx;
class QComboBox;
class QLabel;
class QLineEdit;

// The library window: the program's main window, run modally for the life of the process.
// It lists the books of a volume, hides into the tray and comes back, and keeps its
// controls anchored to its edges while it is resized.
class CFolionexDlg : public QDialog {
    Q_OBJECT
public:
    // Control ids of the window's template.
    enum ControlId {
        IDC_OPEN_BOOK = 1001,
        IDC_BOOK_LIST = 1002,
        IDC_HIDE = 1003,
        IDC_RESET_BOOK = 1004,
        IDC_VOLUME = 1005,
        IDC_EXIT = 1008,
        IDC_PRODUCT_LOGO = 1009,
        IDC_MAKER_LOGO = 1010,
        IDC_OPTIONS = 1011,
        IDC_LIBRARY_MARK = 1027,
        IDC_FILTER = 1028,
    };

    // When the books are first listed: as the window is made, or once it has first been drawn
    // (or has gone straight into the tray), so that a library of many thousand books does not
    // hold back the window.
    enum class FirstListing { AtOnce,
                              OnceDrawn };

    // Shows the Books folder beside the program, listing its books once the window is drawn.
    explicit CFolionexDlg(QWidget* parent = nullptr);
    // Shows the given Books folder (ending in "/").
    explicit CFolionexDlg(std::string booksFolder, QWidget* parent = nullptr,
                          FirstListing listing = FirstListing::AtOnce);
    ~CFolionexDlg() override;

    // Set before the window runs: the command line was exactly "Start".
    bool m_bStartedAtLogon = false;

    // "Show All Books" and the volumes, selecting the one remembered in "BookSortNdx".
    void FillVolumeList();
    // The volume box lists the volumes there are now, keeping the chosen one ("Show All
    // Books" when it has gone).
    void FollowVolumes();
    // Lists the books of the selected volume (all of them for "Show All Books") anew. A book
    // listed before keeps its record, and with it its state; the others are read from their
    // keys. It stores nothing: a book listed for the first time waits for StoreBookStates.
    void FillBookList();
    // Stores, in one transaction, every listed book's state that its key does not hold yet: a
    // first listing, what the reader gave back, Reset Book's. The one way a state is stored;
    // with sharing on, the changed places then go to this computer's places file.
    bool StoreBookStates();
    CPlaceSharing& Sharing() { return m_sharing; }
    // The Books folder and its volumes, watched from the first showing on.
    const CFolderWatcher& BooksWatcher() const { return m_booksWatcher; }
    // The state a book opens with: when another computer's newer place differs from this
    // computer's, the user chooses which one (a No is stored, and not asked again).
    ReadingState PlaceToOpen(CBookRecord& book);
    // Frees every record and empties the list.
    void ClearBookList();
    // The index of the selected row's record, or -1 when no row is selected.
    int FindSelectedRecord() const;

    // Records in the order their files were found; null past the end.
    CBookRecord* GetRecord(int index) const;
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    QComboBox* GetVolumeBox() const { return m_volumeBox; }
    CListCtrlEx* GetBookList() const { return m_bookList; }
    QLineEdit* GetFilterBox() const { return m_filterBox; }
    // The control of the template with id `controlId`, or null.
    QWidget* GetControl(int controlId) const;

    // The client rectangle the controls were last laid out for.
    QRect GetLayoutReference() const { return m_rcLayoutRef; }
    // The first layout pass has run and put the window where "FrameSet" says.
    bool IsFirstLayoutDone() const { return m_bFirstLayoutDone; }

    // The first showing of a start by the logon entry goes straight to the tray, when the
    // user asked for that, so that the window is never seen.
    void setVisible(bool visible) override;

public Q_SLOTS:
    // "Open Book" and a double click in the list.
    void OnOpenBook();
    // "Reset Book": after a question, the selected book reads as unread at 0 %.
    void OnResetBook();
    // "Hide": into the tray, greeting the first time in a run.
    void OnHide();
    // "Exit": ends the program after a question.
    void OnExit();
    // The tray menu's "Exit": ends the program without a question.
    void OnTrayExit();
    // The tray menu's "Display Folionex" and a double click on the tray icon.
    void OnTrayDisplay();
    // A second start of the program asks the running copy to come to the front.
    void OnWakeUp();
    // Ends the program, remembering the window's placement and the selected volume and
    // saving every record.
    void OnOK();
    // The maker's logo: the vendor's page of free books in the user's browser.
    void OnMakerLogo();
    // "Options": the menu of option toggles beside the button.
    void OnOptions();
    // The Options menu's "Check for Updates...".
    void OnCheckForUpdates();
    // The product logo and "&About Folionex...": the About box.
    void OnProductLogo();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // The box below the list that narrows it to the books whose title or author holds its text.
    void CreateFilterBox(const CDialogUnits& units);
    void OnInitDialog();
    // The first listing: the books, the first states of those new to the store, and the
    // places to share. Once; a later call does nothing.
    void ListBooksFirst();
    void OnSelchangeVolume();
    // Adds the books of the volume at combo index `index`, taking the records of those listed
    // before from `listed` (by relative file path); `othersUnchanged`: the other computers'
    // places are those the last listing applied.
    void AddVolumeBooks(int index, std::map<std::string, std::unique_ptr<CBookRecord>>& listed, bool othersUnchanged);
    // Gives the open reader's book the state the reader gave back, and stores it.
    void EndReading();
    // Gives a book a state the user made here now (the newest of all computers'), and stores it.
    void ChangeBookState(CBookRecord& book, ReadingState state);
    // Marks each listed book with another computer's newer state, when there is one.
    void ApplyOtherComputers(CBookRecord& book, bool othersUnchanged) const;
    void ShareStates(const std::vector<const CBookRecord*>& books);
    // The other computers' files changed: the rows show their newest states.
    void OnOtherComputersChanged();
    // Books or volumes came or went: the list follows, and new books store their first state.
    void OnBooksFolderChanged();
    // Fills the list again, the selected book staying selected and the rows in view in view.
    void RefillKeepingSelection();
    // Lists "Show All Books" and these volumes, selecting the item at index.
    void ShowVolumes(const std::vector<std::string>& volumes, int index);
    void OnSharePlaces();
    void OnComputerName();
    // True when a question is open: the handler then runs again once it has been answered.
    bool WaitsForTheQuestion(void (CFolionexDlg::*handler)());

    // The layout pass, run once the size has settled: moves the anchored controls by the
    // change since the last pass; the first pass restores the saved placement.
    void LayOutControls();
    // The icons, once: after the window is first drawn, or before it goes straight into the
    // tray. The program's icon on the window and in the tray, and the filter box's clear button.
    void AddIcons();
    // Runs the first layout pass now if it is still waiting.
    void LayOutBeforeHiding();
    // The user resized the window: remember its placement.
    void OnSizing();
    // The smallest window the user may drag, frame included.
    void ApplyMinimumSize();

    std::string m_strBooksFolder;
    CReaderWindow* m_pReader = nullptr; // the reader while a book is open
    CBookRecord* m_pReadingBook = nullptr; // its book
    CLibraryOptions m_options;
    QIcon m_icon;
    QComboBox* m_volumeBox = nullptr;
    CListCtrlEx* m_bookList = nullptr;
    QLineEdit* m_filterBox = nullptr;
    CColourButton* m_btnOpenBook = nullptr;
    CColourButton* m_btnResetBook = nullptr;
    CColourButton* m_btnOptions = nullptr;
    CColourButton* m_btnHide = nullptr;
    CColourButton* m_btnExit = nullptr;
    CBmpButton* m_productLogo = nullptr;
    CBmpButton* m_makerLogo = nullptr;
    QLabel* m_libraryMark = nullptr;
    std::map<int, QWidget*> m_controls;
    QFont m_libraryFont;

    std::vector<std::unique_ptr<CBookRecord>> m_records;
    CPlaceSharing m_sharing;
    std::optional<std::uint64_t> m_othersApplied; // the sharing's generation the listed books were looked up at
    CFolderWatcher m_booksWatcher;

    CControlAnchors m_anchors;
    QTimer m_layoutTimer;
    QRect m_rcLayoutRef;
    bool m_bFirstLayoutDone = false;
    bool m_bShownOnce = false;
    bool m_bIconsAdded = false;
    bool m_bFirstListingDue = true;
};
