/*
 * Runs the updater and the library window's update notice against a local server process and
 * checks what the user, the server and the disk get to see. A test publishes a version with a
 * signed installer, starts the server, queues the answers to the expected message boxes and only
 * then runs the check, because the boxes come up inside that call. Afterwards it compares the
 * messages shown, the server's request log, the files left in the temporary folder and the lines
 * written by the installer script. The folders and the script are renewed for each case, while the
 * signing keys are shared between cases.
 */
#include "update/AutoUpdater.h"

#include <sodium.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSslConfiguration>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

#include "library/FolionexDlg.h"
#include "library/UpdateCheck.h"
#include "platform/MessageBox.h"
#include "registry/ProgramValues.h"
#include "registry/Registry.h"
#include "update/core/UpdateLocation.h"
#include "update/core/VendorSite.h"

using namespace std::chrono_literals;

namespace {

QByteArray Base64(const unsigned char* bytes, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size)).toBase64();
}

// A failed check marks the running test as failed but returns only from this helper, not from its
// caller. Empty bytes are allowed and leave an empty file, which the empty version file case
// needs.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that does not exist reads as empty. The request log and the installer's marker depend on
// this, since neither need exist when nothing was requested or started.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The vendor's server: update_server.py on 127.0.0.1, ended with the test.
class UpdateServer {
public:
    // The server picks its port and prints it as its first line, so the constructor waits for that
    // line before a test can build an address.
    UpdateServer(const QString& root, const QString& log, const QStringList& options)
    {
        // The server's error output goes straight to the test's own, which leaves standard output
        // free for the port line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("python3"), QStringList{QStringLiteral(FX_UPDATE_SERVER), QStringLiteral("--root"),
                                                               root, QStringLiteral("--log"), log}
                                                       + options);
        // If python3 does not start, or prints nothing within ten seconds, the port stays 0. A
        // line that is not a number gives 0 as well, so one value covers these failures.
        if (m_process.waitForStarted() && m_process.waitForReadyRead(10000))
            m_nPort = m_process.readLine().trimmed().toInt();
    }
    // Waiting after the kill makes sure the process has ended before the QProcess member is
    // destroyed. Tests hold the server in a local variable, so it is also gone before cleanup
    // removes the folder it serves from.
    ~UpdateServer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    int Port() const { return m_nPort; }

private:
    QProcess m_process;
    int m_nPort = 0;
};

} // namespace

class AutoUpdaterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void newerVersion_yes_startsTheSignedInstallerOnce();
    void newerVersion_no_downloadsNothing();
    void answers_showTheirMessage_data();
    void answers_showTheirMessage();
    void unverifiedInstaller_isNotStartedAndIsGone_data();
    void unverifiedInstaller_isNotStartedAndIsGone();
    void noConnection_asksNoServer();
    void plainHttpToAnotherHost_isRefusedWithoutARequest();
    void longAddress_isRefusedWithoutARequest_data();
    void longAddress_isRefusedWithoutARequest();
    void stallingServer_failsInTimeWhileTheWindowAnswers();
    void hostileServer_runsNothingAndEndsWithItsMessage_data();
    void hostileServer_runsNothingAndEndsWithItsMessage();
    void download_showsProgressAndCancels();
    void download_brokenOff_failsAndLeavesNothing();
    void https_needsATrustedCertificate();
    void titleNotice_neverDelaysTheWindow_data();
    void titleNotice_neverDelaysTheWindow();
    void titleNotice_notOnTheFirstRun();
    void libraryEndingDuringACheck_endsItQuietly();

private:
    // Serves version and, unless it is empty, a signed test installer beside it.
    void Publish(const QByteArray& version);
    std::unique_ptr<UpdateServer> StartServer(const QStringList& options = {});
    QString BaseAddress(int port, const QString& scheme = QStringLiteral("http")) const;
    // An updater for the test's program folder, with short time-outs.
    std::unique_ptr<CAutoUpdater> MakeUpdater() const;
    bool Update(CAutoUpdater& updater, int port);
    QString LastMessage() const { return MessageBox::Asked().isEmpty() ? QString() : MessageBox::Asked().last(); }
    QStringList Requests() const;
    // Installer files left in the temporary folder.
    QStringList Downloads() const;
    // The lines the test installer wrote: one per start, its argument.
    QStringList InstallerRuns() const;
    // Signs with whatever m_secret holds at the time of the call, which one test changes on
    // purpose.
    QByteArray Sign(const QByteArray& data) const;

    // The public half is written to the program folder before each case; the secret half signs
    // what the server offers. They must belong together at the start of a case, or no installer
    // would verify.
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> m_public{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> m_secret{};
    // Optional so that each case can create a new folder in place and delete it, with its
    // contents, on reset.
    std::optional<QTemporaryDir> m_temp;
    QString m_serverRoot, m_updateFolder, m_programFolder, m_downloads, m_log, m_marker;
    // The script that is published and signed. Tests that need a larger download append to it
    // before calling Publish; init sets it back.
    QByteArray m_installer;
};

// Also called by a test to make a new key pair. sodium_init returns 1 when the library is already
// initialised, so the check accepts every result except the negative one for failure.
void AutoUpdaterTest::initTestCase()
{
    QVERIFY(sodium_init() >= 0);
    crypto_sign_keypair(m_public.data(), m_secret.data());
}

// Runs before each test and each data row. The environment variables point configuration and
// temporary files into the new folder, so that Downloads can find what an updater leaves behind.
void AutoUpdaterTest::init()
{
    m_temp.emplace();
    const QDir root(m_temp->path());
    // mkpath also creates missing parents, so "server/Folionex" yields the server's root as well
    // as the folder the updates lie in.
    for (const char* folder : {"config", "server/Folionex", "program", "tmp"})
        QVERIFY(root.mkpath(QLatin1String(folder)));
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("config")).toUtf8());
    m_downloads = root.filePath(QStringLiteral("tmp"));
    qputenv("TMPDIR", m_downloads.toUtf8());
    m_serverRoot = root.filePath(QStringLiteral("server"));
    m_updateFolder = root.filePath(QStringLiteral("server/Folionex"));
    m_programFolder = root.filePath(QStringLiteral("program"));
    m_log = root.filePath(QStringLiteral("requests.log"));
    // Must be set before the installer script is put together below, because the script carries
    // this path in its text.
    m_marker = root.filePath(QStringLiteral("installer-runs"));
    // The key is stored as one line of Base64: 32 bytes become 44 characters and a newline.
    WriteFile(m_programFolder + QStringLiteral("/update.pub"), Base64(m_public.data(), m_public.size()) + '\n');
    // The installer the tests sign: it notes each start with its argument.
    m_installer = "#!/bin/sh\necho \"$1\" >> '" + m_marker.toUtf8() + "'\n";
}

// The list of messages is not tied to a test object, so without clearing it the next case's exact
// comparison would also see this one's messages. Qt Test calls this after a failed case too.
void AutoUpdaterTest::cleanup()
{
    MessageBox::ClearAsked();
    m_temp.reset();
}

QByteArray AutoUpdaterTest::Sign(const QByteArray& data) const
{
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // The length output is not needed, as a detached signature has a fixed size: 64 bytes, which
    // become 88 Base64 characters before the newline is added.
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long long>(data.size()), m_secret.data());
    return Base64(signature.data(), signature.size()) + '\n';
}

// Writes a matching set: version, installer and the signature of the current m_installer. The
// installer and signature are written whatever the version text is. Tests that want a mismatch
// overwrite or remove one of the files afterwards.
void AutoUpdaterTest::Publish(const QByteArray& version)
{
    WriteFile(m_updateFolder + QStringLiteral("/update.txt"), version);
    const QString installer = m_updateFolder + QLatin1Char('/') + QString::fromLatin1(kInstallerFile.data());
    WriteFile(installer, m_installer);
    WriteFile(installer + QStringLiteral(".sig"), Sign(m_installer));
}

// Gives null instead of a server without a port, so that callers need a single QVERIFY. The
// explicit move is required, because the conditional expression would otherwise try to copy the
// unique_ptr.
std::unique_ptr<UpdateServer> AutoUpdaterTest::StartServer(const QStringList& options)
{
    auto server = std::make_unique<UpdateServer>(m_serverRoot, m_log, options);
    return server->Port() > 0 ? std::move(server) : nullptr;
}

QString AutoUpdaterTest::BaseAddress(int port, const QString& scheme) const
{
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(port) + QStringLiteral("//Folionex");
}

// The replaced connection check makes the result independent of the machine's network. Two-second
// time-outs keep the stalling cases well below the ten seconds they are allowed.
std::unique_ptr<CAutoUpdater> AutoUpdaterTest::MakeUpdater() const
{
    auto updater = std::make_unique<CAutoUpdater>();
    updater->SetProgramFolder(m_programFolder);
    updater->SetConnectionCheck([] { return true; });
    updater->SetTimeouts({2s, 2s});
    return updater;
}

// Runs a whole check with the usual file names and returns once it has ended. Tests that need
// another scheme, host or length call UpdateAndReport themselves.
bool AutoUpdaterTest::Update(CAutoUpdater& updater, int port)
{
    return UpdateAndReport(&updater, BaseAddress(port), QStringLiteral("update.txt"), QString::fromLatin1(kInstallerFile.data()));
}

// One entry per logged request, in the order they arrived. The entries begin with the path, which
// the tests compare directly.
QStringList AutoUpdaterTest::Requests() const
{
    return QString::fromUtf8(ReadFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Looks exactly one level down, into the subfolders of the temporary folder, and returns bare file
// names. An empty subfolder adds nothing to the list.
QStringList AutoUpdaterTest::Downloads() const
{
    QStringList files;
    for (const QString& folder : QDir(m_downloads).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        files += QDir(m_downloads + QLatin1Char('/') + folder).entryList(QDir::Files);
    return files;
}

QStringList AutoUpdaterTest::InstallerRuns() const
{
    return QString::fromUtf8(ReadFile(m_marker)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void AutoUpdaterTest::newerVersion_yes_startsTheSignedInstallerOnce()
{
    Publish("1.47");
    const auto server = StartServer();
    QVERIFY(server);
    // Queued ahead of the check, since the question is asked and answered inside the Update call.
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    const auto updater = MakeUpdater();
    QVERIFY(Update(*updater, server->Port()));
    // Comparing the whole list also proves that a successful start shows no further message.
    QCOMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Version 1.47 is available . Do you wish to update now?")});
    // The installer runs as a process of its own, so its line may appear after Update has
    // returned. The line is the program folder, passed as the first argument.
    QTRY_COMPARE(InstallerRuns(), QStringList{m_programFolder});
    // Allows time for a second start to leave its line; without the wait the count could be taken
    // too early.
    QTest::qWait(300);
    QCOMPARE(InstallerRuns().size(), 1);
    // Only the verified installer was made a program.
    const QStringList downloads = Downloads();
    QCOMPARE(downloads, QStringList{QString::fromLatin1(kInstallerFile.data())});
    // The request line starts the path with one slash; the doubled one before the file stays.
    QCOMPARE(Requests(), (QStringList{QStringLiteral("/Folionex//update.txt"), QStringLiteral("/Folionex//FolionexUpdate.run"),
                                      QStringLiteral("/Folionex//FolionexUpdate.run.sig")}));
}

void AutoUpdaterTest::newerVersion_no_downloadsNothing()
{
    Publish("1.47");
    const auto server = StartServer();
    QVERIFY(server);
    // Answers are used in the order they are queued: No for the question, then Ok for the closing
    // "Update Cancelled".
    MessageBox::SetNextAnswer(QMessageBox::No);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const auto updater = MakeUpdater();
    QVERIFY(!Update(*updater, server->Port()));
    QCOMPARE(LastMessage(), QStringLiteral("Update Cancelled"));
    QCOMPARE(Downloads(), QStringList());
    QCOMPARE(InstallerRuns(), QStringList());
}

// The program's own version is 1.46 here. Apart from the last two rows, each text is either not
// newer or not accepted as a version, and both end in the same message.
void AutoUpdaterTest::answers_showTheirMessage_data()
{
    QTest::addColumn<QByteArray>("version"); // empty: no version file
    QTest::addColumn<QString>("message");
    QTest::newRow("equal") << QByteArray("1.46") << QStringLiteral("Latest Version already installed");
    QTest::newRow("equal, more components") << QByteArray("1.46.0.0") << QStringLiteral("Latest Version already installed");
    // Components are compared as numbers, so 1.9 is older than 1.46 because 9 is less than 46.
    // Read as a decimal or as text it would count as newer.
    QTest::newRow("older") << QByteArray("1.9") << QStringLiteral("Latest Version already installed");
    QTest::newRow("line break") << QByteArray("1.47\n") << QStringLiteral("Latest Version already installed");
    // Would be newer than 1.46 if it were read component by component; the fifth component makes
    // it unacceptable.
    QTest::newRow("five components") << QByteArray("1.47.0.0.1") << QStringLiteral("Latest Version already installed");
    QTest::newRow("format string") << QByteArray("%s%n%x") << QStringLiteral("Latest Version already installed");
    QTest::newRow("newer, then a format string") << QByteArray("1.47%s%n%x%p") << QStringLiteral("Latest Version already installed");
    // An empty QByteArray is not a null one. This row publishes a file of no bytes, while the next
    // publishes no file at all, and the two must give different messages.
    QTest::newRow("empty file") << QByteArray("") << QStringLiteral("Error could not Check Version!");
    QTest::newRow("missing") << QByteArray() << QStringLiteral("Error could not connect to the internet Session!");
}

void AutoUpdaterTest::answers_showTheirMessage()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, message);
    // Tests for null rather than empty, so that the empty version file is still written.
    if (!version.isNull())
        Publish(version);
    const auto server = StartServer();
    QVERIFY(server);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const auto updater = MakeUpdater();
    QVERIFY(!Update(*updater, server->Port()));
    QCOMPARE(MessageBox::Asked(), QStringList{message});
    QCOMPARE(InstallerRuns(), QStringList());
}

void AutoUpdaterTest::unverifiedInstaller_isNotStartedAndIsGone_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("tampered installer") << QStringLiteral("tampered");
    QTest::newRow("truncated installer") << QStringLiteral("truncated");
    QTest::newRow("signed by another key") << QStringLiteral("other key");
    QTest::newRow("signature of another file") << QStringLiteral("other file");
    QTest::newRow("no signature") << QStringLiteral("no signature");
    QTest::newRow("no public key beside the program") << QStringLiteral("no public key");
}

// Publishes a valid set first and then spoils a single part of it, so a refusal can be put down to
// that part.
void AutoUpdaterTest::unverifiedInstaller_isNotStartedAndIsGone()
{
    QFETCH(QString, fault);
    Publish("1.47");
    const QString installer = m_updateFolder + QLatin1Char('/') + QString::fromLatin1(kInstallerFile.data());
    if (fault == QLatin1String("tampered")) {
        // The old signature stays in place, so the file is longer than the bytes that were signed.
        WriteFile(installer, m_installer + "echo more\n");
    } else if (fault == QLatin1String("truncated")) {
        WriteFile(installer, m_installer.left(m_installer.size() / 2));
    } else if (fault == QLatin1String("other file")) {
        // A genuine signature by the right key, but made over the bytes "1.47" instead of the
        // installer.
        WriteFile(installer + QStringLiteral(".sig"), Sign("1.47"));
    } else if (fault == QLatin1String("other key")) {
        std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> otherPublic{};
        // Replaces only m_secret. The program folder keeps the earlier public key, so the new
        // signature is well formed but does not verify against it. m_public and m_secret no longer
        // match from here on.
        crypto_sign_keypair(otherPublic.data(), m_secret.data());
        WriteFile(installer + QStringLiteral(".sig"), Sign(m_installer));
    } else if (fault == QLatin1String("no signature")) {
        QVERIFY(QFile::remove(installer + QStringLiteral(".sig")));
    } else {
        // Stands for the one remaining name in the data table. A new kind of fault needs its own
        // branch above, or it would be run as this one.
        QVERIFY(QFile::remove(m_programFolder + QStringLiteral("/update.pub")));
    }
    const auto server = StartServer();
    QVERIFY(server);
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const auto updater = MakeUpdater();
    QVERIFY(!Update(*updater, server->Port()));
    QCOMPARE(LastMessage(), QStringLiteral("The downloaded update could not be verified and was not started."));
    QCOMPARE(Downloads(), QStringList());
    // A wrongly started installer would write its line from another process, so it is given time
    // before the marker is read.
    QTest::qWait(200);
    QCOMPARE(InstallerRuns(), QStringList());
    if (fault == QLatin1String("other key"))
        initTestCase(); // the next cases sign with the key the program has again
}

void AutoUpdaterTest::noConnection_asksNoServer()
{
    Publish("1.47");
    const auto server = StartServer();
    QVERIFY(server);
    const auto updater = MakeUpdater();
    // Replaces the check that MakeUpdater installed, which reports a connection.
    updater->SetConnectionCheck([] { return false; });
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    QVERIFY(!Update(*updater, server->Port()));
    QCOMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Error could not connect to the internet!")});
    // The server is running and offers a newer version, so an empty log shows that the connection
    // check comes before the first request.
    QCOMPARE(Requests(), QStringList());
}

void AutoUpdaterTest::plainHttpToAnotherHost_isRefusedWithoutARequest()
{
    Publish("1.47");
    const auto server = StartServer();
    QVERIFY(server);
    const auto updater = MakeUpdater();
    // The server's own address in a form that is not on the loopback list: plain HTTP to it
    // is refused before anything is sent.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const QString base = QStringLiteral("http://[::ffff:127.0.0.1]:") + QString::number(server->Port()) + QStringLiteral("//Folionex");
    QVERIFY(!UpdateAndReport(updater.get(), base, QStringLiteral("update.txt"), QString::fromLatin1(kInstallerFile.data())));
    QCOMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Error could not connect to the internet Session!")});
    // Leaves time for a late entry before an empty log is taken as proof.
    QTest::qWait(200);
    QCOMPARE(Requests(), QStringList());
}

void AutoUpdaterTest::longAddress_isRefusedWithoutARequest_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("asked");
    // The canonical address and its terminating NUL must fit in 1024 bytes.
    QTest::newRow("1023 characters") << 1023 << true;
    QTest::newRow("1024 characters") << 1024 << false;
}

void AutoUpdaterTest::longAddress_isRefusedWithoutARequest()
{
    QFETCH(int, length);
    QFETCH(bool, asked);
    const auto server = StartServer();
    QVERIFY(server);
    QString base = BaseAddress(server->Port());
    const QString file = QStringLiteral("update.txt");
    // Pads the base so that the finished address has the wanted length; the 2 counts the slashes
    // between base and file. With a five-digit port the base has 32 characters and the file name
    // 10, so 1023 needs 979 times "x": 32 + 979 + 2 + 10 = 1023.
    base += QString(length - base.size() - 2 - file.size(), QLatin1Char('x'));
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const auto updater = MakeUpdater();
    QVERIFY(!UpdateAndReport(updater.get(), base, file, QString::fromLatin1(kInstallerFile.data())));
    // Both rows end in this message, because the padded folder does not exist on the server
    // either. Only the request log tells a refused address from one that was asked for and not
    // found.
    QCOMPARE(LastMessage(), QStringLiteral("Error could not connect to the internet Session!"));
    QCOMPARE(Requests().size(), asked ? 1 : 0);
}

void AutoUpdaterTest::stallingServer_failsInTimeWhileTheWindowAnswers()
{
    Publish("1.47");
    const auto server = StartServer({QStringLiteral("--stall")});
    QVERIFY(server);
    int ticks = 0;
    QTimer clock;
    // Counts on the test's own event loop, so it advances only while the running check lets events
    // through. A two-second stall leaves room for about 40 ticks at 50 ms, and the test asks for
    // half of them.
    connect(&clock, &QTimer::timeout, this, [&ticks] { ++ticks; });
    clock.start(50);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const auto updater = MakeUpdater();
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY(!Update(*updater, server->Port()));
    QCOMPARE(MessageBox::Asked(), QStringList{QStringLiteral("Error could not connect to the internet Session!")});
    QVERIFY2(elapsed.elapsed() < 10000, "the stall time-out ends the request");
    // Timers kept running all the while: the event loop was never blocked.
    QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
}

void AutoUpdaterTest::hostileServer_runsNothingAndEndsWithItsMessage_data()
{
    QTest::addColumn<QStringList>("serverOptions");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QStringList>("messages"); // every message shown, in order
    QTest::addColumn<bool>("yes"); // the answer to the question, if one is asked

    const QString question = QStringLiteral("Version 1.47 is available . Do you wish to update now?");
    // The port is not known until the server has started, so the address carries a placeholder in
    // the server's options. The separate path makes a followed redirect recognisable in the
    // request log.
    const QString elsewhere = QStringLiteral("http://[::ffff:127.0.0.1]:{port}/elsewhere/");
    const QString sessionFailed = QStringLiteral("Error could not connect to the internet Session!");
    // Only the first bytes are read: a NUL ends the version, or the text is no version at all.
    QTest::newRow("version file without end")
        << QStringList{QStringLiteral("--endless"), QStringLiteral("update.txt")} << QByteArray("1.47\0", 5)
        << QStringList{question, QStringLiteral("Update Cancelled")} << false;
    // No question is expected in this row, so the last value has no effect. The same holds for the
    // other rows that list a single message.
    QTest::newRow("format string without end")
        << QStringList{QStringLiteral("--endless"), QStringLiteral("update.txt")} << QByteArray("%s%n%x")
        << QStringList{QStringLiteral("Latest Version already installed")} << true;
    // The test caps the installer's size, and that cap is what ends this download.
    QTest::newRow("installer without end")
        << QStringList{QStringLiteral("--endless"), QString::fromLatin1(kInstallerFile.data())} << QByteArray("1.47")
        << QStringList{question, QStringLiteral("Unable to download update!")} << true;
    // Plain HTTP may not leave this machine: a redirect to another host is not followed.
    QTest::newRow("version file redirected to another host")
        << QStringList{QStringLiteral("--redirect"), QStringLiteral("update.txt"), elsewhere + QStringLiteral("update.txt")}
        << QByteArray("1.47") << QStringList{sessionFailed} << true;
    // The question is missing from the expected messages: a failure at the installer's address
    // shows before the user is asked. In the signature row below, the question comes first and the
    // failure counts as a failed verification.
    QTest::newRow("installer redirected to another host")
        << QStringList{QStringLiteral("--redirect"), QString::fromLatin1(kInstallerFile.data()), elsewhere + QStringLiteral("installer")}
        << QByteArray("1.47") << QStringList{sessionFailed} << true;
    QTest::newRow("signature redirected to another host")
        << QStringList{QStringLiteral("--redirect"), QString::fromLatin1(kInstallerFile.data()) + QStringLiteral(".sig"),
                       elsewhere + QStringLiteral("signature")}
        << QByteArray("1.47") << QStringList{question, QStringLiteral("The downloaded update could not be verified and was not started.")}
        << true;
    // Here the redirect changes the scheme as well. The file exists on common systems, so
    // following the redirect would find something to read.
    QTest::newRow("version file redirected to a local file")
        << QStringList{QStringLiteral("--redirect"), QStringLiteral("update.txt"), QStringLiteral("file:///etc/passwd")}
        << QByteArray("1.47") << QStringList{sessionFailed} << true;
    QTest::newRow("installer redirected to a local file")
        << QStringList{QStringLiteral("--redirect"), QString::fromLatin1(kInstallerFile.data()), QStringLiteral("file:///bin/sh")}
        << QByteArray("1.47") << QStringList{sessionFailed} << true;
}

// Whatever the server sends, nothing but the signed installer runs, nothing is left behind, the
// event loop serves the window all the while, and the check ends with its message.
void AutoUpdaterTest::hostileServer_runsNothingAndEndsWithItsMessage()
{
    QFETCH(QStringList, serverOptions);
    QFETCH(QByteArray, version);
    QFETCH(QStringList, messages);
    QFETCH(bool, yes);
    Publish(version);
    const auto server = StartServer(serverOptions);
    QVERIFY(server);
    // Queues one answer per expected message. For the question and "Update Cancelled" with yes set
    // to false, that is No and then Ok.
    for (const QString& message : messages)
        MessageBox::SetNextAnswer(!message.endsWith(QLatin1Char('?')) ? QMessageBox::Ok : yes ? QMessageBox::Yes
                                                                                              : QMessageBox::No);

    // The longest time the event loop left a timer waiting.
    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    QTimer clock;
    connect(&clock, &QTimer::timeout, this, [&] {
        // restart returns the milliseconds since the previous tick and begins the next
        // measurement. If the event loop were held up for 1500 ms, the following tick would record
        // that value and break the 1000 ms limit.
        longestWait = std::max(longestWait, sinceTick.restart());
    });
    clock.start(20);
    sinceTick.start();
    const auto updater = MakeUpdater();
    // Eight MiB, far above the size of the test script but soon reached by an installer that never
    // ends.
    updater->SetMaxInstallerSize(8 * 1024 * 1024);
    QVERIFY(!Update(*updater, server->Port()));
    clock.stop();

    QCOMPARE(MessageBox::Asked(), messages);
    QVERIFY2(longestWait < 1000, qPrintable(QStringLiteral("the window waited %1 ms").arg(longestWait)));
    QCOMPARE(Downloads(), QStringList());
    QTest::qWait(200);
    QCOMPARE(InstallerRuns(), QStringList());
    for (const QString& request : Requests())
        QVERIFY2(!request.startsWith(QLatin1String("/elsewhere")), qPrintable(request));
}

void AutoUpdaterTest::download_showsProgressAndCancels()
{
    // Makes the download long enough to be caught in progress. 2 * 1024 * 1024 bytes show as 2.00
    // MiB, the short script in front being lost in the rounding. It must happen before Publish,
    // which signs these bytes, and the shell would read the added line as a comment.
    m_installer += QByteArray(2 * 1024 * 1024, '#');
    Publish("1.47");
    const auto server = StartServer({QStringLiteral("--slow")});
    QVERIFY(server);
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    QString shownLabel;
    QTimer watch;
    // Fires inside the Update call, while the download runs. It looks for the progress dialog from
    // outside and waits for a value above 0, so that the cancel falls in the middle of the
    // transfer.
    connect(&watch, &QTimer::timeout, this, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(window);
            if (progress && progress->isVisible() && progress->value() > 0) {
                // Copied before the click, as the dialog may be gone once the test gets control
                // back. If no dialog was ever seen the text stays empty and the check below fails.
                shownLabel = progress->labelText();
                // Stopped first, so that events handled during the click cannot cause another one.
                watch.stop();
                progress->findChild<QPushButton*>()->click();
            }
        }
    });
    watch.start(20);
    const auto updater = MakeUpdater();
    QVERIFY(!Update(*updater, server->Port()));
    QVERIFY2(shownLabel.contains(QStringLiteral(" of 2.00 MiB (")), qPrintable(shownLabel));
    QCOMPARE(LastMessage(), QStringLiteral("Update Cancelled"));
    QCOMPARE(Downloads(), QStringList());
    QCOMPARE(InstallerRuns(), QStringList());
}

void AutoUpdaterTest::download_brokenOff_failsAndLeavesNothing()
{
    // Larger than the bare script, so that the connection can break with part of the file already
    // received.
    m_installer += QByteArray(512 * 1024, '#');
    Publish("1.47");
    const auto server = StartServer({QStringLiteral("--truncate")});
    QVERIFY(server);
    MessageBox::SetNextAnswer(QMessageBox::Yes);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    const auto updater = MakeUpdater();
    QVERIFY(!Update(*updater, server->Port()));
    // Differs from the truncated installer in the verification test. There the short file arrives
    // complete and the signature rejects it; here the transfer itself fails.
    QCOMPARE(LastMessage(), QStringLiteral("Unable to download update!"));
    QCOMPARE(Downloads(), QStringList());
    QCOMPARE(InstallerRuns(), QStringList());
}

void AutoUpdaterTest::https_needsATrustedCertificate()
{
    const QString cert = m_temp->filePath(QStringLiteral("cert.pem"));
    const QString key = m_temp->filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // Makes a self-signed certificate with the openssl command, which must be installed. The
    // address is given as a subject alternative name because the client checks the certificate
    // against the host it connects to.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    QVERIFY(openssl.waitForFinished(20000) && openssl.exitCode() == 0);
    // The same version as the program's, so reading it leads to a message of its own and no
    // question. That message later proves that the version came through over TLS.
    Publish("1.46");
    const auto server = StartServer({QStringLiteral("--tls"), cert, key});
    QVERIFY(server);
    const QString base = BaseAddress(server->Port(), QStringLiteral("https"));
    const QString installer = QString::fromLatin1(kInstallerFile.data());

    // A certificate nobody vouches for is not spoken to.
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    auto updater = MakeUpdater();
    QVERIFY(!UpdateAndReport(updater.get(), base, QStringLiteral("update.txt"), installer));
    QCOMPARE(LastMessage(), QStringLiteral("Error could not connect to the internet Session!"));

    // Once this test trusts it, the version is read.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    // A changed copy, as the default configuration applies to the whole process and has to be put
    // back afterwards.
    QSslConfiguration trusting = original;
    trusting.addCaCertificates(cert);
    QSslConfiguration::setDefaultConfiguration(trusting);
    MessageBox::SetNextAnswer(QMessageBox::Ok);
    // A new updater is made after the default has changed, so nothing it sets up can date from
    // before the certificate was trusted.
    updater = MakeUpdater();
    // The result is kept and checked only after the default is restored. A QVERIFY that failed
    // here would return at once and leave the later tests trusting this certificate.
    const bool updated = UpdateAndReport(updater.get(), base, QStringLiteral("update.txt"), installer);
    QSslConfiguration::setDefaultConfiguration(original);
    QVERIFY(!updated);
    QCOMPARE(LastMessage(), QStringLiteral("Latest Version already installed"));
}

void AutoUpdaterTest::titleNotice_neverDelaysTheWindow_data()
{
    QTest::addColumn<QStringList>("serverOptions");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("finalTitle");
    const QString own = QStringLiteral("Folionex v1.46");
    // The caption without a notice. In the expected notices, the dot after "1.47" is the fifth
    // character of "1.47.2" and not a full stop added by the caption.
    QTest::newRow("never answers") << QStringList{QStringLiteral("--stall")} << QByteArray("1.47") << own;
    // Both versions are shown as their first five characters.
    QTest::newRow("newer") << QStringList() << QByteArray("1.47.2")
                           << own + QStringLiteral(" - NEW UPDATE Available: v1.47. Please Use 'Options' -> 'Check for Updates..'");
    QTest::newRow("equal") << QStringList() << QByteArray("1.46") << own;
    QTest::newRow("missing") << QStringList() << QByteArray() << own;
    QTest::newRow("format string") << QStringList() << QByteArray("%s%n%x") << own;
    // Only the first bytes are read; a NUL ends the text.
    QTest::newRow("newer, in a version file without end")
        << QStringList{QStringLiteral("--endless"), QStringLiteral("update.txt")} << QByteArray("1.47.2\0", 7)
        << own + QStringLiteral(" - NEW UPDATE Available: v1.47. Please Use 'Options' -> 'Check for Updates..'");
    QTest::newRow("redirected to another host")
        << QStringList{QStringLiteral("--redirect"), QStringLiteral("update.txt"), QStringLiteral("http://[::ffff:127.0.0.1]:{port}/elsewhere/update.txt")}
        << QByteArray("1.47") << own;
}

void AutoUpdaterTest::titleNotice_neverDelaysTheWindow()
{
    QFETCH(QStringList, serverOptions);
    QFETCH(QByteArray, version);
    QFETCH(QString, finalTitle);
    if (!version.isNull())
        Publish(version);
    const auto server = StartServer(serverOptions);
    QVERIFY(server);
    // Not a first run, and the vendor's server is the test's.
    const CCurrentUserRegistryObject registry;
    // Stored before the window is created, since one value under the program's key is enough to
    // make this a later run.
    QVERIFY(RegistryWriteDword(registry, kProgramKey, "AutoStart", 0));
    QVERIFY(RegistryWriteString(registry, kProgramKey, kVendorSite.name,
                                QStringLiteral("http://127.0.0.1:%1").arg(server->Port()).toStdString()));
    QDir(m_temp->path()).mkpath(QStringLiteral("Books"));

    QElapsedTimer elapsed;
    elapsed.start();
    CFolionexDlg library(m_temp->filePath(QStringLiteral("Books/")).toStdString());
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    // Holds for the row whose server never answers as well, which shows that the window does not
    // wait for the check.
    QVERIFY2(elapsed.elapsed() < 3000, "the window shows without waiting for the server");
    // A title that has to change is waited for. One that has to stay is compared at once here and
    // again at the end.
    if (finalTitle.contains(QStringLiteral("NEW UPDATE")))
        QTRY_COMPARE(library.windowTitle(), finalTitle);
    else
        QCOMPARE(library.windowTitle(), finalTitle);
    // Without a request in the log, an unchanged title could merely mean that the check had not
    // begun. The wait that follows gives a late answer time to alter it.
    QTRY_VERIFY(!Requests().isEmpty());
    QTest::qWait(300);
    QCOMPARE(library.windowTitle(), finalTitle);
}

// Depends on init having provided an empty configuration folder, so nothing may be written to the
// registry before the window is made.
void AutoUpdaterTest::titleNotice_notOnTheFirstRun()
{
    QDir(m_temp->path()).mkpath(QStringLiteral("Books"));
    // Nothing stored yet: the window keeps its caption.
    CFolionexDlg library(m_temp->filePath(QStringLiteral("Books/")).toStdString());
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    // Gives a notice that should not come half a second to appear before the caption is compared.
    QTest::qWait(500);
    QCOMPARE(library.windowTitle(), QStringLiteral("Please Select a Book....."));
}

void AutoUpdaterTest::libraryEndingDuringACheck_endsItQuietly()
{
    const auto server = StartServer({QStringLiteral("--stall")});
    QVERIFY(server);
    // The window makes its own updater, so the server is reached through the stored vendor address
    // and not through an address passed by the test.
    QVERIFY(RegistryWriteString(CCurrentUserRegistryObject(), kProgramKey, kVendorSite.name,
                                QStringLiteral("http://127.0.0.1:%1").arg(server->Port()).toStdString()));
    QDir(m_temp->path()).mkpath(QStringLiteral("Books"));
    CFolionexDlg library(m_temp->filePath(QStringLiteral("Books/")).toStdString());
    library.show();
    QVERIFY(QTest::qWaitForWindowExposed(&library));
    // Drops whatever the window's start may have asked, so that the empty list at the end speaks
    // for the check alone. No answer is queued, as no message is expected.
    MessageBox::ClearAsked();
    // The tray's Exit while the server keeps the check waiting.
    QTimer::singleShot(300, &library, &CFolionexDlg::OnTrayExit);
    QElapsedTimer elapsed;
    elapsed.start();
    // Returns only when the check is over. The timer set above fires meanwhile, 300 ms in, and
    // closes the library while the request is still waiting.
    RunUpdateCheck(&library, false);
    QVERIFY2(elapsed.elapsed() < 10000, "the check stops with the window");
    QVERIFY(!library.isVisible());
    QCOMPARE(MessageBox::Asked(), QStringList());
}

// Creates the QApplication that the message boxes, progress dialog and library window need. The
// .moc file is included below because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(AutoUpdaterTest)
#include "AutoUpdaterTest.moc"
