// The built program with "as_admin" set, started by a normal user (the
// test drops root for it): X11 has no elevation to ask for, and the log
// says so in one line instead of reporting a failed elevation too.
#include "KorvaneProcess.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace kv::test;

class ElevationEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void asAdminIsOneLineForANormalUser()
    {
        // In /tmp itself: the test's own temporary folder is root's alone.
        QTemporaryDir data(QStringLiteral("/tmp/kv-as-admin-XXXXXX"));
        QVERIFY(QFile::setPermissions(data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        {
            QSettings config(data.filePath(QStringLiteral("config.ini")), QSettings::IniFormat);
            config.setValue(QStringLiteral("as_admin"), true);
        }
        QVERIFY(QFile::setPermissions(data.filePath(QStringLiteral("config.ini")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
        QStringList command{korvaneProgram(), QStringLiteral("--config"), data.path()};
        if (::geteuid() == 0) // as nobody: root counts as elevated already
            command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                  QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
                    + command;
        QProcess korvane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), data.path());
        env.insert(QStringLiteral("TMPDIR"), data.path()); // its instance socket
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        korvane.setProcessEnvironment(env);
        korvane.setProcessChannelMode(QProcess::ForwardedChannels);
        korvane.start(command.takeFirst(), command);
        QVERIFY(korvane.waitForStarted());

        const QString logFile = data.filePath(QStringLiteral("kvlog.txt"));
        QString log;
        QTRY_VERIFY_WITH_TIMEOUT((log = QString::fromUtf8(readFile(logFile))).contains(QStringLiteral("Parsing command arguments")),
                                 kProgramWaitMs);
        korvane.terminate();
        QVERIFY(korvane.waitForFinished(kProgramWaitMs));
        QVERIFY2(log.contains(QStringLiteral("[I] [platform] elevation is not supported on X11, running as ")),
                 qPrintable(log));
        QCOMPARE(log.count(QStringLiteral("elevat"), Qt::CaseInsensitive), 1);
    }
};

QTEST_GUILESS_MAIN(ElevationEndToEnd)
#include "test_elevation_e2e.moc"
