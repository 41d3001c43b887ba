/*
 * Decides, for each request a page makes, whether it may go ahead, by scheme, by host and by the
 * real place of a local file. AdmitBook and SetServedBook set what the current book adds to the
 * Books folder; Allows, IsInsideBooks and IsBookPage only read that state. AdmitBook therefore has
 * to run before a book reached through a symbolic link is loaded, and SetServedBook before a
 * served document is, or their requests are blocked.
 */
#include "reader/BookUrlInterceptor.h"

#include "reader/BookSchemeHandler.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <filesystem>
#include <system_error>

namespace {

// The path with symbolic links, "." and ".." resolved; empty when it does not exist.
QByteArray Resolved(const QByteArray& path)
{
    // With an error code, canonical() reports a missing path or a loop of links instead of
    // throwing.
    std::error_code error;
    const std::filesystem::path resolved = path.isEmpty() ? std::filesystem::path() : std::filesystem::canonical(path.constData(), error);
    return resolved.empty() || error ? QByteArray() : QByteArray::fromStdString(resolved.string());
}

QByteArray WithoutTrailingSlash(QByteArray path)
{
    // The length test keeps the root folder "/" from becoming empty.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path;
}

} // namespace

// The folder is kept in two forms: resolved, to judge where a file really is, and as given, to
// judge how a book's name is written.
CBookUrlInterceptor::CBookUrlInterceptor(const QString& booksFolder, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_strBooksFolder(Resolved(QFile::encodeName(booksFolder)))
    , m_strBooksGiven(WithoutTrailingSlash(QFile::encodeName(QDir::cleanPath(booksFolder))))
{
}

void CBookUrlInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (!Allows(info.requestUrl()))
        info.block(true);
}

bool CBookUrlInterceptor::Allows(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return IsInsideBooks(url);
    if (scheme == QLatin1String(CBookSchemeHandler::kScheme))
        return !m_strServedHost.isEmpty() && url.host() == m_strServedHost;
    return scheme == QLatin1String("chrome") || scheme == QLatin1String("chrome-extension")
           || scheme == QLatin1String("data") || scheme == QLatin1String("blob");
}

QByteArray CBookUrlInterceptor::LocalPath(const QUrl& url)
{
    // Decoded by hand: QUrl::toLocalFile() would replace bytes that are not UTF-8.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl CBookUrlInterceptor::FileUrl(const QByteArray& localPath)
{
    // The reverse of LocalPath: a byte 0xE9 in a name becomes %E9 here and the same byte there.
    // Slashes stay as they are, so the path keeps its parts.
    return QUrl::fromEncoded("file://" + localPath.toPercentEncoding("/"), QUrl::StrictMode);
}

bool CBookUrlInterceptor::IsWithin(const QByteArray& path, const QByteArray& folder) const
{
    // The added slash keeps "/books2" out of "/books". An empty folder holds nothing, so an unset
    // m_strBookVolume or a missing Books folder admits no path.
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + '/'));
}

bool CBookUrlInterceptor::IsInsideBooks(const QUrl& url) const
{
    // A file: URL with a host names another machine, so it is refused.
    if (m_strBooksFolder.isEmpty() || !url.isLocalFile() || !url.host().isEmpty())
        return false;
    const QByteArray given = LocalPath(url);
    QByteArray path = Resolved(given);
    if (path.isEmpty()) {
        // Not there: judge it by its folder, which must exist.
        const qsizetype slash = given.lastIndexOf('/');
        const QByteArray name = given.mid(slash + 1);
        const QByteArray folder = slash > 0 ? Resolved(given.left(slash)) : QByteArray("/");
        if (slash < 0 || folder.isEmpty() || name.isEmpty() || name == "." || name == "..")
            return false;
        // A missing "/books/v/x.html" is judged as the resolved "/books/v" plus "x.html", so a
        // link in its folder still counts. The root is a case of its own, to avoid a double slash.
        path = folder == "/" ? '/' + name : folder + '/' + name;
    }
    return IsWithin(path, m_strBooksFolder) || IsWithin(path, m_strBookVolume)
           || (!m_strBookFile.isEmpty() && path == m_strBookFile);
}

BookFormat CBookUrlInterceptor::AdmitBook(const QUrl& url)
{
    // Cleared before any check, so that a refused book also ends what the one before it was
    // allowed.
    m_strBookFile.clear();
    m_strBookVolume.clear();
    if (m_strBooksFolder.isEmpty() || !url.isLocalFile() || !url.host().isEmpty())
        return BookFormat::NotABook;
    // The name must lie in the Books folder as written, before any link is followed.
    const QByteArray given = LocalPath(url);
    // The name may be written with the folder as given or with the resolved one; the rest is
    // measured from the one that matches.
    const QByteArray& books = IsWithin(given, m_strBooksGiven) ? m_strBooksGiven : m_strBooksFolder;
    if (!IsWithin(given, books) || given == books)
        return BookFormat::NotABook;
    // A name such as "/books/a/../../x" begins with the Books folder yet leaves it, so a part that
    // is "..", "." or empty refuses the name.
    for (const QByteArray& part : given.mid(books.size() + 1).split('/')) {
        if (part.isEmpty() || part == "." || part == "..")
            return BookFormat::NotABook;
    }

    const BookFormat format = FormatOfFile(given.toStdString());
    if (format == BookFormat::NotABook)
        return format;
    const QByteArray file = Resolved(given);
    if (!IsWithin(file, m_strBooksFolder))
        m_strBookFile = file;
    // For "/books/vol/a.pdf" under "/books" the search starts at index 7 and finds the slash at
    // 10, so the volume is "/books/vol". A book directly in the Books folder gives -1 and no
    // volume is admitted.
    const qsizetype volumeEnd = given.indexOf('/', books.size() + 1);
    const QByteArray volume = Resolved(given.left(volumeEnd));
    if (volumeEnd > 0 && !IsWithin(volume, m_strBooksFolder))
        m_strBookVolume = volume;
    return format;
}

void CBookUrlInterceptor::SetServedBook(const QUrl& document)
{
    m_strServedHost = document.isEmpty() ? QString() : document.host();
}

bool CBookUrlInterceptor::IsServedDocument(const QUrl& url) const
{
    // A query rules the URL out, since the whole-document sheet has the document's own path and
    // differs only by its query.
    return !m_strServedHost.isEmpty() && url.scheme() == QLatin1String(CBookSchemeHandler::kScheme)
           && url.host() == m_strServedHost && (url.path().isEmpty() || url.path() == QLatin1String("/"))
           && !url.hasQuery();
}

bool CBookUrlInterceptor::IsBookPage(const QUrl& url) const
{
    return IsInsideBooks(url) || IsServedDocument(url);
}
