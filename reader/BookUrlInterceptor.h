#pragma once
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

class QUrl;

// Guards what a book's page may reach: files inside the Books folder, the engine's own pages
// (its PDF viewer loads from them), data: and blob:, and the EPUB or text book being served
// (CBookSchemeHandler) under its own host. Every other request is blocked, so a book's
// script can neither read the user's other files nor reach the network.
class CBookUrlInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit CBookUrlInterceptor(const QString& booksFolder, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether a request for url may go ahead.
    bool Allows(const QUrl& url) const;
    // Whether url is a file: URL naming the Books folder or a path inside it, symbolic links
    // resolved. A file that does not exist counts by its folder, so that the engine can show
    // its own "not found" page for it.
    bool IsInsideBooks(const QUrl& url) const;

    // The document of the served book now shown, or an empty URL for none.
    void SetServedBook(const QUrl& document);
    // Whether url is that document (any fragment).
    bool IsServedDocument(const QUrl& url) const;
    // A page the book view may show: a file inside the Books folder or the served document.
    bool IsBookPage(const QUrl& url) const;

private:
    QString m_strBooksFolder; // canonical, without a trailing slash; empty when it does not exist
    QString m_strServedHost;  // the served book's host; empty when none is served
};
