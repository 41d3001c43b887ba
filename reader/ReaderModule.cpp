#include "reader/ReaderModule.h"

#include <QQuickWindow>

#include "reader/ReaderWindow.h"
#include "reader/BookSchemeHandler.h"
#include "reader/HTMLdlg.h"

namespace {

std::unique_ptr<CHTMLdlg> NewReader(QWidget* library, const BookToRead& book, std::string booksFolder, bool onTop)
{
    auto reader = std::make_unique<CHTMLdlg>(library, book, std::move(booksFolder));
    reader->m_bOnTop = onTop;
    return reader;
}

} // namespace

CReaderWindow* FolionexReaderWindow(QWidget* library, const BookToRead& book, const std::string& booksFolder, bool onTop)
{
    // What the engine would have done at the program's start, had the program linked it: the
    // book scheme is known before the engine's first profile, and the engine's views draw
    // with OpenGL, as they must (the shared context is the program's, see CEngineStart).
    static const bool engineReady = [] {
        CBookSchemeHandler::RegisterScheme();
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        return true;
    }();
    Q_UNUSED(engineReady);
    return NewReader(library, book, booksFolder, onTop).release();
}

// Programs that link the reader in (the tests and benchmarks) make it directly.
std::unique_ptr<CReaderWindow> MakeReaderWindow(QWidget* library, const BookToRead& book, std::string booksFolder,
                                                bool onTop)
{
    return NewReader(library, book, std::move(booksFolder), onTop);
}
