/*
 * Answers the engine's requests for the one book last given to Serve. OpenBook makes the book on
 * any thread, Serve puts it under a new host, and requestStarted checks that host before it
 * answers with the document, a file of the book or the whole-document sheet. That sheet is always
 * empty; what matters is when it is answered, so requests for it wait in m_heldSheets while
 * m_pDocumentReply names a document still being read, and OnDocumentRead lets them go.
 */
#include "reader/BookSchemeHandler.h"

#include "formats/BookText.h"
#include "formats/ServedBook.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <utility>

namespace {

QBuffer* ReplyBody(QWebEngineUrlRequestJob* job, const std::string& body)
{
    auto* buffer = new QBuffer(job); // lives as long as the job that reads it
    // setData copies the bytes, so the body may be a temporary that is gone before the engine
    // reads the buffer.
    buffer->setData(body.data(), static_cast<qsizetype>(body.size()));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

void Reply(QWebEngineUrlRequestJob* job, const QByteArray& mimeType, const std::string& body)
{
    job->reply(mimeType, ReplyBody(job, body));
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
    OnDocumentRead(m_pDocumentReply); // the page that waits for it is going
    m_book = std::move(book);
    if (!m_book) {
        m_strHost.clear();
        return {};
    }
    // Sixteen hexadecimal digits padded with zeros: the number 255 gives "b00000000000000ff". The
    // digits are lower case, as QUrl keeps a host, so the comparison in requestStarted holds.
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
        if (url.query() == QLatin1String(BookText::kWholeDocumentQuery.data(), BookText::kWholeDocumentQuery.size()))
            ReplyWholeDocumentSheet(job);
        else
            ReplyDocument(job);
        return;
    }
    // Entry takes the path without its leading slash, percent-encoding already undone:
    // "/text/a%20b.css" asks for "text/a b.css".
    const std::optional<ServedReply> entry = m_book->Entry(path.mid(1).toStdString());
    if (!entry) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    Reply(job, QByteArray::fromStdString(entry->mimeType), entry->body);
}

void CBookSchemeHandler::ReplyDocument(QWebEngineUrlRequestJob* job)
{
    QBuffer* buffer = ReplyBody(job, m_book->Document());
    // The engine closes the reply once it has read all of it, on a thread of its own; a reply
    // it gives up on goes with its job.
    m_pDocumentReply = buffer;
    // Queued, because the signal comes from the engine's thread: OnDocumentRead then runs on this
    // object's thread, and the held sheets need no lock. Both connections are made before reply()
    // so that a quick read cannot be missed.
    connect(
        buffer, &QIODevice::aboutToClose, this, [this, buffer] { OnDocumentRead(buffer); }, Qt::QueuedConnection);
    connect(buffer, &QObject::destroyed, this, &CBookSchemeHandler::OnDocumentRead);
    job->reply(QByteArrayLiteral("text/html"), buffer);
}

void CBookSchemeHandler::ReplyWholeDocumentSheet(QWebEngineUrlRequestJob* job)
{
    if (m_pDocumentReply)
        m_heldSheets.emplace_back(job);
    else
        Reply(job, QByteArrayLiteral("text/css"), {});
}

void CBookSchemeHandler::OnDocumentRead(const QObject* reply)
{
    // One reply can report twice, at its close and at its destruction; the second finds the
    // pointer cleared or naming a newer reply, and does nothing. Only the address is compared, as
    // the object may be gone.
    if (!reply || reply != m_pDocumentReply)
        return;
    m_pDocumentReply = nullptr;
    // The list is emptied before the first answer, so a request arriving meanwhile cannot change
    // what is being walked. A job that has died leaves a null pointer and is skipped.
    for (const QPointer<QWebEngineUrlRequestJob>& job : std::exchange(m_heldSheets, {})) {
        if (job)
            Reply(job, QByteArrayLiteral("text/css"), {});
    }
}
