#include "reader/PdfProbe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

CPdfProbe::CPdfProbe(QObject* parent)
    : QObject(parent)
{
    m_timeLimit.setSingleShot(true);
    m_timeLimit.setInterval(kTimeLimitMs);
    connect(&m_timeLimit, &QTimer::timeout, this, [this] { Report(Verdict::Refused); });
}

CPdfProbe::~CPdfProbe()
{
    Stop();
}

QString CPdfProbe::HelperPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kPdfProbeFileName);
}

CPdfProbe::FileStamp CPdfProbe::StampOf(const QString& path)
{
    const QFileInfo file(path);
    return {file.size(), file.lastModified(), file.metadataChangeTime()};
}

bool CPdfProbe::IsLookAt(const QString& path) const
{
    return !m_strPath.isEmpty() && path == m_strPath && StampOf(path) == m_stamp;
}

void CPdfProbe::Start(const QString& path)
{
    Stop();
    m_strPath = path;
    // Taken before the helper opens the file: a change while it reads is a change.
    m_stamp = StampOf(path);
    m_process = new QProcess(this);
    // The helper says nothing on its standard output; what Qt PDF reports goes where the
    // program's own messages go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardInputFile(QProcess::nullDevice());
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        Report(status == QProcess::NormalExit && exitCode == 0 ? Verdict::Opens : Verdict::Refused);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // Only a helper that is not there (or may not run) is missing: a system out of
        // processes refuses the book this time.
        if (error == QProcess::FailedToStart)
            Report(QFileInfo(HelperPath()).isExecutable() ? Verdict::Refused : Verdict::Missing);
    });
    m_process->start(HelperPath(), {path});
    m_timeLimit.start();
}

void CPdfProbe::Stop()
{
    EndHelper();
    m_strPath.clear();
}

void CPdfProbe::EndHelper()
{
    m_timeLimit.stop();
    if (!m_process)
        return;
    // Ended and reaped here: nothing of it runs on, busy or waiting, once the look is over.
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished();
    // Later: this may run in one of its signals.
    m_process->deleteLater();
    m_process = nullptr;
}

void CPdfProbe::Report(Verdict verdict)
{
    EndHelper();
    Q_EMIT Finished(verdict);
}
