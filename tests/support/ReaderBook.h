#pragma once
// The library's side of a reading, for tests that open a reader themselves: the book as the
// library hands it over, and its state taken back when the reader closes.

#include <QDialog>

#include <string>

#include "catalog/BookRecord.h"
#include "reader/ReaderWindow.h"

// The book file volume/file below booksFolder (ending in "/"), with its stored state.
inline BookToRead BookIn(const std::string& booksFolder, const std::string& volume, const std::string& file)
{
    const CBookRecord record(volume, file);
    return {record.GetTitle(), booksFolder + record.GetRelativeFilePath(), record.State()};
}

// From now on book takes the state that reader gives back when it closes, as the library's
// book does; book must outlive reader.
inline void TakeStateWhenClosed(CReaderWindow& reader, BookToRead& book)
{
    QObject::connect(&reader, &QDialog::finished, &reader, [&book, &reader] { book.state = reader.End().state; });
}
