#pragma once
// The form in which the library's filter compares a book's title and author with what the user
// typed: case folded and without accents, so that "EMILE" finds "Émile" and "strasse" finds
// "Straße". Kept as UTF-8, a substring of which is a substring of the text.

#include <QByteArray>
#include <QString>

// Letters decomposed (NFKD), combining marks dropped, case folded; the Latin letters that have
// no decomposition but read as plain ones (ß, æ, ø, ł, ...) are spelt out.
QByteArray FilterText(const QString& text);
