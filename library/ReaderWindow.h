#pragma once
// The reader window a book of the library opens in. The library only asks for one here: the
// reader (reader/, CHTMLdlg) works on the library's book records, so it sits above the library
// and defines this.

#include <QDialog>

#include <memory>
#include <string>

class CBookRecord;

// A reader over book, which it changes in place, with the Books folder that book lies in; onTop
// keeps it above other windows. Run it with exec(); accept() closes it as its Mark && Exit does.
std::unique_ptr<QDialog> MakeReaderWindow(QWidget* library, CBookRecord* book, std::string booksFolder, bool onTop);
