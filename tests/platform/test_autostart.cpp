// Start at login through the XDG autostart entry, in the test's own
// $XDG_CONFIG_HOME; and the elevated relaunch that start-up may ask for.
#include "platform/Elevation.h"
#include "platform/XdgAutoStart.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

// The expected place is spelled out here rather than asked of XdgAutoStart, so a wrong directory
// or file name there makes the tests fail.
QString entryPath()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/Korvane.desktop");
}

// A missing file reads as empty, which then fails the checks on its text.
QByteArray readEntry()
{
    QFile f(entryPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the directory first, since init() has removed it. The file is flushed and closed when f
// goes out of scope, before the caller asks isEnabled().
void writeEntry(const QByteArray& text)
{
    QDir().mkpath(QFileInfo(entryPath()).absolutePath());
    QFile f(entryPath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

class TestAutoStart : public QObject {
    Q_OBJECT

private slots:
    void init();

    void enableWritesValidEntry_data();
    void enableWritesValidEntry();
    void controlCharacterCannotBeWritten_data();
    void controlCharacterCannotBeWritten();
    void disableRemovesEntry();
    void foreignOrBrokenEntryReadsOff_data();
    void foreignOrBrokenEntryReadsOff();
    void directoryInPlaceOfEntry();
    void emptyNameDoesNothing();
    void configHomeDefaultsToDotConfig();
    void execQuotingRoundTrip_data();
    void execQuotingRoundTrip();
    void elevatedRelaunchIsDeclined();
};

// Qt Test calls this before every test function and every data row, so no row sees an entry left
// by an earlier one. emptyNameDoesNothing() also relies on the directory being gone.
void TestAutoStart::init()
{
    QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart")).removeRecursively();
}

void TestAutoStart::enableWritesValidEntry_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("execLine"); // as it stands in the file
    QTest::newRow("plain") << "/opt/korvane/korvane" << QByteArray("Exec=/opt/korvane/korvane");
    QTest::newRow("space") << "/tmp/a b/korvane" << QByteArray(R"(Exec="/tmp/a b/korvane")");
    // Two layers of escaping meet here. Inside the quotes "$" becomes "\$" and a backslash becomes
    // two; the desktop entry's string rules then double each backslash, giving "\\$" and four
    // backslashes. A percent sign is doubled because a single one starts a field code.
    QTest::newRow("dollar percent backslash") << "/tmp/a b/$x%y\\z/korvane" << QByteArray(R"(Exec="/tmp/a b/\\$x%%y\\\\z/korvane")");
    // The single quote needs no backslash inside double quotes, unlike the double quote and the
    // backtick.
    QTest::newRow("quotes and backtick") << "/tmp/q\"uo`te/it's/korvane" << QByteArray(R"(Exec="/tmp/q\\"uo\\`te/it's/korvane")");
    QTest::newRow("non-ascii") << "/home/jörg/Программы/korvane" << QByteArray("Exec=/home/jörg/Программы/korvane");
    // Characters a reader may take for blanks at the ends of the value.
    QTest::newRow("ends in a no-break space") << "/opt/korvane/korvane\u00a0" << QByteArray("Exec=\"/opt/korvane/korvane\xc2\xa0\"");
    // The literal is split before "b" because a hex escape takes in all hex digits that follow,
    // and "b" is one.
    QTest::newRow("no-break space inside") << "/opt/a\u00a0b/korvane" << QByteArray("Exec=\"/opt/a\xc2\xa0" "b/korvane\"");
    QTest::newRow("ends in an ideographic space") << "/opt/k\u3000" << QByteArray("Exec=\"/opt/k\xe3\x80\x80\"");
    // The expected text is a raw string: the file holds a backslash and an "r", not a real
    // carriage return, which could pass for part of the line's end.
    QTest::newRow("ends in a carriage return") << "/opt/k\r" << QByteArray(R"(Exec="/opt/k\r")");
}

void TestAutoStart::enableWritesValidEntry()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, execLine);
    auto autoStart = kv::makeAutoStart(QStringLiteral("Korvane"), program);
    QVERIFY(!autoStart->isEnabled());
    QVERIFY(autoStart->setEnabled(true));
    QVERIFY(autoStart->isEnabled());

    const QByteArray entry = readEntry();
    QVERIFY(entry.startsWith("[Desktop Entry]\nType=Application\nName=Korvane\n"));
    // Comparing whole lines catches anything extra before or after the expected value, which a
    // search in the text would miss.
    QVERIFY2(entry.split('\n').contains(execLine), entry.constData());
    QVERIFY(entry.contains("\nX-GNOME-Autostart-enabled=true\n"));

    // A second opinion from outside the program on the file's syntax. A machine without the tool
    // fails the test rather than skipping it.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    QVERIFY2(!validator.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing");
    QProcess validate;
    validate.start(validator, {entryPath()});
    QVERIFY(validate.waitForFinished(10000));
    QVERIFY2(validate.exitCode() == 0, validate.readAll().constData());

    // Another copy of the program does not count as this one starting at login.
    QVERIFY(!kv::makeAutoStart(QStringLiteral("Korvane"), program + QStringLiteral(".old"))->isEnabled());
}

// Unlike the carriage return above, these characters have no escape in a desktop entry's string
// values.
void TestAutoStart::controlCharacterCannotBeWritten_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("ends in a vertical tab") << "/opt/k/korvane\v";
    QTest::newRow("form feed inside") << "/opt/k\f/korvane";
    QTest::newRow("escape character") << "/opt/\x1b[0m/korvane";
}

// An entry's values cannot hold control characters: rather than a file
// that does not start the program, the switch stays off and says why.
void TestAutoStart::controlCharacterCannotBeWritten()
{
    QFETCH(QString, program);
    kv::test::MessageCapture log;
    auto autoStart = kv::makeAutoStart(QStringLiteral("Korvane"), program);
    QVERIFY(!autoStart->setEnabled(true));
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(!autoStart->isEnabled());
    QVERIFY2(log.contains(QStringLiteral("autostart set failed: the program's path holds a control character, which a desktop entry cannot hold")),
             qPrintable(log.lines().join('\n')));
}

// Off means that the file is gone, not that it stays with Hidden=true.
void TestAutoStart::disableRemovesEntry()
{
    auto autoStart = kv::makeAutoStart(QStringLiteral("Korvane"), QStringLiteral("/opt/korvane/korvane"));
    QVERIFY(autoStart->setEnabled(true));
    QVERIFY(autoStart->setEnabled(false));
    QVERIFY(!QFile::exists(entryPath()));
    QVERIFY(!autoStart->isEnabled());
    QVERIFY(autoStart->setEnabled(false)); // nothing to remove is fine
}

// The tested program is /opt/k/korvane. The entry counts as on only if it is an application whose
// Exec in the main group names exactly that program, and neither Hidden nor the GNOME key switches
// it off.
void TestAutoStart::foreignOrBrokenEntryReadsOff_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("enabled");
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Korvane\n";
    QTest::newRow("ours") << head + "Exec=/opt/k/korvane\n" << true;
    QTest::newRow("empty Exec") << head + "Exec=\n" << false;
    QTest::newRow("hidden") << head + "Exec=/opt/k/korvane\nHidden=true\n" << false;
    QTest::newRow("not hidden") << head + "Exec=/opt/k/korvane\nHidden=false\n" << true;
    QTest::newRow("switched off by GNOME") << head + "Exec=/opt/k/korvane\nX-GNOME-Autostart-enabled=false\n" << false;
    QTest::newRow("a link") << QByteArray("[Desktop Entry]\nType=Link\nExec=/opt/k/korvane\n") << false;
    QTest::newRow("other program") << head + "Exec=/usr/bin/true\n" << false;
    QTest::newRow("unclosed quote") << head + "Exec=\"/opt/k/korvane\n" << false;
    // Plain arguments after the program are accepted, as the next row shows, but a field code such
    // as %u is not.
    QTest::newRow("field code") << head + "Exec=/opt/k/korvane %u\n" << false;
    QTest::newRow("with arguments") << head + "Exec=/opt/k/korvane --minimized\n" << true;
    QTest::newRow("key in another group") << QByteArray("[Desktop Entry]\nType=Application\n[Extra]\nExec=/opt/k/korvane\n") << false;
    // Only spaces and tabs around "=" are not part of the value.
    QTest::newRow("spaces around =") << head + "Exec \t= \t/opt/k/korvane \t\n" << true;
    QTest::newRow("CRLF lines") << QByteArray("[Desktop Entry]\r\nType=Application\r\nExec=/opt/k/korvane\r\n") << true;
    // The no-break space is part of the value, so the path differs from the program's; trimming
    // every kind of blank would wrongly turn this row on.
    QTest::newRow("program followed by a no-break space") << head + "Exec=/opt/k/korvane\xc2\xa0\n" << false;
    QTest::newRow("program followed by a vertical tab") << head + "Exec=/opt/k/korvane\v\n" << false;
}

void TestAutoStart::foreignOrBrokenEntryReadsOff()
{
    QFETCH(QByteArray, entry);
    QFETCH(bool, enabled);
    writeEntry(entry);
    QCOMPARE(kv::makeAutoStart(QStringLiteral("Korvane"), QStringLiteral("/opt/k/korvane"))->isEnabled(), enabled);
}

// With a directory at the entry's own path, the file can be neither written nor removed. Both
// directions have to return false and log their own message, and the state still reads as off.
void TestAutoStart::directoryInPlaceOfEntry()
{
    QVERIFY(QDir().mkpath(entryPath()));
    kv::test::MessageCapture log;
    auto autoStart = kv::makeAutoStart(QStringLiteral("Korvane"), QStringLiteral("/opt/k/korvane"));
    QVERIFY(!autoStart->setEnabled(true));
    QVERIFY(log.contains(QStringLiteral("autostart set failed: ")));
    QVERIFY(!autoStart->isEnabled());
    QVERIFY(!autoStart->setEnabled(false));
    QVERIFY(log.contains(QStringLiteral("autostart clear failed: ")));
}

// Without a name there is no file to write: the call is refused before the directory is created,
// and without a log message.
void TestAutoStart::emptyNameDoesNothing()
{
    kv::test::MessageCapture log;
    auto autoStart = kv::makeAutoStart(QString(), QStringLiteral("/opt/k/korvane"));
    QVERIFY(!autoStart->setEnabled(true));
    QVERIFY(!autoStart->isEnabled());
    QVERIFY(!QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart")).exists());
    QCOMPARE(log.lines(), QStringList());
}

void TestAutoStart::configHomeDefaultsToDotConfig()
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString path = kv::win::XdgAutoStart(QStringLiteral("Korvane"), QStringLiteral("/k")).entryPath();
    // Restored before the comparison, because a failing QCOMPARE returns at once and the tests
    // after it would then work in the real home directory.
    qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(path, QDir::homePath() + QStringLiteral("/.config/autostart/Korvane.desktop"));
}

void TestAutoStart::execQuotingRoundTrip_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::newRow("plain") << QStringList{"/usr/bin/korvane", "snip"};
    QTest::newRow("reserved characters") << QStringList{"/a b", "x\ty", "<>~|&;*?#()", "'", "\"", "`", "$HOME", "\\", "100%"};
    // An empty argument has to be written as something, or it would vanish between the blanks and
    // the list would come back shorter.
    QTest::newRow("empty argument") << QStringList{"/k", ""};
    // These control characters survive the round trip, so refusing them is the task of
    // setEnabled() and not of execLine(). The parser must not trim them from the ends.
    QTest::newRow("blanks of other kinds at the ends") << QStringList{"\v/k\u00a0", "\u00a0x\u2028", "\f"};
}

void TestAutoStart::execQuotingRoundTrip()
{
    QFETCH(QStringList, argv);
    QCOMPARE(kv::win::XdgAutoStart::parseExecLine(kv::win::XdgAutoStart::execLine(argv)), argv);
}

// The relaunch has to report false, so that the caller carries on in the present process, and log
// exactly one line. The user id is read at run time, so the test holds for root as well.
void TestAutoStart::elevatedRelaunchIsDeclined()
{
    kv::test::MessageCapture log;
    QVERIFY(!kv::win::relaunchElevated({QStringLiteral("snip")}));
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.contains(QStringLiteral("[I] [platform] elevation is not supported on X11, running as ")),
             qPrintable(log.lines().join('\n')));
    QVERIFY(log.contains(QStringLiteral("(uid %1)").arg(::geteuid())));
}

// Starts a QCoreApplication only, so these tests need no display.
QTEST_GUILESS_MAIN(TestAutoStart)
#include "test_autostart.moc"
