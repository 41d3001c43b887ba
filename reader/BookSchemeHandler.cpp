#include "reader/BookSchemeHandler.h"

#include "formats/EpubDocument.h"
#include "formats/ServedBook.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace {

void Reply(QWebEngineUrlRequestJob* job, const QByteArray& mimeType, const std::string& body)
{
    auto* buffer = new QBuffer(job); // lives as long as the job that reads it
    buffer->setData(body.data(), static_cast<qsizetype>(body.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(mimeType, buffer);
}

} // namespace

void CBookSchemeHandler::RegisterScheme()
{
    QWebEngineUrlScheme scheme(kScheme);
    // A host of its own per opening makes each book its own origin.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

CBookSchemeHandler::CBookSchemeHandler(QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
{
}

CBookSchemeHandler::~CBookSchemeHandler() = default;

std::shared_ptr<const CServedBook> CBookSchemeHandler::OpenBook(const QString& localFilePath, BookFormat format)
{
    return CServedBook::Open(QFile::encodeName(localFilePath).toStdString(), format);
}

QUrl CBookSchemeHandler::Serve(std::shared_ptr<const CServedBook> book)
{
    m_book = std::move(book);
    if (!m_book) {
        m_strHost.clear();
        return {};
    }
    m_strHost = QStringLiteral("b%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setHost(m_strHost);
    url.setPath(QStringLiteral("/"));
    return url;
}

void CBookSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QUrl url = job->requestUrl();
    if (!m_book || m_strHost.isEmpty() || url.host() != m_strHost || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty() || path == QLatin1String("/")) {
        Reply(job, QByteArrayLiteral("text/html"), m_book->Document());
        return;
    }
    const std::string scope = QUrlQuery(url).queryItemValue(QString::fromLatin1(kScopeQuery.data(), kScopeQuery.size())).toStdString();
    const std::optional<ServedReply> entry = m_book->Entry(path.mid(1).toStdString(), scope);
    if (!entry) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    Reply(job, QByteArray::fromStdString(entry->mimeType), entry->body);
}
