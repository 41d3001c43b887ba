#pragma once
// What makes a PDF file a book the reader may show, checked twice: by the PDF probe in a
// process of its own (PdfProbe.h), where a load that runs away can be stopped, and again by
// the PDF view when it loads the file the probe let through.

#include <QtGlobal>

class QPdfDocument;
class QString;

// More pages, or more bytes, than any book has: such a file is taken for a damaged one.
inline constexpr int kMaxPdfPages = 20000;
inline constexpr qint64 kMaxPdfBytes = qint64(1) << 30;

// Loads the file into document; false, with the document closed, when it is no book to show:
// damaged, not a PDF, locked by a password, too large, without pages or with too many.
bool LoadPdfBook(QPdfDocument& document, const QString& path);
