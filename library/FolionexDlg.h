#pragma once
#include <QDialog>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CBookRecord;
class CListCtrlEx;
class QComboBox;
class QKeyEvent;

// The library window: the program's main window, run modally for the life of the process.
class CFolionexDlg : public QDialog {
    Q_OBJECT
public:
    // Shows the Books folder beside the program.
    explicit CFolionexDlg(QWidget* parent = nullptr);
    // Shows the given Books folder (ending in "/").
    explicit CFolionexDlg(std::string booksFolder, QWidget* parent = nullptr);
    ~CFolionexDlg() override;

    // Set before the window runs: the command line was exactly "Start".
    bool m_bStartedAtLogon = false;

    // "Show All Books" and the volumes, selecting the one remembered in "BookSortNdx".
    void FillVolumeList();
    // Saves and drops every record, then lists the books of the selected volume (all of
    // them for "Show All Books").
    void FillBookList();
    // Adds the books of the volume at combo index `index` (-1: the selected one).
    void AddVolumeBooks(int index = -1);
    // Saves and frees every record and empties the list.
    void ClearBookList();
    // The index of the selected row's record, or -1 when no row is selected.
    int FindSelectedRecord() const;

    // Records in the order their files were found; null past the end.
    CBookRecord* GetRecord(int index) const;
    int GetRecordCount() const { return static_cast<int>(m_records.size()); }
    QComboBox* GetVolumeBox() const { return m_volumeBox; }
    CListCtrlEx* GetBookList() const { return m_bookList; }

public Q_SLOTS:
    // A second start of the program asks the running copy to come to the front.
    void OnWakeUp();
    // Ends the program, remembering the selected volume and saving every record.
    void OnOK();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnSelchangeVolume();
    // Saves every record and empties the list; records whose whole state reached the
    // registry wait in m_spareRecords to be listed again.
    void SaveRecordsForRelisting();

    std::string m_strBooksFolder;
    QComboBox* m_volumeBox;
    CListCtrlEx* m_bookList;
    std::vector<std::unique_ptr<CBookRecord>> m_records;
    // By relative file path; only during a refill.
    std::map<std::string, std::unique_ptr<CBookRecord>> m_spareRecords;
};
