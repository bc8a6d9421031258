// The crash handler, installed here for its bookkeeping and exercised for real
// by kv_crash_fixture, a program that crashes on purpose.
#include "platform/CrashHandler.h"
#include "platform/ThreadAltStack.h"

#include "core/DurableFile.h"

#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// What one fixture run left behind. The status stays -1 and the lists stay empty if the run did
// not finish in time.
struct CrashRun {
    int status = -1; // as a shell reports it: 128 + signal for a crash
    QByteArray stderrText;
    QFileInfoList dumps;
    QFileInfoList reports;
};

// Runs the fixture without core dumps and collects what it left.
CrashRun runFixture(const QString& dataDir, const QString& how, const QString& log = QStringLiteral("open"),
                    const QString& version = QStringLiteral("1.0.0"))
{
    QProcess p;
    const QString fixture = kv::test::binDir() + QStringLiteral("/kv_crash_fixture");
    // The shell lowers the core limit, which the fixture inherits, and prints its exit status, so
    // a crash by SIGSEGV (11) arrives as 139. The word "sh" fills $0, and "$@" passes the
    // remaining arguments unsplit, which keeps a version such as "1.0 beta/2" in one piece.
    p.start(QStringLiteral("/bin/sh"), {"-c", "ulimit -c 0; \"$@\"; echo $?", "sh", fixture, how, dataDir, version, log});
    CrashRun run;
    if (!p.waitForFinished(20000))
        return run;
    // Standard output must hold nothing but the number echo prints: with other text around it,
    // toInt gives 0.
    run.status = p.readAllStandardOutput().trimmed().toInt();
    run.stderrText = p.readAllStandardError();
    const QDir crashes(dataDir + QStringLiteral("/crashes"));
    run.dumps = crashes.entryInfoList({QStringLiteral("*.dmp")}, QDir::Files);
    run.reports = crashes.entryInfoList({QStringLiteral("*.txt")}, QDir::Files);
    return run;
}

QByteArray readAll(const QFileInfo& file)
{
    QFile f(file.absoluteFilePath());
    // An unreadable file gives empty bytes, so the callers' checks for content fail.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray logSection(const QByteArray& report)
{
    // Everything after this heading up to the end of the report is log text. A report without the
    // heading gives an empty result, just as an empty section does.
    const QByteArray marker = "\r\n--- last log lines ---\r\n";
    const qsizetype at = report.indexOf(marker);
    return at < 0 ? QByteArray() : report.mid(at + marker.size());
}

// Creates a one-byte file with a chosen age, since the tests tell newer dumps from older ones by
// modification time. A failed check in here leaves only this helper, not the calling test.
void touch(const QString& path, const QDateTime& modified)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.flush(); // a later flush would set the time anew
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

// Tests that need a real crash run the fixture in a process of its own and read the files it
// leaves. Tests of installation, pruning and the reported marker install the handler in this
// process. Both work in a temporary folder made anew for each test, so counts of dumps start from
// zero.
class TestCrashHandler : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void crashLeavesDumpAndReport_data();
    void crashLeavesDumpAndReport();
    void deliberateCrashReport();
    void signalFromAProcessNamesIt();
    void logTail_data();
    void logTail();
    void simultaneousCrashesWriteCompleteFiles();
    void previousDumpIsReportedOnce();
    void pruning_data();
    void pruning();
    void installationChecks();
    void linkedFolderIsReplaced();
    void linkThatStaysIsNotUsed();
    void linkPlantedWhileRunningIsNotFollowed();
    void unfinishedMarkerWriteIsRemoved();
    void versionTag_data();
    void versionTag();
    void versionInNameAndReport_data();
    void versionInNameAndReport();

private:
    // A link at the crash folder to a folder holding seven old dumps.
    QString linkCrashFolderToSevenDumps();

    // Held by pointer so that cleanup can delete the folder and init can make a new one for the
    // next test.
    std::unique_ptr<QTemporaryDir> dir_;
    QString data_;
    // Only a path at first: init does not create the folder, and installationChecks relies on its
    // absence.
    QString crashes_;
};

void TestCrashHandler::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    data_ = dir_->path();
    crashes_ = data_ + QStringLiteral("/crashes");
}

void TestCrashHandler::cleanup()
{
    // The handler belongs to the whole process and a second installation is refused, so one left
    // over from this test would make the next test's installation fail. It goes before the folder
    // it writes to is deleted.
    kv::win::uninstallCrashHandler();
    dir_.reset();
}

void TestCrashHandler::crashLeavesDumpAndReport_data()
{
    // "how" tells the fixture which crash to cause, "signal" gives the expected exit status, and
    // "codeLine" is looked up in the report.
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("codeLine");
    // Code 1 is SEGV_MAPERR: nothing is mapped at the address.
    QTest::newRow("null write") << "null" << SIGSEGV << "exception code: SIGSEGV (signal 11, code 1)";
    // abort() signals its own thread: si_code SI_TKILL.
    QTest::newRow("abort") << "abort" << SIGABRT << "exception code: SIGABRT (signal 6, code -6)";
    // This and the pure virtual call end by SIGABRT like a plain abort, but the report must name
    // the cause with a code of its own.
    QTest::newRow("terminate") << "terminate" << SIGABRT << "exception code: 0xE0000102 (std::terminate)";
    QTest::newRow("pure virtual call") << "purecall" << SIGABRT << "exception code: 0xE0000101 (pure virtual call)";
    QTest::newRow("two threads") << "threads" << SIGSEGV << "exception code: SIGSEGV (signal 11, code 1)";
    // The text stops before the code's number, so the row accepts whichever code the kernel gives
    // for an exhausted stack.
    QTest::newRow("stack overflow") << "overflow" << SIGSEGV << "exception code: SIGSEGV (signal 11, code ";
    // A handler cannot run on a stack that is full, and an alternate signal stack is set per
    // thread. The worker and pool rows therefore check threads other than the main one.
    QTest::newRow("stack overflow on a worker thread") << "thread-overflow" << SIGSEGV << "exception code: SIGSEGV (signal 11, code ";
    QTest::newRow("stack overflow on a Qt pool thread") << "pool-overflow" << SIGSEGV << "exception code: SIGSEGV (signal 11, code ";
}

void TestCrashHandler::crashLeavesDumpAndReport()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(QString, codeLine);
    const CrashRun run = runFixture(data_, how);

    // For example 128 + 11 = 139 for SIGSEGV and 128 + 6 = 134 for SIGABRT. A handler that ended
    // the process by a normal exit would give another number.
    QCOMPARE(run.status, 128 + signal); // died by the crash's own signal
    // The heap may be locked or damaged at the moment of a crash, so an allocation in the handler
    // could hang it or crash it again.
    QVERIFY2(!run.stderrText.contains("ALLOCATION IN CRASH PATH"), run.stderrText.constData());
    // Holds for the row with two crashing threads as well: one process leaves one dump and one
    // report.
    QCOMPARE(run.dumps.size(), 1);
    QCOMPARE(run.reports.size(), 1);
    const QRegularExpression name(QStringLiteral("^Korvane-1\\.0\\.0-\\d{8}-\\d{6}-\\d+\\.dmp$"));
    QVERIFY2(name.match(run.dumps.first().fileName()).hasMatch(), qPrintable(run.dumps.first().fileName()));
    // Dump and report share their base name, which is how the two are matched.
    QCOMPARE(run.reports.first().completeBaseName(), run.dumps.first().completeBaseName());
    // This is mode 0600. Qt reports the owner's rights a second time as those of the current user,
    // hence four flags for two bits.
    for (const QFileInfo& f : {run.dumps.first(), run.reports.first()})
        QCOMPARE(QFile::permissions(f.absoluteFilePath()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const QByteArray report = readAll(run.reports.first());
    // The report ends its lines with CRLF, while the dump checked below uses plain LF.
    QVERIFY(report.startsWith("Korvane crash report\r\nversion: 1.0.0\r\nsystem: Linux "));
    QVERIFY(report.contains("\r\nprocess: "));
    QVERIFY2(report.contains(codeLine.toLatin1()), report.constData());
    const QByteArray dump = readAll(run.dumps.first());
    QVERIFY(dump.startsWith("Korvane crash dump\n"));
    // On x86-64 Linux r8 is the first register in the saved signal context, so the list is
    // expected to start with it.
    QVERIFY(dump.contains("\nregisters:\nr8 0x"));
    QVERIFY(dump.contains("\nbacktrace:\n"));
    QVERIFY(dump.contains("kv_crash_fixture")); // frames and the memory map name the program
    QVERIFY(dump.contains("\nmemory map:\n"));
}

void TestCrashHandler::deliberateCrashReport()
{
    const CrashRun run = runFixture(data_, QStringLiteral("null"));
    QCOMPARE(run.reports.size(), 1);
    const QByteArray report = readAll(run.reports.first());
    // The address is padded to 16 hex digits, so a null write shows all zeros.
    QVERIFY2(report.contains("\r\naccess violation: write at 0x0000000000000000\r\n"), report.constData());
    const QByteArray tail = logSection(report);
    QVERIFY(tail.contains("Crash handler installed, dumps in "));
    // The warning logged just before the crash must be the last line, which shows that lines up to
    // the crash reached the file the handler reads.
    QVERIFY2(tail.endsWith("[W] [platform] --crash-test: raising a deliberate access violation\n"), tail.constData());
}

// `kill -SEGV` carries the sender's process id where a fault has its
// address: the report names the sender and tells no access violation.
void TestCrashHandler::signalFromAProcessNamesIt()
{
    const CrashRun run = runFixture(data_, QStringLiteral("sent"));
    QCOMPARE(run.status, 128 + SIGSEGV);
    QCOMPARE(run.reports.size(), 1);
    const QByteArray report = readAll(run.reports.first());
    // The fixture's own process id is read from the report, because the signal is expected to name
    // that same process as its sender.
    const QRegularExpressionMatch process = QRegularExpression(QStringLiteral("\r\nprocess: (\\d+) ")).match(QString::fromLatin1(report));
    QVERIFY2(process.hasMatch(), report.constData());
    // Code 0 is SI_USER, a signal sent by kill and not raised by a fault.
    QVERIFY2(report.contains("exception code: SIGSEGV (signal 11, code 0)\r\n"), report.constData());
    QVERIFY2(report.contains("\r\nsignal 11 sent by process " + process.captured(1).toLatin1() + "\r\n"), report.constData());
    QVERIFY2(!report.contains("access violation"), report.constData());
    QVERIFY(readAll(run.dumps.first()).contains("  sent by process: " + process.captured(1).toLatin1() + "\n"));
}

void TestCrashHandler::logTail_data()
{
    QTest::addColumn<QByteArray>("log");      // the log as it lies at installation
    QTest::addColumn<QString>("mode");        // how the fixture treats it
    QTest::addColumn<QByteArray>("expected"); // the report's log section

    QTest::newRow("small log whole") << QByteArray("[a] one\n[b] two\n[c] three, the last line of a hundred-byte log......\n")
                                     << "raw" << QByteArray("[a] one\n[b] two\n[c] three, the last line of a hundred-byte log......\n");
    QByteArray big;
    // A line takes 5 + 6 + 1 = 12 bytes, so the last 50 lines are the last 600 bytes. The log
    // passes 1 MiB after 87382 lines, which six digits can still number.
    for (int i = 0; big.size() < 1024 * 1024; ++i)
        big += "line " + QByteArray::number(i).rightJustified(6, '0') + '\n';
    QTest::newRow("big log: last 50 lines") << big << "raw" << big.right(50 * 12);
    QByteArray longLines;
    // Lines of 300 bytes make the byte limit the smaller one: 50 lines would be 15000 bytes. As
    // 8192 is 27 * 300 + 92, the expected text starts with the last 92 bytes of a cut line.
    for (int i = 0; i < 100; ++i)
        longLines += QByteArray(299, char('a' + i % 26)) + '\n';
    QTest::newRow("long lines: last 8192 bytes") << longLines << "raw" << longLines.right(8192);
    // No file exists when the handler is installed, so the report must leave out the log section
    // altogether.
    QTest::newRow("no log at installation") << QByteArray() << "late" << QByteArray();
}

void TestCrashHandler::logTail()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, mode);
    QFETCH(QByteArray, expected);
    QDir().mkpath(data_);
    if (!log.isEmpty()) {
        // The file object is gone at the end of this block, so the log is written out and closed
        // before the fixture starts.
        QFile f(data_ + QStringLiteral("/kvlog.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(log);
    }
    const CrashRun run = runFixture(data_, QStringLiteral("null"), mode);
    QCOMPARE(run.reports.size(), 1);
    const QByteArray report = readAll(run.reports.first());
    QCOMPARE(logSection(report), expected);
    // logSection gives empty bytes for a missing heading and for an empty section alike; this line
    // tells the two apart.
    QCOMPARE(report.contains("--- last log lines ---"), !expected.isEmpty());
}

void TestCrashHandler::simultaneousCrashesWriteCompleteFiles()
{
    // The losing thread must wait for the winner, or the files come out cut.
    for (int round = 0; round < 50; ++round) {
        // A new folder per round keeps the expected count at one. The race depends on timing, so a
        // single round would prove little.
        QTemporaryDir dir;
        const CrashRun run = runFixture(dir.path(), QStringLiteral("threads"));
        QCOMPARE(run.status, 128 + SIGSEGV);
        QCOMPARE(run.dumps.size(), 1);
        QCOMPARE(run.reports.size(), 1);
        QVERIFY(readAll(run.dumps.first()).contains("\nmemory map:\n"));
        // Here the installation message is the last thing logged, so a report that ends with it,
        // newline included, was written to its end.
        QVERIFY2(logSection(readAll(run.reports.first())).endsWith("dumps in " + QFile::encodeName(dir.path()) + "/crashes (keep 5)\n"),
                 qPrintable("round " + QString::number(round)));
    }
}

void TestCrashHandler::previousDumpIsReportedOnce()
{
    QVERIFY(runFixture(data_, QStringLiteral("null")).dumps.size() == 1);
    const QString dump = QDir(crashes_).entryInfoList({QStringLiteral("*.dmp")}).first().absoluteFilePath();

    // The values are the dump folder, the number of dumps to keep and the version. Installing also
    // looks for the newest dump not yet reported.
    QVERIFY(kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QCOMPARE(kv::win::previousCrashDump(), dump);
    kv::win::uninstallCrashHandler();

    // The first installation has marked the dump as reported, so this one finds nothing new
    // although the file is still there.
    QVERIFY(kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QCOMPARE(kv::win::previousCrashDump(), QString());
    kv::win::uninstallCrashHandler();

    // A newer crash (another process, so another name) is reported again.
    QVERIFY(runFixture(data_, QStringLiteral("null")).dumps.size() == 2);
    QVERIFY(kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QVERIFY(!kv::win::previousCrashDump().isEmpty());
    QVERIFY(kv::win::previousCrashDump() != dump);
}

void TestCrashHandler::pruning_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<int>("removed");
    QTest::newRow("keep 5 of 7") << 5 << 2;
    QTest::newRow("keep 0 removes nothing") << 0 << 0;
    QTest::newRow("keep more than there are") << 9 << 0;
}

void TestCrashHandler::pruning()
{
    QFETCH(int, keep);
    QFETCH(int, removed);
    QDir().mkpath(crashes_);
    // Starting a day back keeps the file times in the past; d0 is the newest dump and d6 the
    // oldest.
    const QDateTime base = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < 7; ++i) { // dump i is i hours old
        const QString stem = crashes_ + QStringLiteral("/Korvane-1.0.0-d%1").arg(i);
        touch(stem + QStringLiteral(".dmp"), base.addSecs(-3600 * i));
        touch(stem + QStringLiteral(".txt"), base.addSecs(-3600 * i));
    }
    // The oldest file of all, but a report without a dump: pruning counts dumps and removes a
    // report only along with its own.
    touch(crashes_ + QStringLiteral("/Korvane-1.0.0-orphan.txt"), base.addDays(-30));
    kv::test::MessageCapture log;

    QVERIFY(kv::win::installCrashHandler({crashes_, keep, QStringLiteral("1.0.0")}));
    QCOMPARE(kv::win::previousCrashDump(), crashes_ + QStringLiteral("/Korvane-1.0.0-d0.dmp"));
    for (int i = 0; i < 7; ++i) {
        // With 2 removed, d0 to d4 stay and d5 and d6 go, each dump together with its report.
        const bool kept = i < 7 - removed;
        const QString stem = crashes_ + QStringLiteral("/Korvane-1.0.0-d%1").arg(i);
        QCOMPARE(QFileInfo::exists(stem + QStringLiteral(".dmp")), kept);
        QCOMPARE(QFileInfo::exists(stem + QStringLiteral(".txt")), kept);
    }
    QVERIFY(QFileInfo::exists(crashes_ + QStringLiteral("/Korvane-1.0.0-orphan.txt")));
    // The message appears only when something was removed, so the rows with 0 also check that it
    // is absent.
    QCOMPARE(log.contains(QStringLiteral("Pruned %1 old crash dump(s) from %2").arg(removed).arg(crashes_)), removed > 0);
}

void TestCrashHandler::installationChecks()
{
    kv::test::MessageCapture log;
    // The folder does not exist yet, and installing reports that without creating it.
    QVERIFY(!kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QVERIFY(log.contains(QStringLiteral("Crash handler not installed: dump dir '%1' is missing").arg(crashes_)));

    // Five names of 200 characters, each with its slash, add 1005 characters. The file system
    // takes such a path, so it is the handler's own limit that refuses it.
    QString deep = data_;
    for (int i = 0; i < 5; ++i)
        deep += QLatin1Char('/') + QString(200, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(deep));
    QVERIFY(!kv::win::installCrashHandler({deep, 5, QStringLiteral("1.0.0")}));
    QVERIFY(log.contains(QStringLiteral("Crash dump path is too long: ")));

    QDir().mkpath(crashes_);
    QVERIFY(kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QVERIFY(log.contains(QStringLiteral("Crash handler installed, dumps in %1 (keep 5)").arg(crashes_)));
    QVERIFY(kv::win::crash::threadsGetAltStacks());
    QVERIFY(!log.contains(QStringLiteral("Threads start without an alternate signal stack")));
    // The second call is refused and leaves the first installation in force, as the uninstall
    // message below shows.
    QVERIFY(!kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QVERIFY(log.contains(QStringLiteral("Crash handler is already installed")));
    kv::win::uninstallCrashHandler();
    QVERIFY(log.contains(QStringLiteral("Crash handler uninstalled")));
    // Uninstalling must leave the handler able to be installed again; cleanup removes this one.
    QVERIFY(kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
}

QString TestCrashHandler::linkCrashFolderToSevenDumps()
{
    const QString elsewhere = data_ + QStringLiteral("/elsewhere");
    QDir().mkpath(elsewhere);
    // Seven dumps are two more than the tests keep, so pruning through the link would show as
    // missing files.
    for (int i = 0; i < 7; ++i)
        touch(elsewhere + QStringLiteral("/Korvane-1.0.0-d%1.dmp").arg(i), QDateTime::currentDateTime().addSecs(-60 * i));
    // A warning and not QVERIFY, whose plain return does not fit a function that returns a value.
    if (!QFile::link(elsewhere, crashes_))
        qWarning("cannot link %s", qPrintable(crashes_));
    return elsewhere;
}

// A link planted at the crash folder: dumps would be written, and old ones
// pruned, in the folder it names. It is replaced by a folder of our own.
void TestCrashHandler::linkedFolderIsReplaced()
{
    const QString elsewhere = linkCrashFolderToSevenDumps();
    // Named like an unfinished marker write, which an installation removes from its own folder.
    // Its survival shows that this cleanup did not go through the link.
    touch(elsewhere + QStringLiteral("/..reported.kvtmp-a1B2c3"), QDateTime::currentDateTime());
    kv::test::MessageCapture log;

    QVERIFY(kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QVERIFY(!QFileInfo(crashes_).isSymLink());
    QVERIFY(QFileInfo(crashes_).isDir());
    // The new folder must not be readable by group or others.
    QVERIFY(!(QFile::permissions(crashes_) & (QFile::ReadGroup | QFile::ReadOther)));
    // Seven dumps and the leftover make 8; the leftover's name starts with a dot, so it is counted
    // only with QDir::Hidden.
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden).size(), 8);
    // The dumps behind the link are not taken for crashes of this program.
    QVERIFY(kv::win::previousCrashDump().isEmpty());
    QVERIFY2(log.contains(QStringLiteral("Crash folder %1 was a link to %2: replaced by a folder of its own").arg(crashes_, elsewhere)),
             qPrintable(log.lines().join('\n')));
}

// A link at the crash folder that cannot be removed: dumps would go, and old
// ones be pruned, through it. The handler is not installed, and says why.
void TestCrashHandler::linkThatStaysIsNotUsed()
{
    const QString elsewhere = linkCrashFolderToSevenDumps();
    kv::test::MessageCapture log;

    // Makes the next removal of a link fail with EPERM, which needs no special folder rights in
    // the test.
    kv::durable_test::failNextLinkRemovals(EPERM);
    QVERIFY(!kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QVERIFY(QFileInfo(crashes_).isSymLink());
    // Still all seven, so nothing was pruned before the installation gave up.
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files).size(), 7);
    QVERIFY2(log.contains(QStringLiteral("Crash handler not installed: crash folder %1 is a link to %2 that cannot be removed: %3")
                              .arg(crashes_, elsewhere, QString::fromLocal8Bit(std::strerror(EPERM)))),
             qPrintable(log.lines().join('\n')));
    QVERIFY(!log.contains(QStringLiteral("replaced by a folder of its own")));
}

// A link planted at the crash folder while the program runs: the crash
// still ends by its signal, and nothing is written where the link leads.
void TestCrashHandler::linkPlantedWhileRunningIsNotFollowed()
{
    const CrashRun run = runFixture(data_, QStringLiteral("linked"));
    // Not being able to use its folder must not change how the process ends.
    QCOMPARE(run.status, 128 + SIGSEGV);
    QVERIFY(QFileInfo(crashes_).isSymLink());
    // Hidden files are listed too, so a marker or temporary file written through the link would be
    // noticed.
    QCOMPARE(QDir(data_ + QStringLiteral("/elsewhere")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A kill while the marker of the last reported dump was written leaves its
// temporary file; the next installation removes it.
void TestCrashHandler::unfinishedMarkerWriteIsRemoved()
{
    QDir().mkpath(crashes_);
    // The marker's name with a temporary suffix, in the handler's own folder this time and not
    // behind a link.
    const QString left = crashes_ + QStringLiteral("/..reported.kvtmp-a1B2c3");
    touch(left, QDateTime::currentDateTime());
    kv::test::MessageCapture log;
    QVERIFY(kv::win::installCrashHandler({crashes_, 5, QStringLiteral("1.0.0")}));
    QVERIFY(!QFileInfo::exists(left));
    QVERIFY(log.contains(QStringLiteral("removed the unfinished write ..reported.kvtmp-a1B2c3")));
}

void TestCrashHandler::versionTag_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("tag");
    QTest::newRow("plain") << "1.0.0" << "1.0.0";
    // The tag becomes part of a file name, where a slash would split the path; blank and slash
    // each turn into an underscore.
    QTest::newRow("blank and slash") << "1.0 beta/2" << "1.0_beta_2";
    // An empty version still needs a visible tag, or the file name would have a gap between two
    // hyphens.
    QTest::newRow("empty") << "" << "unknown";
    // Letters outside ASCII are kept, so two versions that differ only in such letters stay
    // distinct.
    QTest::newRow("letters of other scripts") << "1.0-ä_β" << "1.0-ä_β";
}

void TestCrashHandler::versionTag()
{
    QFETCH(QString, version);
    QFETCH(QString, tag);
    QCOMPARE(kv::win::crashVersionTag(version), tag);
}

void TestCrashHandler::versionInNameAndReport_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("namePrefix");
    QTest::addColumn<QByteArray>("versionLine");
    // The file name carries the cleaned tag, while the report keeps the version as it was given.
    QTest::newRow("blank and slash") << "1.0 beta/2" << "Korvane-1.0_beta_2-" << QByteArray("\r\nversion: 1.0 beta/2\r\n");
    // Only the name falls back to "unknown"; the report shows an empty value.
    QTest::newRow("empty") << "" << "Korvane-unknown-" << QByteArray("\r\nversion: \r\n");
}

void TestCrashHandler::versionInNameAndReport()
{
    QFETCH(QString, version);
    QFETCH(QString, namePrefix);
    QFETCH(QByteArray, versionLine);
    // The log mode is spelled out only because the version comes after it in the parameter list.
    const CrashRun run = runFixture(data_, QStringLiteral("null"), QStringLiteral("open"), version);
    QCOMPARE(run.dumps.size(), 1);
    QCOMPARE(run.reports.size(), 1);
    QVERIFY2(run.dumps.first().fileName().startsWith(namePrefix), qPrintable(run.dumps.first().fileName()));
    QVERIFY(readAll(run.reports.first()).contains(versionLine));
}

QTEST_GUILESS_MAIN(TestCrashHandler)
#include "test_crashhandler.moc"
