/*
 * Tests the table of configuration keys from three sides: the defaults it declares, the checks
 * that accept or refuse text stored in config.ini, and the way sources name the keys.
 * Config::defaultKeys() is the common reference for the rows of defaults, the loop over checks and
 * the source scanner. Tests of stored values write a config.ini into a fresh temporary folder,
 * build a Config on it and count the captured log lines that mention the key. The scanner is first
 * tried on short snippets with known results and then run over the whole source tree.
 */
#include "core/Config.h"
#include "core/ConfigKeys.h"

#include "TestSupport.h"

#include <QColor>
#include <QDirIterator>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using kv::Config;

namespace {

// A set, so that comparisons ignore the order in which the keys are declared.
QSet<QString> declaredKeys()
{
    // Both iterators below must come from one and the same list, hence the named local.
    const QStringList keys = Config::defaultKeys();
    return QSet<QString>(keys.begin(), keys.end());
}

// The text with its comments blanked out (line breaks kept, so line
// numbers still hold); string and character literals are skipped whole,
// so "//" inside one is no comment.
QString withoutComments(const QString& text)
{
    static const QRegularExpression re(QString::fromUtf8(
        "(\"(?:[^\"\\\\\\n]|\\\\.)*\"|'(?:[^'\\\\\\n]|\\\\.)*')|//[^\\n]*|/\\*[\\s\\S]*?\\*/"));
    QString out;
    // The end of the previous match. Text between two matches is copied over unchanged.
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        // A literal goes back as it was, a comment leaves only its line breaks. A block comment
        // over two lines leaves one break; a line comment leaves none, because its own break lies
        // outside the match.
        out += m.hasCaptured(1) ? m.captured(1) : QString(m.captured().count(QLatin1Char('\n')), QLatin1Char('\n'));
        last = m.capturedEnd();
    }
    // The tail after the last match; when nothing matched, last is still 0 and this is the whole
    // text.
    return out + text.mid(last);
}

// The key strings a source text spells out instead of naming a
// kv::keys:: constant: a literal as the key of a call on something named
// config or cfg (get<T>, value, setValue), of HistoryManager's setting(),
// of the settings pages' writeSetting()/defaultBool()/Config::defaultValue(),
// a comparison with a changed key, and any literal shaped like "Group/key"
// for a group the table knows (tables of keys, constants). Each comes back
// as "line: key".
QStringList spelledOutKeys(const QString& source, const QSet<QString>& declared)
{
    // Matches a literal, bare or in one of the two wrappers, and captures its contents. The
    // capture must stay group 1 of every pattern it is added to, since the loop below reads
    // captured(1); the groups in front of it are therefore all non-capturing. A literal with a
    // backslash in it does not match.
    static const QString literal = QString::fromUtf8("(?:QStringLiteral|QLatin1String)?\\s*\\(?\\s*\"([^\"\\\\]*)\"");
    // In the first pattern only the object's name ignores case, and config_ matches because word
    // characters may surround the name. The template argument is skipped lazily up to a ">"
    // followed by "(", which gets past get<std::pair<int, int>>, while the ban on ";" keeps it
    // from running into the next statement. For writeSetting the first argument is skipped, as the
    // key is the second.
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QString::fromUtf8("(?i:\\w*(?:config|cfg)\\w*)\\s*(?:->|\\.)\\s*(?:get\\s*<[^;]*?>|value|setValue)\\s*\\(\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bsetting\\s*\\(\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bwriteSetting\\s*\\([^,;]*,\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\b(?:defaultBool|defaultValue)\\s*\\(\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bkey\\s*==\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bkey\\.startsWith\\s*\\(\\s*") + literal),
    };
    // The part before the first slash of each declared key. Keys without a slash, such as theme,
    // add no group, so they are found only through the call and comparison patterns and not by
    // their shape.
    QSet<QString> groups;
    for (const QString& k : declared) {
        if (k.contains(QLatin1Char('/')))
            groups.insert(k.section(QLatin1Char('/'), 0, 0));
    }
    // The outer parentheses make the whole key group 1, as in the patterns above; the group name
    // alone is group 2. The quote must stand directly before the group, and the rest may be empty,
    // so a mere prefix such as "Paste/wheel_" is a hit as well.
    const QRegularExpression shaped(QString::fromUtf8("\"((%1)/[A-Za-z0-9_]*)\"")
                                        .arg(QStringList(groups.begin(), groups.end()).join(QLatin1Char('|'))));

    const QString text = withoutComments(source);
    // Position first, key second: each pattern goes over the whole text on its own, so the hits
    // arrive grouped by pattern and need sorting back into source order.
    QList<QPair<qsizetype, QString>> hits;
    for (const QRegularExpression& re : patterns) {
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The position of the key itself, not of the call around it. A call broken over
            // several lines is then reported on the line that holds the key, and a literal found
            // by two patterns gives the same line both times.
            hits.append({m.capturedStart(1), m.captured(1)});
        }
    }
    for (auto it = shaped.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        hits.append({m.capturedStart(1), m.captured(1)});
    }
    std::sort(hits.begin(), hits.end());
    QStringList found;
    for (const auto& [at, key] : hits) {
        const int line = int(text.left(at).count(QLatin1Char('\n'))) + 1;
        // The key is filled in last, so a percent sign in it is not taken for a placeholder.
        const QString entry = QStringLiteral("%1: %2").arg(line).arg(key);
        // get<bool>("Snip/show_hints") is hit both as a call and by its shape, yet must be told
        // once. The same key twice on one line also collapses into one entry.
        if (!found.contains(entry))
            found.append(entry);
    }
    return found;
}

} // namespace

class ConfigKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first test. Test mode redirects the standard config and
    // data locations, so a path taken from QStandardPaths does not lead to the user's own
    // settings.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every key with the type and value of its default: the settings pages
    // show these when nothing is stored.
    void everyKeyHasItsDefault_data()
    {
        QTest::addColumn<QVariant>("expected");
        const QString empty = QStringLiteral("");
        // The C++ type of each value is part of the expectation: 1.0 makes a double and 0 an int.
        // Writing 1 for the default opacity would fail the type comparison in the test, although
        // the numbers are equal.
        const struct {
            const char* key;
            QVariant value;
        } rows[] = {
            {kv::keys::firstRun, true},
            {kv::keys::language, empty},
            {kv::keys::theme, QStringLiteral("dark")},
            {kv::keys::asAdmin, false},
            {kv::keys::startOnBoot, false},
            {kv::keys::portable, false},
            {kv::keys::soundEnabled, false},
            {kv::keys::logEnabled, true},
            {kv::keys::hotkeySnip, QStringLiteral("16777264, 0")},
            {kv::keys::hotkeyPaste, QStringLiteral("16777266, 0")},
            {kv::keys::hotkeyTogglePasters, empty},
            {kv::keys::hotkeySwitchGroup, empty},
            {kv::keys::hotkeySnipAndPin, empty},
            {kv::keys::hotkeySnipToFile, empty},
            {kv::keys::hotkeySnipFullscreen, empty},
            {kv::keys::hotkeyOcr, empty},
            {kv::keys::hotkeyWinClickSnip, true},
            {kv::keys::snipAutoDetectWindow, true},
            {kv::keys::snipDetectControls, false},
            {kv::keys::snipShowMagnifier, true},
            {kv::keys::snipShowHints, true},
            {kv::keys::snipAskForConfirmOnEsc, false},
            {kv::keys::snipBorderColor, QStringLiteral("#1E90FF")},
            {kv::keys::snipCopyThenPin, false},
            {kv::keys::snipDefaultTool, 0},
            {kv::keys::snipScrollMaxHeight, 20000},
            {kv::keys::annotationColor, QStringLiteral("#FF0000")},
            {kv::keys::annotationWidth, 3},
            {kv::keys::pasteDefaultOpacity, 1.0},
            {kv::keys::pasteZoomStep, 1.1},
            {kv::keys::pasteRememberPosition, true},
            {kv::keys::pasteThumbnailSize, 96},
            {kv::keys::pasteBorderVisible, true},
            {kv::keys::pasteMaxGroups, 5},
            {kv::keys::pasteWheelPlain, QStringLiteral("zoom")},
            {kv::keys::pasteWheelCtrl, QStringLiteral("opacity")},
            {kv::keys::pasteWheelShift, QStringLiteral("rotate")},
            {kv::keys::settingsLastPage, QStringLiteral("general")},
            {kv::keys::outputSaveDir,
             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Korvane")},
            {kv::keys::outputFilenameTemplate, QStringLiteral("Korvane_yyyy-MM-dd_HH-mm-ss")},
            {kv::keys::outputFormat, QStringLiteral("png")},
            {kv::keys::outputJpegQuality, 90},
            {kv::keys::outputCopyPathAfterSave, false},
            {kv::keys::historyMaxEntries, 100},
            {kv::keys::historyPreloadCount, 30},
            {kv::keys::ocrLanguage, empty},
            {kv::keys::ocrEngine, QStringLiteral("rapid")},
            {kv::keys::translateProvider, QStringLiteral("google")},
            {kv::keys::translateTarget, empty},
            {kv::keys::translateAzureEndpoint, empty},
            {kv::keys::translateAzureRegion, empty},
            {kv::keys::translateAzureKey, empty},
            {kv::keys::translateDeeplKey, empty},
            {kv::keys::translateDeeplBuiltinExhausted, false},
            {kv::keys::updateLastFeed, 0},
        };
        // Collects the keys of the rows as they are added, for the comparison with the declared
        // ones below.
        QSet<QString> listed;
        for (const auto& row : rows) {
            // The row's name is the key itself, and the test reads it back as such, so it cannot
            // be replaced by a friendlier label.
            QTest::newRow(row.key) << row.value;
            listed.insert(QLatin1String(row.key));
        }
        // A key added to the list needs its row here, and the other way round.
        QCOMPARE(listed, declaredKeys());
    }
    void everyKeyHasItsDefault()
    {
        QFETCH(QVariant, expected);
        const QVariant v = Config::defaultValue(QTest::currentDataTag());
        // The type needs its own comparison, because two QVariants holding different number types
        // are equal when their numbers are: an int 1 would pass for a double 1.0.
        QCOMPARE(v.typeId(), expected.typeId());
        QCOMPARE(v, expected);
    }

    // Every key has a check, and its own default passes it.
    void everyDefaultPassesItsCheck()
    {
        for (const QString& key : Config::defaultKeys()) {
            // Named because constData() points into it and the pointer is used down to the end of
            // the loop body.
            const QByteArray k = key.toLatin1();
            const std::optional<kv::ConfigCheck> check = Config::check(k.constData());
            // Must come before the next line, which dereferences the optional: a failed QVERIFY2
            // returns from the test.
            QVERIFY2(check, k.constData());
            QVERIFY2(check->accepts(Config::defaultValue(k.constData())), k.constData());
        }
    }

    // A row per kind of check, from both sides where it has two: what
    // config.ini holds and what a read gives, which is what the program
    // uses (a word in the set's spelling, a number as a number, no blanks
    // around a text). A refused value reads as the default and is logged
    // once with the value used instead.
    void storedValuesAreChecked_data()
    {
        QTest::addColumn<QByteArray>("ini"); // "<file>" and "<folder>" stand for real ones
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVariant>("read");
        QTest::addColumn<bool>("refused");
        // Takes plain C strings to keep the rows short. The last argument says whether exactly one
        // log line about the key is expected, or none.
        const auto row = [](const char* name, const char* ini, const char* key, QVariant read, bool refused) {
            QTest::newRow(name) << QByteArray(ini) << QByteArray(key) << read << refused;
        };
        // The stored value is the opposite of the fallback, which the next row shows to be true,
        // so reading false proves that the file was used.
        row("bool", "[Snip]\nshow_magnifier=FALSE", "Snip/show_magnifier", false, false);
        row("bool: a word", "[Snip]\nshow_magnifier=maybe", "Snip/show_magnifier", true, true);
        row("whole number", "[Paste]\nmax_groups=9", "Paste/max_groups", 9, false);
        // The fallback for this key is 90 too, as the refused 80.5 below shows. Here the value
        // alone cannot tell acceptance from refusal; the absence of a log line does. The same
        // holds for 9e1.
        row("whole number: 90.0", "[Output]\njpeg_quality=90.0", "Output/jpeg_quality", 90, false);
        row("whole number: 9e1", "[Output]\njpeg_quality=9e1", "Output/jpeg_quality", 90, false);
        row("whole number: blanks", "[Annotation]\nwidth=\" 7 \"", "Annotation/width", 7, false);
        // A number out of range is not moved to the nearest limit: 9 is taken as it is, while 12
        // and -5 both give the default 5.
        row("whole number: above", "[Paste]\nmax_groups=12", "Paste/max_groups", 5, true);
        row("whole number: below", "[Paste]\nmax_groups=-5", "Paste/max_groups", 5, true);
        row("whole number: a fraction", "[Output]\njpeg_quality=80.5", "Output/jpeg_quality", 90, true);
        row("whole number: text", "[Output]\njpeg_quality=abc", "Output/jpeg_quality", 90, true);
        row("count: negative", "[History]\nmax_entries=-5", "History/max_entries", 100, true);
        // Zero is a valid count here, unlike -5 in the row above, and must not be treated as a
        // missing value that falls back to 100.
        row("count: none", "[History]\nmax_entries=0", "History/max_entries", 0, false);
        row("number", "[Paste]\ndefault_opacity=0.5", "Paste/default_opacity", 0.5, false);
        row("number: 5e-1", "[Paste]\ndefault_opacity=5e-1", "Paste/default_opacity", 0.5, false);
        row("number: text", "[Paste]\ndefault_opacity=abc", "Paste/default_opacity", 1.0, true);
        row("number: below", "[Paste]\nzoom_step=-1", "Paste/zoom_step", 1.1, true);
        row("number: above", "[Paste]\ndefault_opacity=1.5", "Paste/default_opacity", 1.0, true);
        // A key without a group is stored in the [General] section but asked for by its bare name.
        row("word", "[General]\ntheme=light", "theme", QStringLiteral("light"), false);
        row("word: another case", "[Translate]\nprovider=DeepL", "Translate/provider", QStringLiteral("deepl"), false);
        row("word: blanks", "[Ocr]\nengine=\"  Tesseract \"", "Ocr/engine", QStringLiteral("tesseract"), false);
        // The quotes in the file keep the leading blank as part of the value, so the blank reaches
        // the check and has to be dropped there or in the read.
        row("word: wheel action", "[Paste]\nwheel_ctrl=\" None\"", "Paste/wheel_ctrl", QStringLiteral("none"), false);
        row("word: another", "[General]\ntheme=purple", "theme", QStringLiteral("dark"), true);
        row("word: engine", "[Ocr]\nengine=nonexistent", "Ocr/engine", QStringLiteral("rapid"), true);
        row("word: provider", "[Translate]\nprovider=evil", "Translate/provider", QStringLiteral("google"), true);
        row("format", "[Output]\nformat=jpg", "Output/format", QStringLiteral("jpg"), false);
        // The short spelling is kept as stored and not turned into tiff.
        row("format: tif", "[Output]\nformat=tif", "Output/format", QStringLiteral("tif"), false);
        row("format: another case, blanks", "[Output]\nformat=\" BMP \"", "Output/format", QStringLiteral("bmp"), false);
        row("format: not an image", "[Output]\nformat=exe", "Output/format", QStringLiteral("png"), true);
        row("tool", "[Snip]\ndefault_tool=7", "Snip/default_tool", 7, false);
        row("tool: none such", "[Snip]\ndefault_tool=99999", "Snip/default_tool", 0, true);
        // An accepted colour keeps its own spelling: the lower-case digits come back in lower
        // case.
        row("colour", "[Snip]\nborder_color=#00ff00", "Snip/border_color", QStringLiteral("#00ff00"), false);
        row("colour: quoted, blanks", "[Snip]\nborder_color=\" #00ff00  \"", "Snip/border_color",
            QStringLiteral("#00ff00"), false);
        row("colour: not hex", "[Snip]\nborder_color=#GGHHII", "Snip/border_color", QStringLiteral("#1E90FF"), true);
        // QSettings' ini format takes an unquoted comma as a separator of list items. The read
        // must still give one string, with the comma and the blank in place. The filename template
        // at the end has the same trait.
        row("hotkey without quotes", "[Hotkey]\nocr=16777269, 0", "Hotkey/ocr", QStringLiteral("16777269, 0"), false);
        row("hotkey: a name", "[Hotkey]\nsnip=F1", "Hotkey/snip", QStringLiteral("16777264, 0"), true);
        // The expected value carries the placeholder as well, since the folder's path is known
        // only when the test runs; the test replaces it on both sides.
        row("folder", "[Output]\nsave_dir=<folder>", "Output/save_dir", QStringLiteral("<folder>"), false);
        // The path exists but is no folder, so the default is used. That depends on the machine's
        // pictures folder and is therefore asked of Config rather than written out.
        row("folder: a file", "[Output]\nsave_dir=<file>", "Output/save_dir", Config::defaultValue("Output/save_dir"),
            true);
        row("text", "[Output]\nfilename_template=shot, %1", "Output/filename_template", QStringLiteral("shot, %1"),
            false);
    }
    void storedValuesAreChecked()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, key);
        QFETCH(QVariant, read);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("file.txt"));
        kv::test::writeFile(file, "not a folder");
        // Takes its argument by value, because replace() edits the array in place.
        const auto real = [&](QByteArray text) {
            return text.replace("<file>", file.toUtf8()).replace("<folder>", dir.path().toUtf8());
        };
        kv::test::writeFile(dir.filePath(QStringLiteral("config.ini")), real(ini) + "\n");
        // Only strings can hold a placeholder. Converting the numbers and bools too would turn
        // them into strings and spoil the comparison.
        if (read.typeId() == QMetaType::QString)
            read = QString::fromUtf8(real(read.toString().toUtf8()));
        // Starts before Config is built, so a refusal counts whether it is logged on loading or on
        // the first read.
        kv::test::MessageCapture capture;
        Config c(dir.filePath(QStringLiteral("config.ini")));
        // Read twice: both reads must give the same value, and the count of one line below then
        // shows that the second read of a refused value adds no message.
        QCOMPARE(c.value(key.constData()), read);
        QCOMPARE(c.value(key.constData()), read);
        const QStringList lines = capture.lines().filter(QLatin1String(key));
        QCOMPARE(lines.size(), refused ? 1 : 0);
        if (refused) {
            // For a refused row, read holds the default, so this ties the value named in the log
            // to the value actually returned.
            QVERIFY2(lines.first().contains(QStringLiteral("using %1").arg(read.toString())), qPrintable(lines.first()));
            QVERIFY2(lines.first().contains(QLatin1String("[W] [app]")), qPrintable(lines.first()));
        }
    }

    // The read of each kind gives what the program acts on: the value the
    // check took, or the default it names in the log.
    void eachKindReadsWhatItsCheckTook_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QVariant>("used");
        // The type of used selects the reader in the test: 90 goes through whole(), 1.5 through
        // real(), a string through word() and a QColor through colour(). A row to be refused must
        // have a name ending in "refused", since there is no column for it.
        const auto row = [](const char* name, const char* ini, const char* key, QVariant used) {
            QTest::newRow(name) << QByteArray(ini) << QByteArray(key) << used;
        };
        row("word in another case", "[Translate]\nprovider=DeepL", "Translate/provider", QStringLiteral("deepl"));
        row("word with blanks", "[Ocr]\nengine=\" tesseract \"", "Ocr/engine", QStringLiteral("tesseract"));
        row("word refused", "[Translate]\nprovider=evil", "Translate/provider", QStringLiteral("google"));
        row("format tif", "[Output]\nformat=tif", "Output/format", QStringLiteral("tif"));
        row("format in capitals", "[Output]\nformat=JPG", "Output/format", QStringLiteral("jpg"));
        row("whole number 90.0", "[Output]\njpeg_quality=90.0", "Output/jpeg_quality", 90);
        row("whole number 9e1", "[Annotation]\nwidth=9e0", "Annotation/width", 9);
        row("whole number refused", "[Snip]\nscroll_max_height=0", "Snip/scroll_max_height", 20000);
        row("number", "[Paste]\nzoom_step=\" 1.5 \"", "Paste/zoom_step", 1.5);
        row("colour quoted with blanks", "[Annotation]\ncolor=\"  #00FF00 \"", "Annotation/color", QColor(0, 255, 0));
        // A colour name is accepted on reading as well as hex digits.
        row("colour by name", "[Annotation]\ncolor=blue", "Annotation/color", QColor(Qt::blue));
        // Blanks are dropped only at the ends; anything after the digits makes the value invalid.
        // The result is red, the default #FF0000, not the green at its start.
        row("colour refused", "[Annotation]\ncolor=\"#00FF00 x\"", "Annotation/color", QColor(255, 0, 0));
    }
    void eachKindReadsWhatItsCheckTook()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, key);
        QFETCH(QVariant, used);
        QTemporaryDir dir;
        kv::test::writeFile(dir.filePath(QStringLiteral("config.ini")), ini + "\n");
        kv::test::MessageCapture capture;
        Config c(dir.filePath(QStringLiteral("config.ini")));
        const char* k = key.constData();
        switch (used.typeId()) {
        case QMetaType::QString: QCOMPARE(c.word(k), used.toString()); break;
        case QMetaType::Int: QCOMPARE(c.whole(k), used.toInt()); break;
        case QMetaType::Double: QCOMPARE(c.real(k), used.toDouble()); break;
        case QMetaType::QColor: QCOMPARE(c.colour(k), used.value<QColor>()); break;
        // A row whose type has no reader fails here instead of passing without having read
        // anything.
        default: QFAIL("no read for this kind");
        }
        // Whatever the check took is used without a word; a refusal names the default.
        const QStringList lines = capture.lines().filter(QLatin1String(key));
        // Taken from the row's name, so renaming a row can change what it expects.
        const bool refused = QByteArray(QTest::currentDataTag()).endsWith("refused");
        QCOMPARE(lines.size(), refused ? 1 : 0);
        // The log names the default as the table's text. For a colour, used is a QColor, so the
        // text is asked of Config instead.
        if (refused)
            QVERIFY2(lines.first().contains(QStringLiteral("using %1").arg(Config::defaultValue(k).toString())),
                     qPrintable(lines.first()));
    }

    // A value of megabytes is logged cut short: the log keeps its earlier lines.
    void hugeRefusedValueIsLoggedCutShort()
    {
        QTemporaryDir dir;
        // 10 * 1024 * 1024 is 10485760, the length that the message must state below.
        const QByteArray huge(10 * 1024 * 1024, 'x');
        kv::test::writeFile(dir.filePath(QStringLiteral("config.ini")), "[Translate]\nprovider=" + huge + "\n");
        kv::test::MessageCapture capture;
        Config c(dir.filePath(QStringLiteral("config.ini")));
        QCOMPARE(c.word("Translate/provider"), QStringLiteral("google"));
        const QStringList lines = capture.lines().filter(QStringLiteral("Translate/provider"));
        QCOMPARE(lines.size(), 1);
        // The limit is for the whole line, not only for the quoted value. The failure texts are
        // cut at 600 too, so a failing run does not print megabytes.
        QVERIFY2(lines.first().size() < 600, qPrintable(lines.first().left(600)));
        QVERIFY2(lines.first().contains(QStringLiteral("(10485760 characters)")), qPrintable(lines.first().left(600)));
        QVERIFY2(lines.first().contains(QStringLiteral("using google")), qPrintable(lines.first().left(600)));
    }

    // A key read as another kind than its check's is a mistake of the
    // program's: told once per key in every build, not only where asserts run.
    void readAsAnotherKindIsLogged_data()
    {
        // The first word picks the reader, the rest is the key: "real History/max_entries" calls
        // real() on that key.
        QTest::addColumn<QString>("read");
        QTest::addColumn<bool>("logged");
        QTest::newRow("a word as a word") << QStringLiteral("word theme") << false;
        QTest::newRow("an image format as a word") << QStringLiteral("word Output/format") << false;
        QTest::newRow("a word as a whole number") << QStringLiteral("whole theme") << true;
        // Logged although a whole number converts to a real one without loss: the kinds have to
        // agree, not merely the values.
        QTest::newRow("a whole number as a number") << QStringLiteral("real History/max_entries") << true;
        QTest::newRow("a key without a check") << QStringLiteral("colour No/such_key") << true;
    }
    void readAsAnotherKindIsLogged()
    {
        QFETCH(QString, read);
        QFETCH(bool, logged);
        const QString how = read.section(QLatin1Char(' '), 0, 0);
        const QByteArray key = read.section(QLatin1Char(' '), 1).toLatin1();
        QTemporaryDir dir;
        // No config.ini is written here, so no stored value can be refused, and what is at stake
        // is only the kind of the read.
        Config c(dir.filePath(QStringLiteral("config.ini")));
        kv::test::MessageCapture capture;
        // Two reads of one key, so that a message on every read would give two lines instead of
        // one. The values returned do not matter.
        for (int i = 0; i < 2; ++i) {
            if (how == QLatin1String("word"))
                c.word(key.constData());
            else if (how == QLatin1String("whole"))
                c.whole(key.constData());
            else if (how == QLatin1String("real"))
                c.real(key.constData());
            else
                c.colour(key.constData());
        }
        const QString line = QStringLiteral("%1 is read as another kind of setting than it is").arg(QLatin1String(key));
        QCOMPARE(capture.lines().filter(line).size(), logged ? 1 : 0);
    }

    // A caller's own default stands in for a refused value as for a missing one.
    void refusedValueGivesTheCallersDefault()
    {
        QTemporaryDir dir;
        kv::test::writeFile(dir.filePath(QStringLiteral("config.ini")), "[History]\nmax_entries=-5\n");
        Config c(dir.filePath(QStringLiteral("config.ini")));
        // 42 differs from the table's default of 100, so the result shows which of the two was
        // used.
        QCOMPARE(c.get<int>("History/max_entries", 42), 42);
    }

    // Each row is a piece of source and the entries expected for it, in source order. The group
    // names in the snippets must be groups of real keys, as the test passes declaredKeys() to the
    // scanner.
    void scannerFindsSpelledOutKeys_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("named keys pass")
            << "config_->get<bool>(keys::snipShowHints); writeSetting(config, keys::theme, v);\n"
               "if (key == QLatin1String(keys::logEnabled)) Config::defaultValue(keys::language);"
            << QStringList();
        QTest::newRow("declared key spelled out")
            << "config_->get<bool>(\"Snip/show_hints\", true);" << QStringList{"1: Snip/show_hints"};
        // The key does not have to be declared: a misspelled one is reported as well. The first
        // line is there to check the line number.
        QTest::newRow("mistyped read")
            << "a;\nconfig_->get<int>(\"History/max_entry\", 100);" << QStringList{"2: History/max_entry"};
        QTest::newRow("General key written")
            << "cfg.setValue(QStringLiteral(\"theme\"), v);" << QStringList{"1: theme"};
        QTest::newRow("template argument with a comma")
            << "config_->get<std::pair<int, int>>(\"Paste/max_groups\");" << QStringList{"1: Paste/max_groups"};
        // These keys have no group, so only the patterns for the three helpers can find them.
        QTest::newRow("settings page helpers")
            << "writeSetting(config_, \"sound_enabled\", on);\nsetChecked(defaultBool(\"as_admin\"));\n"
               "Config::defaultValue(\"language\").toString();"
            << QStringList{"1: sound_enabled", "2: as_admin", "3: language"};
        QTest::newRow("changed-key comparison")
            << "if (key == QLatin1String(\"log_enabled\"))" << QStringList{"1: log_enabled"};
        QTest::newRow("key family")
            << "key.startsWith(QLatin1String(\"Paste/wheel_\"));" << QStringList{"1: Paste/wheel_"};
        // "name" and "other" have no known group before a slash and are left alone; only the third
        // literal is a key.
        QTest::newRow("key-shaped literal in a table")
            << "{\"name\", keys::hotkeySnip},\n{\"other\", \"Hotkey/snip\"}" << QStringList{"2: Hotkey/snip"};
        // The first two literals lie in comments. The block comment ends on the third line, so the
        // reported 3 also checks that its line break was kept.
        QTest::newRow("comments are no code")
            << "// reads \"Output/save_dir\"\n/* \"Snip/show_hints\"\n */ x; url(\"https://a\"); \"Ocr/engine\""
            << QStringList{"3: Ocr/engine"};
        // The objects are not named config or cfg, and Snapshot is not a group of the table.
        QTest::newRow("other reads are not keys")
            << "json.value(\"theme_x\"); item.value(QLatin1String(\"language\")); \"Snapshot/x\"" << QStringList();
    }
    void scannerFindsSpelledOutKeys()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, expected);
        QCOMPARE(spelledOutKeys(source, declaredKeys()), expected);
    }

    // The product names every key through kv::keys::, so a mistyped key
    // does not compile; a key spelled out as a string anywhere in src/
    // (outside the list itself) fails here.
    void noKeyIsSpelledOut()
    {
        // Built once, outside the loop, as it is the same for every file.
        const QSet<QString> declared = declaredKeys();
        QStringList problems;
        int files = 0;
        QDirIterator it(kv::test::sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // Counted before the key list is skipped: the number tells whether the tree was found,
            // not how many files were scanned.
            ++files;
            if (path.endsWith(QLatin1String("/src/core/ConfigKeys.h")))
                continue; // the list itself
            // Problems are collected over all files, so one run shows the full list. Each reads
            // like "src/dir/file.cpp:12: Group/key"; the + 1 drops the slash after the source
            // folder.
            for (const QString& p : spelledOutKeys(QString::fromUtf8(kv::test::readFile(path)), declared))
                problems.append(path.mid(kv::test::sourceDir().size() + 1) + QLatin1Char(':') + p);
        }
        // With a wrong source folder the loop would find nothing, and an empty list of problems
        // would look like success.
        QVERIFY2(files > 50, "the source tree was not found");
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("keys spelled out instead of named by kv::keys:: "
                                                               "(core/ConfigKeys.h):\n") +
                                                problems.join(QLatin1Char('\n'))));
    }
};

// QColor works without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(ConfigKeysTest)
#include "test_config_keys.moc"
