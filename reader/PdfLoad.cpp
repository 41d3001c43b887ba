/*
 * Gates a PDF by its byte size before parsing, then by load result and page count.
 */
#include "reader/PdfLoad.h"

#include <QFileInfo>
#include <QPdfDocument>

bool LoadPdfBook(QPdfDocument& document, const QString& path)
{
    // A missing file counts as 0 bytes here and fails at the load instead.
    if (QFileInfo(path).size() > kMaxPdfBytes)
        return false;
    if (document.load(path) != QPdfDocument::Error::None || document.status() != QPdfDocument::Status::Ready
        || document.pageCount() < 1 || document.pageCount() > kMaxPdfPages) {
        document.close();
        return false;
    }
    return true;
}
