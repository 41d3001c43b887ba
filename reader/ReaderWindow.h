#pragma once
// The reader window a book of the library opens in. The library only asks for one here: the
// reader (reader/, CHTMLdlg) works on the library's book records, so it sits above the library.
// The program makes it through the reader module it loads (app/ReaderModule.cpp); programs
// that link the reader in make it directly (reader/ReaderModule.cpp).

#include <QDialog>

#include <memory>
#include <string>

class CBookRecord;

// A reader over book, which it changes in place, with the Books folder that book lies in; onTop
// keeps it above other windows. Run it with exec(); accept() closes it as its Mark && Exit does.
// nullptr when the reader cannot start; the user has been told why.
std::unique_ptr<QDialog> MakeReaderWindow(QWidget* library, CBookRecord* book, std::string booksFolder, bool onTop);
