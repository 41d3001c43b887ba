#pragma once
// The reader window a book of the library opens in, as the library sees it: it takes the book
// and its reading state, and gives back how the reading ended with the state to store. The
// library stores it; the reader stores nothing of the book. The program makes the window
// through the reader module it loads (app/ReaderModule.cpp); programs that link the reader in
// make it directly (reader/ReaderModule.cpp).

#include <QDialog>

#include <memory>
#include <string>

#include "catalog/ReadingState.h"

// The book a reader opens.
struct BookToRead {
    std::string title; // the window's caption
    std::string path; // the book file, as the file system names it
    ReadingState state; // where its reader left it
};

enum class ReadingOutcome {
    Open, // the window has not closed yet
    MarkAndExit, // "Mark && Exit", by its button or its key
    Closed, // by the close box, or by the library (its Exit, an update): as "Mark && Exit"
    Finished, // "Mark this Book as Finished", answered Yes
    CouldNotLoad, // "Cannot Load this Book!!!"
};

struct ReadingEnd {
    ReadingOutcome outcome = ReadingOutcome::Open;
    ReadingState state; // the book's state to store
};

class CReaderWindow : public QDialog {
public:
    using QDialog::QDialog;
    // How the reading ended and the book's state to store; until the window closes, the
    // outcome is Open and the state is the reader's so far.
    virtual ReadingEnd End() const = 0;
};

// A reader over book, with the Books folder that book lies in (for its loading page and the
// files the book may show); onTop keeps it above other windows. Run it with exec(); accept()
// closes it as its Mark && Exit does. nullptr when the reader cannot start; the user has been
// told why.
std::unique_ptr<CReaderWindow> MakeReaderWindow(QWidget* library, const BookToRead& book, std::string booksFolder,
                                                bool onTop);
