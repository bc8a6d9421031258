// scripts/install-deps.sh asks dpkg once for every package and installs only
// what is missing. It runs here against stand-ins for dpkg-query, apt-get and
// node on the PATH, from a copy without third_party (so npm is left out).
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeScript(const QString& path, const QByteArray& body)
{
    kv::test::writeFile(path, "#!/bin/bash\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

} // namespace

class TestInstallDeps : public QObject {
    Q_OBJECT

private slots:
    void installsOnlyWhatIsMissing_data();
    void installsOnlyWhatIsMissing();
};

void TestInstallDeps::installsOnlyWhatIsMissing_data()
{
    // How the stand-in dpkg-query reports a few packages (every other one is
    // installed), whether `node` is on the PATH, and what apt-get is asked for.
    QTest::addColumn<QByteArray>("statusOf");
    QTest::addColumn<bool>("node");
    QTest::addColumn<QString>("installed");
    QTest::newRow("all there") << QByteArray() << true << QString();
    QTest::newRow("one unknown to dpkg") << QByteArray("xdotool=") << true << "xdotool";
    QTest::newRow("removed, config kept") << QByteArray("cmake=deinstall ok config-files") << true << "cmake";
    QTest::newRow("two missing, the last one listed too")
        << QByteArray("git=not-installed ok not-installed xcompmgr=") << true << "git xcompmgr";
    QTest::newRow("nodejs missing but node on the PATH") << QByteArray("nodejs=") << true << QString();
    QTest::newRow("nodejs missing, no node") << QByteArray("nodejs=") << false << "nodejs";
}

void TestInstallDeps::installsOnlyWhatIsMissing()
{
    QFETCH(QByteArray, statusOf);
    QFETCH(bool, node);
    QFETCH(QString, installed);

    QTemporaryDir dir;
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString log = dir.filePath(QStringLiteral("calls.log"));
    QDir().mkpath(bin);
    QDir().mkpath(dir.filePath(QStringLiteral("root/scripts")));
    const QString script = dir.filePath(QStringLiteral("root/scripts/install-deps.sh"));
    QVERIFY(QFile::copy(kv::test::sourceDir() + QStringLiteral("/scripts/install-deps.sh"), script));

    // dpkg-query -W -f=FORMAT PKG...: one line per package it knows.
    writeScript(bin + QStringLiteral("/dpkg-query"),
                "echo \"dpkg-query $#\" >> '" + log.toUtf8() + "'\n"
                "declare -A st=(); for kv in " + statusOf + "; do st[${kv%%=*}]=${kv#*=}; done\n"
                "shift 2; for p in \"$@\"; do\n"
                "  s=${st[$p]-install ok installed}\n"
                "  if [ -n \"$s\" ]; then echo \"$p $s\"; else echo \"dpkg-query: no packages found matching $p\" >&2; fi\n"
                "done\n");
    writeScript(bin + QStringLiteral("/apt-get"), "echo \"apt-get $*\" >> '" + log.toUtf8() + "'\n");
    if (node)
        writeScript(bin + QStringLiteral("/node"), "exit 0\n");
    writeScript(bin + QStringLiteral("/id"), "echo 0\n"); // as root: no sudo
    QVERIFY(QFile::link(QStringLiteral("/usr/bin/dirname"), bin + QStringLiteral("/dirname")));

    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the stand-ins: the machine's own node must not count.
    env.insert(QStringLiteral("PATH"), bin);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/bash"), {script});
    QVERIFY(p.waitForFinished(60000));
    const QByteArray output = p.readAll();
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, output.constData());

    const QStringList calls = QString::fromUtf8(kv::test::readFile(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList queries = calls.filter(QStringLiteral("dpkg-query"));
    QCOMPARE(queries.size(), 1); // one query, not one per package
    QVERIFY(queries.first().split(QLatin1Char(' ')).last().toInt() > 40);
    const QStringList installs = calls.filter(QStringLiteral("apt-get install"));
    if (installed.isEmpty()) {
        QCOMPARE(calls.filter(QStringLiteral("apt-get")), QStringList());
    } else {
        QCOMPARE(installs.size(), 1);
        QVERIFY2(installs.first().endsWith(QStringLiteral("--no-install-recommends ") + installed), qPrintable(installs.first()));
        QVERIFY(output.contains("install-deps: installing " + installed.toUtf8()));
    }
}

QTEST_GUILESS_MAIN(TestInstallDeps)
#include "test_install_deps.moc"
