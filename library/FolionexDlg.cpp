#include "library/FolionexDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QSignalBlocker>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "about/AboutDlg.h"
#include "controls/BmpButton.h"
#include "controls/ColourButton.h"
#include "controls/DialogUnits.h"
#include "controls/FramePlacement.h"
#include "controls/GdiDraw.h"
#include "controls/WindowGradient.h"
#include "catalog/BookList.h"
#include "catalog/BookRecord.h"
#include "catalog/BooksFolder.h"
#include "library/core/Layout.h"
#include "library/FilterBoxStyle.h"
#include "library/ListCtrlEx.h"
#include "library/OptionsMenu.h"
#include "reader/ReaderWindow.h"
#include "tray/SendToTray.h"
#include "library/UpdateCheck.h"
#include "platform/MessageBox.h"
#include "platform/WindowFrame.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "resources/Pictures.h"
#include "tray/SystemTray.h"
#include "update/core/VendorSite.h"

namespace {

// The template's client area in dialog units.
constexpr int kTemplateWidth = 345;
constexpr int kTemplateHeight = 208;
// The word "Library" is drawn in a 50-pixel character cell.
constexpr int kLibraryWordHeight = 50;

// File names are bytes; one that is not UTF-8 still shows, with replacement characters.
QString Shown(const std::string& text)
{
    const std::string shown = ShownName(text);
    return QString::fromUtf8(shown.data(), static_cast<qsizetype>(shown.size()));
}

} // namespace

CFolionexDlg::CFolionexDlg(QWidget* parent)
    : CFolionexDlg(GetBooksFolder(), parent, FirstListing::OnceDrawn)
{
}

CFolionexDlg::CFolionexDlg(std::string booksFolder, QWidget* parent, FirstListing listing)
    : QDialog(parent)
    , m_strBooksFolder(std::move(booksFolder))
    , m_icon(Pictures::ProgramIcon())
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Please Select a Book....."));
    // paintEvent covers the whole window with its gradient: no background is filled first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // It runs modally for the life of the process, yet blocks no other window: the tray
    // icon and its menu must still answer. Without a parent, window modality blocks nothing.
    setWindowModality(Qt::WindowModal);
    CreateControls();

    m_layoutTimer.setSingleShot(true);
    connect(&m_layoutTimer, &QTimer::timeout, this, &CFolionexDlg::LayOutControls);
    OnInitDialog();
    if (listing == FirstListing::AtOnce)
        ListBooksFirst();
}

void CFolionexDlg::CreateControls()
{
    const QFont dialogFont = CDialogUnits::DialogFont(QStringLiteral("Arial"), 12);
    const CDialogUnits units(dialogFont);
    setFont(dialogFont);
    resize(units.MapSize(kTemplateWidth, kTemplateHeight));
    m_rcLayoutRef = rect();

    // Children are created in the template's order, which is also the tab order.
    auto* label = new QLabel(QStringLiteral("Volume Selection:"), this);
    label->setGeometry(units.MapRect(8, 8, 57, 8));
    // White on the deep blue of the window's top.
    label->setAutoFillBackground(true);
    QPalette labelColours = label->palette();
    labelColours.setColor(QPalette::Window, QColor(23, 106, 170));
    labelColours.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(labelColours);

    m_volumeBox = new QComboBox(this);
    label->setBuddy(m_volumeBox);
    // The template's height is that of the opened list; the closed box is as high as its font needs.
    const QRect volumePlace = units.MapRect(7, 19, 125, 61);
    m_volumeBox->setGeometry(volumePlace.x(), volumePlace.y(), volumePlace.width(), m_volumeBox->sizeHint().height());

    const struct {
        CColourButton*& button;
        int id;
        const char* text;
        QRect place;
    } commands[] = {
        {m_btnOpenBook, IDC_OPEN_BOOK, "Open Book", units.MapRect(8, 35, 55, 17)},
        {m_btnResetBook, IDC_RESET_BOOK, "Reset Book", units.MapRect(77, 35, 55, 17)},
        {m_btnOptions, IDC_OPTIONS, "Options", units.MapRect(156, 35, 55, 17)},
        {m_btnHide, IDC_HIDE, "Hide", units.MapRect(218, 35, 55, 17)},
        {m_btnExit, IDC_EXIT, "Exit", units.MapRect(280, 35, 55, 17)},
    };
    for (const auto& command : commands) {
        command.button = new CColourButton(QString::fromLatin1(command.text), this);
        command.button->setGeometry(command.place);
        m_controls[command.id] = command.button;
    }

    m_bookList = new CListCtrlEx(this);
    m_bookList->setGeometry(units.MapRect(7, 55, 328, 118));
    CreateFilterBox(units);

    m_makerLogo = new CBmpButton(this);
    m_makerLogo->setText(QStringLiteral("Quorvane"));
    m_makerLogo->setGeometry(units.MapRect(7, 180, 124, 23));
    m_productLogo = new CBmpButton(this);
    m_productLogo->setText(QStringLiteral("Folionex"));
    m_productLogo->setGeometry(units.MapRect(223, 8, 113, 23));

    m_libraryMark = new QLabel(QStringLiteral("Library"), this);
    m_libraryMark->setGeometry(units.MapRect(274, 184, 28, 10));
    m_libraryMark->hide();

    // Enter is the window's own command (it ends the program) whichever control has the
    // focus; a button of a dialog would otherwise take it as a click. Space still clicks.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);

    // Tab follows the window from the top: the product logo sits beside the volume box.
    QWidget::setTabOrder(m_volumeBox, m_productLogo);
    QWidget::setTabOrder(m_productLogo, m_btnOpenBook);

    m_controls[IDC_VOLUME] = m_volumeBox;
    m_controls[IDC_BOOK_LIST] = m_bookList;
    m_controls[IDC_MAKER_LOGO] = m_makerLogo;
    m_controls[IDC_PRODUCT_LOGO] = m_productLogo;
    m_controls[IDC_LIBRARY_MARK] = m_libraryMark;
    for (const auto& [id, control] : m_controls)
        m_anchors.SetControl(id, control);
    m_anchors.SetListHeader(m_bookList->header());

    connect(m_btnOpenBook, &QPushButton::clicked, this, &CFolionexDlg::OnOpenBook);
    connect(m_btnResetBook, &QPushButton::clicked, this, &CFolionexDlg::OnResetBook);
    connect(m_btnOptions, &QPushButton::clicked, this, &CFolionexDlg::OnOptions);
    connect(m_btnHide, &QPushButton::clicked, this, &CFolionexDlg::OnHide);
    connect(m_btnExit, &QPushButton::clicked, this, &CFolionexDlg::OnExit);
    connect(m_makerLogo, &QPushButton::clicked, this, &CFolionexDlg::OnMakerLogo);
    connect(m_productLogo, &QPushButton::clicked, this, &CFolionexDlg::OnProductLogo);
    connect(m_volumeBox, &QComboBox::currentIndexChanged, this, &CFolionexDlg::OnSelchangeVolume);
    // A double click anywhere in the list, on a row or not, opens the selected book.
    m_bookList->viewport()->installEventFilter(this);

    // The word "Library", in the character-cell height the window was drawn with.
    m_libraryFont = QFont(QStringLiteral("Arial"));
    m_libraryFont.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    m_libraryFont.setBold(true);
    m_libraryFont.setPixelSize(kLibraryWordHeight);
    const int cell = QFontMetrics(m_libraryFont).height();
    if (cell > 0)
        m_libraryFont.setPixelSize(std::max(1, (kLibraryWordHeight * kLibraryWordHeight + cell / 2) / cell));
}

void CFolionexDlg::CreateFilterBox(const CDialogUnits& units)
{
    // In the free band between the maker's logo and the word "Library", so that the window
    // keeps its drawing; Tab reaches it after the list.
    m_filterBox = new QLineEdit(this);
    m_filterBox->setGeometry(units.MapRect(140, 184, 126, 14));
    m_filterBox->setPlaceholderText(QStringLiteral("Find a title or author (Ctrl+F)"));
    m_filterBox->setAccessibleName(QStringLiteral("Find a book by title or author"));
    m_filterBox->installEventFilter(this);
    m_controls[IDC_FILTER] = m_filterBox;
    connect(m_filterBox, &QLineEdit::textChanged, m_bookList, &CListCtrlEx::SetFilter);
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        m_filterBox->setFocus(Qt::ShortcutFocusReason);
        m_filterBox->selectAll();
    });
}

void CFolionexDlg::OnInitDialog()
{
    // Navy text on light blue.
    QPalette colours = m_bookList->palette();
    colours.setColor(QPalette::Text, QColor(0, 0, 128));
    colours.setColor(QPalette::Base, QColor(175, 222, 248));
    m_bookList->setPalette(colours);

    m_bookList->SetProgressColumn(kProgressColumn);
    m_bookList->InsertColumn(kTitleColumn, QStringLiteral("Book Title"), 260, Qt::AlignLeft);
    m_bookList->InsertColumn(kAuthorColumn, QStringLiteral("Author"), 180, Qt::AlignLeft);
    m_bookList->InsertColumn(kStatusColumn, QStringLiteral("Reading?"), 90, Qt::AlignHCenter);
    m_bookList->InsertColumn(kPercentColumn, QStringLiteral("%"), 90, Qt::AlignHCenter);
    m_bookList->InsertColumn(kProgressColumn, QString(), 95, Qt::AlignHCenter);
    m_bookList->SetImageList({Pictures::LoadMaskedBitmap(Pictures::kClosedBook, Pictures::kWhite),
                              Pictures::LoadMaskedBitmap(Pictures::kOpenBook, Pictures::kWhite)});

    // The same picture at rest and hot, unframed: a raised edge shows that it is hot.
    m_productLogo->LoadImages(Pictures::kProductLogo, Pictures::kProductLogo);
    m_makerLogo->LoadImages(Pictures::kMakerLogo, Pictures::kMakerLogo);
    for (CBmpButton* logo : {m_productLogo, m_makerLogo}) {
        logo->m_bFramed = 0;
        logo->m_bShowFocus = 0;
    }

    // The icon itself comes once the window has been drawn (AddIcons).
    connect(&theTray, &CSystemTray::displayRequested, this, &CFolionexDlg::OnTrayDisplay, Qt::UniqueConnection);
    connect(&theTray, &CSystemTray::exitRequested, this, &CFolionexDlg::OnTrayExit, Qt::UniqueConnection);

    for (CColourButton* button : {m_btnOpenBook, m_btnHide, m_btnResetBook, m_btnExit, m_btnOptions}) {
        button->m_bBold = true;
        button->m_crText = RGB(255, 255, 255);
        button->m_crFace = RGB(53, 129, 185);
    }

    connect(&m_sharing, &CPlaceSharing::othersChanged, this, &CFolionexDlg::OnOtherComputersChanged);
    connect(&m_sharing, &CPlaceSharing::paused, this, [this](const QString& why) { MessageBox::Show(this, why); });
    connect(&m_booksWatcher, &CFolderWatcher::settled, this, &CFolionexDlg::OnBooksFolderChanged);
    FillVolumeList();
    // The version, and a newer one on the server, go into the title; not before the user
    // has stored anything.
    if (RunsBackgroundCheck(m_options.FirstRun()))
        RunUpdateCheck(this, true);
}

void CFolionexDlg::ListBooksFirst()
{
    if (!std::exchange(m_bFirstListingDue, false))
        return;
    FillBookList();
    StoreBookStates();
    // The places changed here while sharing was off or its folder away.
    std::vector<const CBookRecord*> all;
    for (const std::unique_ptr<CBookRecord>& record : m_records)
        all.push_back(record.get());
    ShareStates(all);
}

CFolionexDlg::~CFolionexDlg()
{
    // Rows point at the records: empty the list before the records go.
    ClearBookList();
}

void CFolionexDlg::FillVolumeList()
{
    std::int32_t remembered = 0;
    ReadValue(CCurrentUserRegistryObject(), kBookSortNdx, remembered);
    ShowVolumes(ListVolumes(m_strBooksFolder), remembered);
}

void CFolionexDlg::ShowVolumes(const std::vector<std::string>& volumes, int index)
{
    const QSignalBlocker quiet(m_volumeBox);
    m_volumeBox->clear();
    m_volumeBox->addItem(QStringLiteral("Show All Books"));
    for (const std::string& volume : volumes)
        m_volumeBox->addItem(Shown(volume), QByteArray(volume.data(), static_cast<qsizetype>(volume.size())));
    m_volumeBox->setCurrentIndex(index >= 0 && index < m_volumeBox->count() ? index : 0);
}

void CFolionexDlg::FollowVolumes()
{
    const std::vector<std::string> volumes = ListVolumes(m_strBooksFolder);
    std::vector<std::string> shown;
    for (int i = 1; i < m_volumeBox->count(); ++i)
        shown.push_back(m_volumeBox->itemData(i).toByteArray().toStdString());
    if (volumes == shown)
        return;
    const int chosen = m_volumeBox->currentIndex();
    const auto kept = chosen > 0 ? std::find(volumes.begin(), volumes.end(), shown[static_cast<std::size_t>(chosen - 1)])
                                 : volumes.end();
    ShowVolumes(volumes, kept != volumes.end() ? static_cast<int>(kept - volumes.begin()) + 1 : 0);
}

void CFolionexDlg::FillBookList()
{
    m_bookList->DeleteAllItems();
    std::map<std::string, std::unique_ptr<CBookRecord>> listed;
    for (std::unique_ptr<CBookRecord>& record : m_records)
        listed.emplace(record->GetRelativeFilePath(), std::move(record));
    m_records.clear();
    m_sharing.ReadOthers();
    const bool othersUnchanged = m_othersApplied == m_sharing.OthersGeneration();
    m_othersApplied = m_sharing.OthersGeneration();

    // Every book's stored state is read in one go.
    const CRegistryReadScope reading(RegRoot::CurrentUser);
    if (m_volumeBox->currentIndex() != 0) {
        AddVolumeBooks(m_volumeBox->currentIndex(), listed, othersUnchanged);
    } else {
        for (int i = 1; i < m_volumeBox->count(); ++i)
            AddVolumeBooks(i, listed, othersUnchanged);
    }
}

void CFolionexDlg::AddVolumeBooks(int index, std::map<std::string, std::unique_ptr<CBookRecord>>& listed, bool othersUnchanged)
{
    m_bookList->SetSortPending();
    // Item 0 ("Show All Books") has no folder of its own: loose files are never listed.
    if (index <= 0 || index >= m_volumeBox->count())
        return;

    const QByteArray name = m_volumeBox->itemData(index).toByteArray();
    const std::string volume(name.constData(), static_cast<std::size_t>(name.size()));
    for (const std::string& fileName : ListBookFiles(m_strBooksFolder + volume + "/")) {
        std::unique_ptr<CBookRecord> record;
        bool listedBefore = false;
        if (const auto before = listed.find(volume + "/" + fileName); before != listed.end()) {
            record = std::move(before->second);
            listed.erase(before);
            listedBefore = true;
        } else {
            record = std::make_unique<CBookRecord>(volume, fileName);
        }
        if (!record->IsValid())
            continue;
        ApplyOtherComputers(*record, listedBefore && othersUnchanged);
        m_bookList->AddItem({Shown(record->GetTitle()), Shown(record->GetAuthor()), Shown(record->GetStatusText()),
                             Shown(ListPercentText(*record))},
                            record->ShownProgress().isReading ? 1 : 0, record.get());
        m_records.push_back(std::move(record));
    }
}

bool CFolionexDlg::StoreBookStates()
{
    std::vector<const CBookRecord*> due;
    for (const std::unique_ptr<CBookRecord>& record : m_records) {
        if (record->NeedsStoring())
            due.push_back(record.get());
    }
    if (!StoreReadingStates(m_records))
        return false;
    ShareStates(due);
    return true;
}

void CFolionexDlg::ShareStates(const std::vector<const CBookRecord*>& books)
{
    if (!m_sharing.IsOn())
        return;
    std::vector<SharedPlace> places;
    for (const CBookRecord* book : books) {
        if (book->HasPlaceToShare())
            places.push_back(book->SharedState(m_sharing.ThisComputer()));
    }
    m_sharing.Share(places);
}

void CFolionexDlg::ApplyOtherComputers(CBookRecord& book, bool othersUnchanged) const
{
    if (othersUnchanged) {
        // The place it took from them is still theirs. A book's own state only ever moves
        // forward, so a place that was not newer still is not, and one that was may no longer be.
        if (book.NewerElsewhere() && !IsNewer(*book.NewerElsewhere(), book.State().changedUtc, m_sharing.ThisComputer().id))
            book.SetNewerElsewhere(std::nullopt);
        return;
    }
    const SharedPlace* other = m_sharing.OtherPlace(book.GetVolume(), book.GetFileName());
    const bool newer = other && IsNewer(*other, book.State().changedUtc, m_sharing.ThisComputer().id);
    // A refill mostly finds what the last one did: copied only when it changed.
    if (newer ? book.NewerElsewhere() != *other : book.NewerElsewhere().has_value())
        book.SetNewerElsewhere(newer ? std::optional(*other) : std::nullopt);
}

void CFolionexDlg::OnOtherComputersChanged()
{
    if (m_pReader)
        return; // the list is filled again when the reader closes
    RefillKeepingSelection();
}

void CFolionexDlg::OnBooksFolderChanged()
{
    if (m_pReader)
        return; // the list and the volumes follow the folder when the reader closes
    // A question holds a record (Reset Book's, the place to open) that a refill could free.
    if (MessageBox::IsOpen()) {
        MessageBox::WhenNoneOpen(this, [this] { OnBooksFolderChanged(); });
        return;
    }
    FollowVolumes();
    RefillKeepingSelection();
    StoreBookStates();
}

void CFolionexDlg::RefillKeepingSelection()
{
    const CBookRecord* selected = m_bookList->GetItemData(m_bookList->GetSelectedRow());
    const CBookRecord* top = m_bookList->GetItemData(m_bookList->indexAt({0, 0}).row());
    FillBookList();
    // Sorted now, so that the view goes back to the rows it showed.
    m_bookList->SortItems();
    const auto rowOf = [this](const CBookRecord* record) {
        for (int row = 0; record && row < m_bookList->GetItemCount(); ++row) {
            if (m_bookList->GetItemData(row) == record)
                return m_bookList->model()->index(row, kTitleColumn);
        }
        return QModelIndex();
    };
    if (const QModelIndex row = rowOf(selected); row.isValid())
        m_bookList->setCurrentIndex(row);
    if (const QModelIndex row = rowOf(top); row.isValid())
        m_bookList->scrollTo(row, QAbstractItemView::PositionAtTop);
}

void CFolionexDlg::ChangeBookState(CBookRecord& book, ReadingState state)
{
    // The latest the user did, here: the newest state among the computers.
    state.changedUtc = UtcNow();
    book.SetState(state);
    StoreBookStates();
}

ReadingState CFolionexDlg::PlaceToOpen(CBookRecord& book)
{
    ReadingState state = book.State();
    const std::optional<SharedPlace>& other = book.NewerElsewhere();
    if (!other)
        return state;
    const std::string asked = other->computerId + " " + FormatUtc(other->changedUtc);
    const bool samePlace = other->progress == state.progress && other->anchor == state.anchor;
    if (samePlace || state.declinedPlace == asked)
        return state;
    const QString when = QDateTime::fromSecsSinceEpoch(other->changedUtc).toLocalTime().toString(QStringLiteral("ddd hh:mm"));
    const QString question = QStringLiteral("You last read this book on %1 (%2%, %3). Continue from there?")
                                 .arg(Shown(other->computerName))
                                 .arg(DisplayPercent(other->progress))
                                 .arg(when);
    if (MessageBox::Show(this, question, MessageBox::Buttons::YesNo) == QMessageBox::Yes) {
        // The other computer's line, found by its anchor at this window's width and text size;
        // its percentage where the anchor is not found.
        state.progress = other->progress;
        state.anchor = other->anchor;
        state.offset = -1;
        state.offsetWidth = 0;
        return state;
    }
    state.declinedPlace = asked;
    book.SetState(state);
    StoreBookStates();
    return state;
}

void CFolionexDlg::ClearBookList()
{
    m_bookList->DeleteAllItems();
    m_records.clear();
}

int CFolionexDlg::FindSelectedRecord() const
{
    const CBookRecord* selected = m_bookList->GetItemData(m_bookList->GetSelectedRow());
    for (std::size_t i = 0; selected && i < m_records.size(); ++i) {
        if (m_records[i].get() == selected)
            return static_cast<int>(i);
    }
    return -1;
}

CBookRecord* CFolionexDlg::GetRecord(int index) const
{
    return index >= 0 && index < GetRecordCount() ? m_records[static_cast<std::size_t>(index)].get() : nullptr;
}

void CFolionexDlg::OnSelchangeVolume()
{
    FillBookList();
    StoreBookStates();
}

bool CFolionexDlg::WaitsForTheQuestion(void (CFolionexDlg::*handler)())
{
    // An open question belongs to a handler further down the stack that holds a record (the
    // reader's close, Reset Book): ending now would free the record under it and lose the
    // answer. The program ends once the answer has been given and stored.
    if (!MessageBox::IsOpen())
        return false;
    MessageBox::WhenNoneOpen(this, [this, handler] { (this->*handler)(); });
    return true;
}

void CFolionexDlg::OnOK()
{
    if (WaitsForTheQuestion(&CFolionexDlg::OnOK))
        return;
    // Where the user moved the window last is where it opens next time; before the first
    // layout pass the window is not yet where the user left it.
    if (m_bFirstLayoutDone)
        PersistFramePlacement(this, kProgramKey, true, false);
    const CCurrentUserRegistryObject registry;
    WriteValue(registry, kBookSortNdx, m_volumeBox->currentIndex());
    WriteValue(registry, kBookSortColumn, m_bookList->GetSelectedColumn());
    // A state whose write did not land has one more chance.
    StoreBookStates();
    ClearBookList();
    accept();
}

QWidget* CFolionexDlg::GetControl(int controlId) const
{
    const auto found = m_controls.find(controlId);
    return found != m_controls.end() ? found->second : nullptr;
}

void CFolionexDlg::OnOpenBook()
{
    const int index = FindSelectedRecord();
    if (index < 0) {
        MessageBox::Show(this, QStringLiteral("Please Choose a Book First..."));
        return;
    }
    CBookRecord* book = m_records[static_cast<std::size_t>(index)].get();
    // QWidget's own setVisible: QDialog's would end this window's exec().
    QWidget::setVisible(false);
    const ReadingState place = PlaceToOpen(*book);
    std::unique_ptr<CReaderWindow> reader = MakeReaderWindow(
        this, {book->GetTitle(), m_strBooksFolder + book->GetRelativeFilePath(), place}, m_strBooksFolder,
        m_options.WindowOnTop());
    if (!reader) {
        ShowInPlace(this);
        return;
    }
    m_pReader = reader.get();
    m_pReadingBook = book;
    // Meanwhile the tray commands, the wake-up and Exit still reach this window, and act on
    // the reader; Exit ends the reading itself.
    reader->exec();
    if (m_pReader)
        EndReading();
    reader.reset();
    ShowInPlace(this);
    FollowVolumes();
    FillBookList(); // the book's new state, and books added meanwhile
    StoreBookStates();
    PersistFramePlacement(this, kProgramKey, true, false);
}

void CFolionexDlg::EndReading()
{
    CBookRecord* book = std::exchange(m_pReadingBook, nullptr);
    const ReadingEnd end = std::exchange(m_pReader, nullptr)->End();
    if (end.outcome != ReadingOutcome::CouldNotLoad) {
        ChangeBookState(*book, end.state);
        return;
    }
    // Not read: its place is what it was, as new as it was.
    book->SetState(end.state);
    StoreBookStates();
}

void CFolionexDlg::OnResetBook()
{
    const int index = FindSelectedRecord();
    if (index < 0) {
        MessageBox::Show(this, QStringLiteral("This Will reset the reading stats for a book. \n\nPlease Choose a Book First..."));
        return;
    }
    CBookRecord& book = *m_records[static_cast<std::size_t>(index)];
    // Title and author are text, never a format.
    const QString question = QStringLiteral("Reset Reading stats for ") + Shown(book.GetTitle()) + QStringLiteral(" by ")
                             + Shown(book.GetAuthor());
    if (MessageBox::Show(this, question, MessageBox::Buttons::YesNo) != QMessageBox::Yes)
        return;
    ReadingState state = book.State();
    state.progress = {};
    ChangeBookState(book, state);
    FillBookList();
}

void CFolionexDlg::OnHide()
{
    LayOutBeforeHiding();
    CGreetingRun& run = ThisRun();
    if (!run.m_bShownByHide)
        run.m_bShownByHide = theTray.ShowGreetingBalloon();
    SendToTray(this);
}

void CFolionexDlg::closeEvent(QCloseEvent* event)
{
    // The close box hides the window; the program goes on in the tray.
    event->ignore();
    LayOutBeforeHiding();
    SendToTray(this);
}

void CFolionexDlg::LayOutBeforeHiding()
{
    // Hiding saves the window's placement: a window hidden before its first layout pass
    // would store the template's place over the one it is about to take.
    if (m_bFirstLayoutDone || !isVisible())
        return;
    m_layoutTimer.stop();
    LayOutControls();
}

void CFolionexDlg::OnExit()
{
    if (MessageBox::Show(this, QStringLiteral("This will exit the software. Are you sure?"), MessageBox::Buttons::YesNo)
        != QMessageBox::Yes)
        return;
    OnTrayExit();
}

void CFolionexDlg::OnTrayExit()
{
    if (WaitsForTheQuestion(&CFolionexDlg::OnTrayExit))
        return;
    // An open book is closed first, by its own "Mark && Exit", and its state stored.
    if (m_pReader) {
        m_pReader->accept();
        EndReading();
    }
    OnOK();
}

void CFolionexDlg::OnTrayDisplay()
{
    OnWakeUp();
}

void CFolionexDlg::OnWakeUp()
{
    // While a book is open, the reader is the window in use.
    QWidget* window = m_pReader ? m_pReader : static_cast<QWidget*>(this);
    CSystemTray::RestoreWindowFromTray(window, kProgramKey, false, true);
}

void CFolionexDlg::OnMakerLogo()
{
    const std::string address = VendorAddress("/Folionex/Folionex.html#BOOKS");
    const QUrl url(Shown(address), QUrl::StrictMode);
    // The address comes from a setting: only a web page goes to the browser.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        QDesktopServices::openUrl(url);
}

void CFolionexDlg::OnOptions()
{
    const int command = ShowOptionsMenu(m_options, m_btnOptions);
    if (command == kCmdCheckForUpdates)
        OnCheckForUpdates();
    else if (command == kCmdSharePlaces)
        OnSharePlaces();
    else if (command == kCmdComputerName)
        OnComputerName();
    else
        m_options.OnCommand(command);
}

void CFolionexDlg::OnSharePlaces()
{
    // A folder that a sync engine keeps the same on each computer; none turns sharing off.
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Share My Place with Other Computers: a folder your sync program shares"),
        m_sharing.Folder());
    m_sharing.SetFolder(folder);
    std::vector<const CBookRecord*> all;
    for (const std::unique_ptr<CBookRecord>& record : m_records)
        all.push_back(record.get());
    ShareStates(all);
    OnOtherComputersChanged();
}

void CFolionexDlg::OnComputerName()
{
    bool chosen = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("This Computer's Name"),
                                               QStringLiteral("The name other computers show for this one:"),
                                               QLineEdit::Normal,
                                               QString::fromStdString(m_sharing.ThisComputer().name), &chosen);
    if (chosen)
        m_sharing.SetComputerName(name.trimmed());
}

void CFolionexDlg::OnCheckForUpdates()
{
    // The installer replaces the program once it has ended: an open reader closes through its
    // Mark && Exit, then the library ends.
    if (RunUpdateCheck(this, false))
        OnTrayExit();
}

void CFolionexDlg::OnProductLogo()
{
    CAboutDlg about(this);
    about.exec();
}

void CFolionexDlg::setVisible(bool visible)
{
    if (visible && !m_bShownOnce) {
        m_bShownOnce = true;
        // Not before the window is up: watching costs the start nothing.
        QTimer::singleShot(0, this, [this] { m_booksWatcher.Watch(QFile::decodeName(m_strBooksFolder.c_str()), true); });
        // Nothing is saved for a window that was never shown, so it comes back from the
        // tray where the user last left it.
        if (GoesStraightToTray(m_options.SysTray(), m_options.FirstRun(), m_bStartedAtLogon)) {
            AddIcons();
            // Never drawn: listed once the event loop runs, for the tray's Display to find.
            QTimer::singleShot(0, this, &CFolionexDlg::ListBooksFirst);
            if (SendToTray(this))
                return;
        }
    }
    QDialog::setVisible(visible);
}

void CFolionexDlg::AddIcons()
{
    if (m_bIconsAdded)
        return;
    m_bIconsAdded = true;
    setWindowIcon(m_icon);
    // Without a tray host the window still works in full; it minimises instead of hiding
    // until a host starts and shows the icon.
    theTray.AddTrayIcon(m_icon);
    // The clear button's icon is looked up in the icon theme (CFilterBoxStyle), which is not
    // needed before the button shows, once text has been typed.
    CFilterBoxStyle::SetOn(m_filterBox);
    m_filterBox->setClearButtonEnabled(true);
}

void CFolionexDlg::paintEvent(QPaintEvent*)
{
    // The icons are made once the window is on the screen, rather than before it: the tray
    // icon with its menu and its window, the window's icon, which the window system takes in
    // every size the program draws, and the filter box's clear button.
    if (!m_bIconsAdded)
        QTimer::singleShot(0, this, &CFolionexDlg::AddIcons);
    // The books of a large library take longer to list than the window takes to draw: the
    // window is on the screen first, and its rows follow.
    if (m_bFirstListingDue)
        QTimer::singleShot(0, this, &CFolionexDlg::ListBooksFirst);
    QPainter painter(this);
    WindowGradient::Paint(painter, size());
    painter.setFont(m_libraryFont);
    painter.setPen(GdiDraw::ToQColor(DarkenColour(RGB(175, 222, 248), 50)));
    const QPoint corner = m_libraryMark->geometry().topLeft();
    painter.drawText(QRect(corner, rect().bottomRight()), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                     QStringLiteral("Library"));
}

void CFolionexDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window manager owns the window menu here, so the About entry lives on the background.
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("&About Folionex...")), &QAction::triggered, this,
            &CFolionexDlg::OnProductLogo, Qt::QueuedConnection);
    menu.exec(event->globalPos());
}

void CFolionexDlg::keyPressEvent(QKeyEvent* event)
{
    // Enter ends the program, as the window's default command.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        OnOK();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CFolionexDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Escape empties a filter box that holds text; an empty one leaves Escape to the window.
    if (watched == m_filterBox && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && !m_filterBox->text().isEmpty()) {
        m_filterBox->clear();
        return true;
    }
    if (watched == m_bookList->viewport() && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // After the view has taken the click, which may change the selection.
        QMetaObject::invokeMethod(this, &CFolionexDlg::OnOpenBook, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(watched, event);
}

void CFolionexDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ApplyMinimumSize();
    if (!isMinimized())
        m_layoutTimer.start(LayoutTimerPeriodMs(isMaximized()));
    if (event->spontaneous())
        OnSizing();
}

void CFolionexDlg::moveEvent(QMoveEvent* event)
{
    QDialog::moveEvent(event);
    // The frame's size is known once the window manager has framed the window.
    ApplyMinimumSize();
}

void CFolionexDlg::OnSizing()
{
    // Until the first pass has restored the saved placement, the window is not yet where
    // the user left it. Moves are not saved here: a window coming back from the tray is
    // moved by the window manager before its placement is restored.
    if (!m_bFirstLayoutDone)
        return;
    // Once the move that may come with the new size has been seen too.
    QMetaObject::invokeMethod(
        this, [this] { PersistFramePlacement(this, kProgramKey, true, false); }, Qt::QueuedConnection);
}

void CFolionexDlg::ApplyMinimumSize()
{
    const QSize frame = FrameGeometry(*this).size() - size();
    setMinimumSize(std::max(0, kMinTrackWidth - frame.width()), std::max(0, kMinTrackHeight - frame.height()));
}

void CFolionexDlg::LayOutControls()
{
    const QRect client = rect();
    const int dx = client.width() - m_rcLayoutRef.width();
    const int dy = client.height() - m_rcLayoutRef.height();
    if (dx != 0 || dy != 0) {
        m_anchors.Shift(dx, dy);
        m_rcLayoutRef = client;
    }
    if (!m_bFirstLayoutDone) {
        m_bFirstLayoutDone = true;
        // The window changes size, and the next pass lays it out.
        PersistFramePlacement(this, kProgramKey, false, false);
    }
    update();
}
