#pragma once
#include "formats/BookFormat.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <memory>
#include <vector>

class CServedBook;
class QWebEngineUrlRequestJob;

// Serves an EPUB, Kindle or plain-text book to the web engine under a scheme of our own: the book's
// generated document at "/", and the files of an EPUB by their path inside its zip, read
// from the zip when asked for. Only the one book opened last is served, under a host name
// drawn afresh at each opening, so a page cannot reach another book through it. The document
// is drawn once the engine has read all of it (BookText::kWholeDocumentQuery).
class CBookSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    static constexpr char kScheme[] = "folionex-book";

    // Makes the scheme known to the engine; must run before the application object exists.
    static void RegisterScheme();
    explicit CBookSchemeHandler(QObject* parent = nullptr);
    ~CBookSchemeHandler() override;

    // Opens the book, an EPUB or a text by its format (FormatOfFile); nothing when it is
    // refused (damaged, too large, nothing to show). Its document may take seconds to make:
    // this runs on any thread, the window's need not wait.
    static std::shared_ptr<const CServedBook> OpenBook(const QString& localFilePath, BookFormat format);
    // Serves the book from now on and returns its document's URL; an empty URL for no book.
    // The book served before is no longer served.
    QUrl Serve(std::shared_ptr<const CServedBook> book);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    void ReplyDocument(QWebEngineUrlRequestJob* job);
    // The document's whole-document sheet (BookText::kWholeDocumentQuery): answered once no
    // document reply is still being read.
    void ReplyWholeDocumentSheet(QWebEngineUrlRequestJob* job);
    void OnDocumentRead(const QObject* reply);

    std::shared_ptr<const CServedBook> m_book;
    QString m_strHost;
    const QObject* m_pDocumentReply = nullptr; // the document's reply the engine still reads
    std::vector<QPointer<QWebEngineUrlRequestJob>> m_heldSheets; // waiting for it
};
