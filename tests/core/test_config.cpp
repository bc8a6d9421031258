#include "core/Config.h"
#include "core/DurableFile.h"
#include "core/Log.h"

#include "TestSupport.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <sys/resource.h>

using kv::Config;

namespace {

// The raw text of "Group/key" in the file as it is on disk now. (A second
// QSettings in this process would answer from the shared in-memory copy.)
QVariant onDisk(const QString& path, const QString& key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList parts = key.split(QLatin1Char('/'));
    const QString group = parts.size() == 2 ? parts.at(0) : QStringLiteral("General");
    const QString name = parts.last();
    QString section;
    for (const QString& raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            section = line.mid(1, line.size() - 2);
        else if (section == group && line.startsWith(name + QLatin1Char('=')))
            return line.mid(name.size() + 1);
    }
    return {};
}

void writeRaw(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

// While alive, no file of this process may grow past maxBytes: a write
// beyond fails with EFBIG as on a full disk (SIGXFSZ, which would end the
// process, is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t maxBytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = maxBytes;
        active_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool active() const { return active_; }

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = nullptr;
    bool active_ = false;
};

} // namespace

class ConfigTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() { QVERIFY(dir_.isValid()); path_ = dir_.filePath(QStringLiteral("config-%1.ini").arg(++n_)); }

    void defaultsTable_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("def");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("table default") << "Output/format" << QVariant() << QVariant(QStringLiteral("png"));
        QTest::newRow("caller default wins, even empty") << "Output/format" << QVariant(QString()) << QVariant(QString());
        QTest::newRow("empty string default is a valid string")
            << "Hotkey/ocr" << QVariant() << QVariant(QStringLiteral(""));
        QTest::newRow("hotkey text") << "Hotkey/snip" << QVariant() << QVariant(QStringLiteral("16777264, 0"));
        QTest::newRow("bool") << "Hotkey/win_click_snip" << QVariant() << QVariant(true);
        QTest::newRow("double") << "Paste/zoom_step" << QVariant() << QVariant(1.1);
        QTest::newRow("int") << "Snip/scroll_max_height" << QVariant() << QVariant(20000);
        QTest::newRow("unknown key") << "No/such_key" << QVariant() << QVariant();
    }
    void defaultsTable()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, def);
        QFETCH(QVariant, expected);
        Config c(path_);
        const QVariant v = c.value(key.toLatin1().constData(), def);
        QCOMPARE(v.isValid(), expected.isValid());
        QCOMPARE(v, expected);
        if (expected.isValid())
            QCOMPARE(v.typeId(), expected.typeId());
    }

    void tableHasEveryKey()
    {
        QCOMPARE(Config::defaultKeys().size(), 55);
        QVERIFY(Config::defaultValue("Output/save_dir").toString().endsWith(QLatin1String("/Korvane")));
    }

    void typedReadsConvertStoredText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<int>("asInt");
        QTest::newRow("true") << "true" << true << 0;
        QTest::newRow("false") << "false" << false << 0;
        QTest::newRow("zero") << "0" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("one") << "1" << true << 1;
        QTest::newRow("true in capitals") << "TRUE" << true << 0;
        QTest::newRow("other number") << "42" << false << 42;
        QTest::newRow("other text") << "abc" << false << 0;
        QTest::newRow("fraction for an int") << "1.5" << false << 0;
    }
    void typedReadsConvertStoredText()
    {
        QFETCH(QString, stored);
        QFETCH(bool, asBool);
        QFETCH(int, asInt);
        writeRaw(path_, "[Snip]\nx=" + stored.toUtf8() + "\n");
        Config c(path_);
        QCOMPARE(c.get<bool>("Snip/x", !asBool), asBool);
        QCOMPARE(c.get<int>("Snip/x", -1), asInt);
    }

    // Nothing stored: the caller's default wins over the table's; the
    // table's serves a caller that gives none.
    void callersDefaultWinsOverTheTable_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVariant>("callers");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("int") << QByteArray("History/max_entries") << QVariant(7) << QVariant(7);
        QTest::newRow("text") << QByteArray("theme") << QVariant(QStringLiteral("light")) << QVariant(QStringLiteral("light"));
        QTest::newRow("bool") << QByteArray("Snip/show_magnifier") << QVariant(false) << QVariant(false);
        QTest::newRow("no caller's default") << QByteArray("History/max_entries") << QVariant() << QVariant(100);
    }
    void callersDefaultWinsOverTheTable()
    {
        QFETCH(QByteArray, key);
        QFETCH(QVariant, callers);
        QFETCH(QVariant, expected);
        Config c(path_);
        switch (expected.typeId()) {
        case QMetaType::Int:
            QCOMPARE(callers.isValid() ? c.get<int>(key.constData(), callers.toInt()) : c.get<int>(key.constData()), expected.toInt());
            break;
        case QMetaType::Bool:
            QCOMPARE(c.get<bool>(key.constData(), callers.toBool()), expected.toBool());
            break;
        default:
            QCOMPARE(c.get<QString>(key.constData(), callers.toString()), expected.toString());
        }
    }

    // A key or section written in another case is the same setting; when
    // the program writes it, its own spelling takes the user's place.
    void keysMatchInAnyCase_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("written"); // what the program writes then
        QTest::newRow("capitals in a key") << QByteArray("[Snip]\nBorder_Color=#00FF00\n") << "Snip/border_color"
                                           << "#00FF00" << "#0000FF";
        QTest::newRow("a key all in capitals") << QByteArray("[Snip]\nSHOW_MAGNIFIER=false\n")
                                               << "Snip/show_magnifier" << "false" << "true";
        QTest::newRow("a word setting") << QByteArray("[Translate]\nPROVIDER=deepl\n") << "Translate/provider"
                                        << "deepl" << "azure";
        QTest::newRow("blanks around a hotkey") << QByteArray("[Hotkey]\nSnip = 16777265, 0\n") << "Hotkey/snip"
                                                << "16777265, 0" << "16777266, 0";
        QTest::newRow("the section in another case") << QByteArray("[hotkey]\nsnip=16777265, 0\n") << "Hotkey/snip"
                                                     << "16777265, 0" << "16777266, 0";
        QTest::newRow("general in lower case") << QByteArray("[general]\nTheme=light\n") << "theme" << "light"
                                               << "system";
        QTest::newRow("a key of General") << QByteArray("[General]\nTHEME=light\n") << "theme" << "light" << "system";
    }
    void keysMatchInAnyCase()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        QFETCH(QString, written);
        writeRaw(path_, text);
        const QByteArray k = key.toLatin1();
        {
            kv::test::MessageCapture capture;
            Config c(path_);
            QTEST(c.value(k.constData()).toString(), "expected");
            QVERIFY2(!capture.contains(QStringLiteral("[W]")), qPrintable(capture.lines().join(QLatin1Char('\n'))));
            c.setValue(k.constData(), written);
            QCOMPARE(c.value(k.constData()).toString(), written);
        }
        // One line for the setting, in the program's spelling.
        const QString name = key.section(QLatin1Char('/'), -1);
        const QStringList lines = QString::fromUtf8(kv::test::readFile(path_)).split(QLatin1Char('\n'));
        const QStringList same = lines.filter(QRegularExpression(QStringLiteral("^\\s*%1\\s*=").arg(name),
                                                                 QRegularExpression::CaseInsensitiveOption));
        QCOMPARE(same.size(), 1);
        QVERIFY2(same.first().startsWith(name + QLatin1Char('=')), qPrintable(same.first()));
        QVERIFY(onDisk(path_, key).isValid());
        Config again(path_);
        QCOMPARE(again.value(k.constData()).toString(), written);
    }

    // A key that names no setting is told with the one it most likely
    // meant; a setting written twice in different cases is read once.
    void strayKeysAreTold_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("misspelt") << QByteArray("[Snip]\nborder_colour=#00FF00\n")
                                  << "Snip/border_colour in <file> names no setting (the nearest is Snip/border_color)"
                                  << "Snip/border_color" << "#1E90FF";
        QTest::newRow("misspelt in capitals") << QByteArray("[Translate]\nPROVIDR=deepl\n")
                                              << "Translate/PROVIDR in <file> names no setting (the nearest is "
                                                 "Translate/provider)"
                                              << "Translate/provider" << "google";
        QTest::newRow("in the wrong section") << QByteArray("[Paste]\nshow_magnifier=false\n")
                                              << "Paste/show_magnifier in <file> names no setting (the nearest is "
                                                 "Snip/show_magnifier)"
                                              << "Snip/show_magnifier" << "true";
        QTest::newRow("twice, the program's spelling wins")
            << QByteArray("[Snip]\nBorder_Color=#00FF00\nborder_color=#FFFF00\n")
            << "Snip/Border_Color in <file> repeats Snip/border_color in another case: ignored" << "Snip/border_color"
            << "#FFFF00";
        // Quoted cut, and looked up by its start: whole, it would fill the
        // log and hold up the start.
        QTest::newRow("a key of 200,000 letters")
            << QByteArray("[Snip]\n" + QByteArray(200000, 'x') + "=1\n")
            << "... (200005 characters) in <file> names no setting" << "Snip/border_color" << "#1E90FF";
    }
    void strayKeysAreTold()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, warning);
        QFETCH(QString, key);
        writeRaw(path_, text);
        kv::test::MessageCapture capture;
        Config c(path_);
        const QStringList told = capture.lines().filter(QStringLiteral("[W] [app]"));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(warning.replace(QLatin1String("<file>"), path_)), qPrintable(told.first().left(400)));
        QVERIFY(told.first().size() < 1000);
        QTEST(c.value(key.toLatin1().constData()).toString(), "expected");
    }

    void boolReadBackFromTheFile()
    {
        writeRaw(path_, "[General]\nsound_enabled=true\n");
        Config c(path_);
        // Read as the bool it is, as every kind reads as the value used.
        QCOMPARE(c.value("sound_enabled").typeId(), QMetaType::Bool);
        QCOMPARE(c.get<bool>("sound_enabled", false), true);
        // true over the stored text "true" is a change: the types differ.
        QSignalSpy spy(&c, &Config::changed);
        c.setValue("sound_enabled", true);
        QCOMPARE(spy.count(), 1);
    }

    void unchangedWriteIsSilent()
    {
        Config c(path_);
        c.setValue("theme", QStringLiteral("light"));
        QSignalSpy spy(&c, &Config::changed);
        c.setValue("theme", QStringLiteral("light"));
        QCOMPARE(spy.count(), 0);
        c.setValue("theme", QStringLiteral("dark"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("theme"));
        QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("dark"));
    }

    void burstIsSyncedTwice()
    {
        Config c(path_);
        QSignalSpy spy(&c, &Config::changed);
        c.setValue("Annotation/width", 1);
        QCOMPARE(onDisk(path_, QStringLiteral("Annotation/width")).toInt(), 1); // first write at once
        // The settings object's own sync requests are delivered, but no timer
        // runs, so a slow machine cannot close the window in between.
        c.setValue("Annotation/width", 2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        c.setValue("Annotation/width", 3);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCOMPARE(spy.count(), 3);
        QCOMPARE(onDisk(path_, QStringLiteral("Annotation/width")).toInt(), 1); // the rest waits for the window
        // Only a hang fails here: a loaded machine runs the window's timer late.
        QTRY_COMPARE_WITH_TIMEOUT(onDisk(path_, QStringLiteral("Annotation/width")).toInt(), 3, 60000);
        // After the window, a single write reaches the disk at once again.
        QTest::qWait(250);
        c.setValue("Annotation/width", 4);
        QCOMPARE(onDisk(path_, QStringLiteral("Annotation/width")).toInt(), 4);
    }

    void destroyingInsideTheWindowKeepsEveryWrite()
    {
        {
            Config c(path_);
            c.setValue("Annotation/color", QStringLiteral("#00FF00"));
            c.setValue("Annotation/width", 7);
            c.setValue("language", QStringLiteral("de"));
        }
        QCOMPARE(onDisk(path_, QStringLiteral("Annotation/color")).toString(), QStringLiteral("#00FF00"));
        QCOMPARE(onDisk(path_, QStringLiteral("Annotation/width")).toInt(), 7);
        QCOMPARE(onDisk(path_, QStringLiteral("language")).toString(), QStringLiteral("de"));
    }

    void iniLayout()
    {
        {
            Config c(path_);
            c.setValue("Snip/show_magnifier", false);
            c.setValue("theme", QStringLiteral("light"));
        }
        QFile f(path_);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains(QLatin1String("[Snip]\nshow_magnifier=false")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("[General]\ntheme=light")), qPrintable(text));
    }

    void failedSyncIsLoggedOnce()
    {
        // A parent that is a file cannot become a folder, even for root.
        QFile blocker(dir_.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        kv::test::MessageCapture capture;
        Config c(blocker.fileName() + QStringLiteral("/config.ini"));
        c.setValue("theme", QStringLiteral("light"));
        QTest::qWait(250);
        c.setValue("theme", QStringLiteral("dark"));
        const QStringList warnings = capture.lines().filter(QStringLiteral("cannot write settings"));
        QCOMPARE(warnings.size(), 1);
        QVERIFY(warnings.first().contains(QLatin1String("[W] [app]")));
        QCOMPARE(c.get<QString>("theme"), QStringLiteral("dark")); // still readable in memory
    }

    // QSettings keeps the first error it met: a line it cannot read made
    // every later successful write look failed.
    void unreadableLinesAreNoWriteFailure_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("'#' comment") << QByteArray("# my settings\n[General]\ntheme=dark\n");
        QTest::newRow("line without '='") << QByteArray("[General]\ntheme=dark\nstray words\n");
        QTest::newRow("';' comment") << QByteArray("; my settings\n[General]\ntheme=dark\n");
    }

    void unreadableLinesAreNoWriteFailure()
    {
        QFETCH(QByteArray, text);
        writeRaw(path_, text);
        kv::test::MessageCapture capture;
        {
            Config c(path_);
            QCOMPARE(c.get<QString>("theme"), QStringLiteral("dark"));
            c.setValue("Hotkey/snip", QStringLiteral("F1"));
            c.setValue("Hotkey/paste", QStringLiteral("F3")); // inside the save window: written at the end
        }
        QCOMPARE(onDisk(path_, QStringLiteral("Hotkey/snip")).toString(), QStringLiteral("F1"));
        QCOMPARE(onDisk(path_, QStringLiteral("Hotkey/paste")).toString(), QStringLiteral("F3"));
        QCOMPARE(onDisk(path_, QStringLiteral("theme")).toString(), QStringLiteral("dark"));
        QVERIFY2(capture.lines().filter(QStringLiteral("cannot write settings")).isEmpty(),
                 qPrintable(capture.lines().join('\n')));
        const bool unreadable = !text.startsWith(';');
        QCOMPARE(capture.lines().filter(QStringLiteral("lines that are not settings")).size(), unreadable ? 1 : 0);
    }

    // Whatever the file held before, a write that fails is reported once
    // and one that succeeds never; a value that failed is written at the end.
    void failedWriteIsToldFromAWrittenOne_data()
    {
        QTest::addColumn<QByteArray>("text"); // empty: no file yet
        QTest::addColumn<bool>("diskFull");
        const QList<QPair<const char*, QByteArray>> files = {
            {"no file", QByteArray()},
            {"settings only", QByteArray("[General]\ntheme=dark\n")},
            {"'#' comment", QByteArray("# my settings\n[General]\ntheme=dark\n")},
            {"line without '='", QByteArray("[General]\ntheme=dark\nstray words\n")},
        };
        for (const auto& [name, text] : files) {
            QTest::addRow("%s, written", name) << text << false;
            QTest::addRow("%s, disk full", name) << text << true;
        }
    }
    void failedWriteIsToldFromAWrittenOne()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, diskFull);
        if (!text.isEmpty())
            writeRaw(path_, text);
        const QString big(4096, QLatin1Char('x')); // outgrows the limit, the lock file does not
        kv::test::MessageCapture capture;
        {
            Config c(path_);
            QSignalSpy told(&c, &Config::writeFailed);
            {
                FileSizeLimit limit(diskFull ? 1024 : RLIM_INFINITY);
                QVERIFY(limit.active());
                c.setValue("Output/save_dir", big);
            }
            QCOMPARE(capture.lines().filter(QStringLiteral("cannot write settings")).size(), diskFull ? 1 : 0);
            QCOMPARE(told.size(), diskFull ? 1 : 0); // the user is told, once
            if (diskFull)
                QCOMPARE(told.first().at(0).toString(), QFileInfo(path_).absolutePath());
            QCOMPARE(onDisk(path_, QStringLiteral("Output/save_dir")).toString() == big, !diskFull);
            if (diskFull && !text.isEmpty())
                QCOMPARE(kv::test::readFile(path_), text); // the old file, whole
            // Space is back: the next write also carries the value that failed
            // (at once, or when the pause after the last write is over).
            c.setValue("theme", QStringLiteral("light"));
            QTRY_COMPARE(onDisk(path_, QStringLiteral("Output/save_dir")).toString(), big);
            QCOMPARE(told.size(), diskFull ? 1 : 0); // a write that succeeds tells nothing
        }
        QCOMPARE(onDisk(path_, QStringLiteral("Output/save_dir")).toString(), big);
        QCOMPARE(onDisk(path_, QStringLiteral("theme")).toString(), QStringLiteral("light"));
        QCOMPARE(capture.lines().filter(QStringLiteral("cannot write settings")).size(), diskFull ? 1 : 0);
    }

    // A kill while a write was failing can leave the file cut short; the
    // next start finds the mark of the unfinished write and takes the last
    // good copy. Without the mark a file is taken as it is: it may have been
    // edited by hand, where a missing last line break is no fault.
    void fileCutShortByAKillIsRestored_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("restored");
        QTest::newRow("empty") << QByteArray() << true << true;
        QTest::newRow("last line cut") << QByteArray("[General]\ntheme=li") << true << true;
        QTest::newRow("NUL bytes") << QByteArray("[General]\ntheme=light\n") + QByteArray(3, '\0') + "\n" << true << true;
        QTest::newRow("whole, with the mark") << QByteArray("[General]\ntheme=light\n") << true << false;
        QTest::newRow("no last line break, no mark") << QByteArray("[General]\ntheme=light") << false << false;
    }
    void fileCutShortByAKillIsRestored()
    {
        QFETCH(QByteArray, left);
        QFETCH(bool, marked);
        QFETCH(bool, restored);
        {
            Config c(path_);
            c.setValue("theme", QStringLiteral("dark"));
            c.setValue("Paste/max_groups", 7);
        }
        // What a failed write leaves: a new file in place, the old one aside.
        const QString aside = path_ + QStringLiteral(".new");
        writeRaw(aside, left);
        QVERIFY(std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path_).constData()) == 0);
        if (marked)
            writeRaw(path_ + QStringLiteral(".writing"), QByteArray());
        kv::test::MessageCapture capture;
        Config c(path_);
        QCOMPARE(c.get<QString>("theme"), restored ? QStringLiteral("dark") : QStringLiteral("light"));
        QCOMPARE(c.get<int>("Paste/max_groups"), restored ? 7 : 5);
        QCOMPARE(capture.lines().filter(QStringLiteral("restored the last good copy")).size(), restored ? 1 : 0);
        QVERIFY(!QFile::exists(path_ + QStringLiteral(".writing")));
    }

    // A kill during a write of the settings' side files (the mark, the last
    // good copy) leaves their temporary files: the next start removes them,
    // and no other file's.
    void unfinishedWritesAreRemovedAtStart()
    {
        const QString name = QFileInfo(path_).fileName();
        const QStringList left = {QStringLiteral(".%1.writing.kvtmp-a1B2c3").arg(name),
                                  QStringLiteral(".%1.bak.kvtmp-d4E5f6").arg(name)};
        for (const QString& file : left)
            writeRaw(dir_.filePath(file), "cut short");
        const QString other = dir_.filePath(QStringLiteral(".kvlog.txt.kvtmp-g7H8i9"));
        writeRaw(other, "not the settings'");
        kv::test::MessageCapture capture;
        Config c(path_);
        for (const QString& file : left) {
            QVERIFY2(!QFileInfo::exists(dir_.filePath(file)), qPrintable(file));
            QVERIFY(capture.contains(QStringLiteral("removed the unfinished write ") + file));
        }
        QVERIFY(QFileInfo::exists(other));
    }

    // A link at config.ini is not followed: the file it names keeps its
    // bytes and mode, no copy of it is made beside it, and the settings go
    // to a file of their own, which is told in the log.
    void linkedFileIsReplaced()
    {
        const QString target = dir_.filePath(QStringLiteral("kept/config.ini"));
        kv::test::writeFile(target, "[General]\ntheme=light\n");
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link(target, path_));
        kv::test::MessageCapture capture;
        {
            Config c(path_);
            QCOMPARE(c.get<QString>("theme"), QStringLiteral("dark"));
            c.setValue("Paste/max_groups", 7);
        }
        QVERIFY(!QFileInfo(path_).isSymLink());
        QCOMPARE(onDisk(path_, QStringLiteral("Paste/max_groups")).toInt(), 7);
        QCOMPARE(kv::test::readFile(target), QByteArray("[General]\ntheme=light\n"));
        QCOMPARE(QFile::permissions(target) & QFile::ReadGroup, QFile::ReadGroup);
        QVERIFY(!QFileInfo::exists(target + QStringLiteral(".bak")));
        QVERIFY2(capture.contains(QStringLiteral("%1 was a link to %2: replaced by a file of its own").arg(path_, target)),
                 qPrintable(capture.lines().join('\n')));
    }

    // A link at config.ini that cannot be removed (a folder that does not let
    // it go) is never written through, nor its file backed up or restored:
    // the file it names keeps its bytes, and the failure is told once. The
    // values set meanwhile are kept, and reach a file of its own once the
    // link goes.
    void linkThatStaysIsNotWrittenThrough_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::addColumn<bool>("goesLater");
        QTest::newRow("there at start, stays") << true << false;
        QTest::newRow("planted while the program runs, stays") << false << false;
        QTest::newRow("there at start, goes later") << true << true;
    }
    void linkThatStaysIsNotWrittenThrough()
    {
        QFETCH(bool, atStart);
        QFETCH(bool, goesLater);
        const QString target = dir_.filePath(QStringLiteral("kept-%1/config.ini").arg(n_));
        const QByteArray theirs = "[General]\ntheme=light\n";
        kv::test::writeFile(target, theirs);
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFileDevice::Permissions mode = QFile::permissions(target);
        const QString stays = QStringLiteral("%1 is a link to %2 that cannot be removed (%3)")
                                  .arg(path_, target, QString::fromLocal8Bit(std::strerror(EPERM)));
        kv::test::MessageCapture capture;
        {
            if (atStart)
                QVERIFY(QFile::link(target, path_));
            kv::durable_test::failNextLinkRemovals(EPERM, 1000);
            Config c(path_);
            QSignalSpy failed(&c, &Config::writeFailed);
            if (!atStart) {
                c.setValue("theme", QStringLiteral("dark"));
                QFile::remove(path_);
                QVERIFY(QFile::link(target, path_));
            }
            c.setValue("Paste/max_groups", 7);
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
            QCOMPARE(failed.at(0).at(1).toString(), stays);
            QVERIFY2(capture.contains(QStringLiteral("cannot write settings to %1: %2").arg(path_, stays)),
                     qPrintable(capture.lines().join('\n')));
            QCOMPARE(c.get<int>("Paste/max_groups"), 7);
            if (goesLater) {
                kv::durable_test::failNextLinkRemovals(0, 0);
                c.setValue("History/max_entries", 50);
            }
        }
        kv::durable_test::failNextLinkRemovals(0, 0);
        QCOMPARE(kv::test::readFile(target), theirs);
        QCOMPARE(QFile::permissions(target), mode);
        for (const char* side : {".bak", ".bak.new", ".writing"})
            QVERIFY2(!QFileInfo::exists(target + QLatin1String(side)), side);
        QCOMPARE(QFileInfo(path_).isSymLink(), !goesLater);
        QCOMPARE(capture.contains(QStringLiteral("%1 was a link to %2: replaced").arg(path_, target)), goesLater);
        if (goesLater) {
            QCOMPARE(onDisk(path_, QStringLiteral("Paste/max_groups")).toInt(), 7);
            QCOMPARE(onDisk(path_, QStringLiteral("History/max_entries")).toInt(), 50);
        }
    }

    // The settings file and its side files sit in the data folder: a link
    // planted at one of their names is replaced or removed, and the file it
    // names keeps its bytes and mode.
    void plantedLinksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("the settings file itself") << QString();
        QTest::newRow("mark of a write under way") << QStringLiteral(".writing");
        QTest::newRow("last good copy") << QStringLiteral(".bak");
        QTest::newRow("last good copy, made aside") << QStringLiteral(".bak.new");
    }
    void plantedLinksAreNotFollowed()
    {
        QFETCH(QString, suffix);
        const QString target = dir_.filePath(QStringLiteral("elsewhere-%1.txt").arg(n_));
        kv::test::writeFile(target, "someone else's\n");
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        const QFileDevice::Permissions mode = QFile::permissions(target);
        {
            Config c(path_);
            c.setValue("theme", QStringLiteral("dark"));
            // Planted while the program runs, before its next write.
            QFile::remove(path_ + suffix);
            QVERIFY(QFile::link(target, path_ + suffix));
            c.setValue("theme", QStringLiteral("light"));
            c.setValue("Paste/max_groups", 7);
        }
        QCOMPARE(kv::test::readFile(target), QByteArray("someone else's\n"));
        QCOMPARE(QFile::permissions(target), mode);
        QCOMPARE(onDisk(path_, QStringLiteral("Paste/max_groups")).toInt(), 7);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    int n_ = 0;
};

QTEST_GUILESS_MAIN(ConfigTest)
#include "test_config.moc"
