#pragma once
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <tuple>

class QProcess;

// The helper's file, in the program's folder.
#ifdef _WIN32
inline constexpr char kPdfProbeFileName[] = "folionex-pdf-probe.exe";
#else
inline constexpr char kPdfProbeFileName[] = "folionex-pdf-probe";
#endif

// Looks at a PDF book before the reader loads it, in a process of its own: the helper
// folionex-pdf-probe beside the program (PdfProbeMain.cpp) loads the file as the PDF view would.
// Qt PDF may never return from the load of a damaged file (a page tree that lists itself) or
// take seconds over a large one; there it holds only the helper, which is ended after
// kTimeLimitMs, or as soon as this object goes or another file is asked for. The window's
// thread waits for nothing meanwhile.
class CPdfProbe : public QObject {
    Q_OBJECT
public:
    // Well within the reader's load watchdog (CBookOpening::s_nLoadWatchdogMs), so that the reader
    // can still say that the book cannot be loaded.
    static constexpr int kTimeLimitMs = 10000;

    enum class Verdict {
        Opens, // the helper loaded the file as a book
        Refused, // it did not, failed or ran out of time
        Missing, // the helper is not there to start
    };

    explicit CPdfProbe(QObject* parent = nullptr);
    ~CPdfProbe() override;

    // The helper's path: beside the running program.
    static QString HelperPath();

    // Starts looking at the file, ending any look still under way; Finished follows once,
    // from the event loop.
    void Start(const QString& path);
    // Ends a look still under way, which reports nothing, and forgets the file looked at.
    void Stop();
    // Whether the last look, under way or finished, is at this file as it is now: the file
    // neither written nor put in its place by another since the look began. A look that has
    // finished tells about it still.
    bool IsLookAt(const QString& path) const;

Q_SIGNALS:
    void Finished(CPdfProbe::Verdict verdict);

private:
    // The file's size and the times of its last write and of its last change of any kind (a
    // file put in its place brings its own).
    using FileStamp = std::tuple<qint64, QDateTime, QDateTime>;
    static FileStamp StampOf(const QString& path);

    void EndHelper();
    void Report(Verdict verdict);

    QProcess* m_process = nullptr; // the helper at work; none between looks
    QString m_strPath; // the file of the last look; empty when there is none
    FileStamp m_stamp; // that file as the look began
    QTimer m_timeLimit;
};
