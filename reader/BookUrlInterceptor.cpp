#include "reader/BookUrlInterceptor.h"

#include "reader/BookSchemeHandler.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

CBookUrlInterceptor::CBookUrlInterceptor(const QString& booksFolder, QObject* parent)
    : QWebEngineUrlRequestInterceptor(parent)
    , m_strBooksFolder(QFileInfo(booksFolder).canonicalFilePath())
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

bool CBookUrlInterceptor::IsInsideBooks(const QUrl& url) const
{
    if (m_strBooksFolder.isEmpty() || !url.isLocalFile() || !url.host().isEmpty())
        return false;
    const QFileInfo file(url.toLocalFile());
    QString path = file.canonicalFilePath();
    if (path.isEmpty()) {
        // Not there: judge it by its folder, which must exist.
        const QString name = file.fileName();
        const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
        if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
        path = folder + QLatin1Char('/') + name;
    }
    return path == m_strBooksFolder || path.startsWith(m_strBooksFolder + QLatin1Char('/'));
}

void CBookUrlInterceptor::SetServedBook(const QUrl& document)
{
    m_strServedHost = document.isEmpty() ? QString() : document.host();
}

bool CBookUrlInterceptor::IsServedDocument(const QUrl& url) const
{
    return !m_strServedHost.isEmpty() && url.scheme() == QLatin1String(CBookSchemeHandler::kScheme)
        && url.host() == m_strServedHost && (url.path().isEmpty() || url.path() == QLatin1String("/"))
        && !url.hasQuery();
}

bool CBookUrlInterceptor::IsBookPage(const QUrl& url) const
{
    return IsInsideBooks(url) || IsServedDocument(url);
}
