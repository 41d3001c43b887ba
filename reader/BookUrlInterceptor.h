#pragma once
#include "formats/BookFormat.h"

#include <QByteArray>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

class QUrl;

// Guards what a book's page may reach: files inside the Books folder, the engine's own pages
// (its PDF viewer loads from them), data: and blob:, and the EPUB or text book being served
// (CBookSchemeHandler) under its own host. Every other request is blocked, so a book's
// script can neither read the user's other files nor reach the network.
//
// Paths are compared as the file system's bytes, symbolic links resolved, so a name that is
// not valid UTF-8 is judged as the file it really names.
class CBookUrlInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit CBookUrlInterceptor(const QString& booksFolder, QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Whether a request for url may go ahead.
    bool Allows(const QUrl& url) const;
    // Whether url is a file: URL naming the Books folder or a path inside it, symbolic links
    // resolved, or the book opened last (AdmitBook). A file that does not exist counts by its
    // folder, so that the engine can show its own "not found" page for it.
    bool IsInsideBooks(const QUrl& url) const;

    // Takes url as the book the reader opens next, in place of the one before. A book lies in
    // a volume of the Books folder by its name, but the user may have put it there as a
    // symbolic link, or made the volume one: the book's own file is then admitted wherever it
    // is, and so is a linked volume's folder with the book's pictures and style sheets; nothing
    // else outside the Books folder. Answers the book's format (FormatOfFile), which decides
    // the view that shows it; NotABook, admitting nothing, for a name outside the Books folder
    // or a file that is no book (missing, unreadable, a folder, a device or a pipe).
    BookFormat AdmitBook(const QUrl& url);

    // The local file path of a file: URL as bytes, and back.
    static QByteArray LocalPath(const QUrl& url);
    static QUrl FileUrl(const QByteArray& localPath);

    // The document of the served book now shown, or an empty URL for none.
    void SetServedBook(const QUrl& document);
    // Whether url is that document (any fragment).
    bool IsServedDocument(const QUrl& url) const;
    // A page the book view may show: a file inside the Books folder or the served document.
    bool IsBookPage(const QUrl& url) const;

private:
    bool IsWithin(const QByteArray& path, const QByteArray& folder) const;

    QByteArray m_strBooksFolder; // canonical, without a trailing slash; empty when it does not exist
    QByteArray m_strBooksGiven; // as given, cleaned, without a trailing slash
    QByteArray m_strBookFile; // the admitted book's own file, resolved, when outside the Books folder
    QByteArray m_strBookVolume; // the admitted book's volume folder, resolved, when outside the Books folder
    QString m_strServedHost; // the served book's host; empty when none is served
};
