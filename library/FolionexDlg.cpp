#include "library/FolionexDlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <utility>

#include "library/BookList.h"
#include "library/BookRecord.h"
#include "library/BooksFolder.h"
#include "library/ListCtrlEx.h"
#include "registry/Registry.h"
#include "resources/Pictures.h"

namespace {

// File names are bytes; one that is not UTF-8 still shows, with replacement characters.
QString Shown(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

CFolionexDlg::CFolionexDlg(QWidget* parent)
    : CFolionexDlg(GetBooksFolder(), parent)
{
}

CFolionexDlg::CFolionexDlg(std::string booksFolder, QWidget* parent)
    : QDialog(parent)
    , m_strBooksFolder(std::move(booksFolder))
    , m_volumeBox(new QComboBox(this))
    , m_bookList(new CListCtrlEx(this))
{
    setWindowTitle(QStringLiteral("Please Select a Book....."));

    auto* label = new QLabel(QStringLiteral("Volume Selection:"), this);
    label->setBuddy(m_volumeBox);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_volumeBox);
    layout->addWidget(m_bookList);
    resize(760, 460);  // room for the list's five columns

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

    connect(m_volumeBox, &QComboBox::currentIndexChanged, this, &CFolionexDlg::OnSelchangeVolume);
    FillVolumeList();
    FillBookList();
}

CFolionexDlg::~CFolionexDlg()
{
    // Rows point at the records: empty the list before the records go (and save).
    ClearBookList();
}

void CFolionexDlg::FillVolumeList()
{
    const QSignalBlocker quiet(m_volumeBox);
    m_volumeBox->clear();
    std::int32_t remembered = 0;
    RegistryReadDword(RegRoot::CurrentUser, kProgramKey, "BookSortNdx", remembered, 0);

    m_volumeBox->addItem(QStringLiteral("Show All Books"));
    for (const std::string& volume : ListVolumes(m_strBooksFolder))
        m_volumeBox->addItem(Shown(volume), QByteArray(volume.data(), static_cast<qsizetype>(volume.size())));

    m_volumeBox->setCurrentIndex(remembered >= 0 && remembered < m_volumeBox->count() ? remembered : 0);
}

void CFolionexDlg::FillBookList()
{
    SaveRecordsForRelisting();
    if (m_volumeBox->currentIndex() != 0) {
        AddVolumeBooks(-1);
    } else {
        for (int i = 1; i < m_volumeBox->count(); ++i)
            AddVolumeBooks(i);
    }
    m_spareRecords.clear();  // books no longer listed; they were saved
}

void CFolionexDlg::AddVolumeBooks(int index)
{
    if (index == -1)
        index = m_volumeBox->currentIndex();
    m_bookList->SetSortPending();
    // Item 0 ("Show All Books") has no folder of its own: loose files are never listed.
    if (index <= 0 || index >= m_volumeBox->count())
        return;

    const QByteArray name = m_volumeBox->itemData(index).toByteArray();
    const std::string volume(name.constData(), static_cast<std::size_t>(name.size()));
    for (const std::string& fileName : ListBookFiles(m_strBooksFolder + volume + "/")) {
        std::unique_ptr<CBookRecord> record;
        if (const auto spare = m_spareRecords.find(volume + "/" + fileName); spare != m_spareRecords.end()) {
            record = std::move(spare->second);
            m_spareRecords.erase(spare);
        } else {
            record = std::make_unique<CBookRecord>(volume, fileName);
        }
        if (!record->m_bValid)
            continue;
        const int row = m_bookList->AddItem(Shown(record->GetTitle()), record->m_bIsReading ? 1 : 0, record.get());
        m_bookList->SetItemText(row, kAuthorColumn, Shown(record->GetAuthor()));
        m_bookList->SetItemText(row, kStatusColumn, Shown(record->GetStatusText()));
        m_bookList->SetItemText(row, kPercentColumn, Shown(ListPercentText(*record)));
        // A book listed for the first time gets its key now. One read back from its key
        // already has it, and its record writes it again whenever it is saved, so it is
        // not written twice per listing.
        if (!record->HasStoredState())
            record->Save();
        m_records.push_back(std::move(record));
    }
}

void CFolionexDlg::SaveRecordsForRelisting()
{
    m_bookList->DeleteAllItems();
    // A record whose whole state is in its key would load back exactly as it is.
    for (std::unique_ptr<CBookRecord>& record : m_records) {
        if (record->Save())
            m_spareRecords.emplace(record->GetRelativeFilePath(), std::move(record));
    }
    m_records.clear();  // the others try to save once more as they go
}

void CFolionexDlg::ClearBookList()
{
    SaveRecordsForRelisting();
    m_spareRecords.clear();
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
}

void CFolionexDlg::OnOK()
{
    const CCurrentUserRegistryObject registry;
    RegistryWriteDword(registry, kProgramKey, "BookSortNdx", m_volumeBox->currentIndex());
    RegistryWriteDword(registry, kProgramKey, "BookNdx", m_bookList->GetSelectedColumn());
    ClearBookList();
    accept();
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

void CFolionexDlg::OnWakeUp()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
