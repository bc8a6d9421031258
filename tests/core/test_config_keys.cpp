#include "core/Config.h"
#include "core/ConfigKeys.h"

#include "TestSupport.h"

#include <QDirIterator>
#include <QPair>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using kv::Config;

namespace {

QSet<QString> declaredKeys()
{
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
    qsizetype last = 0;
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += m.hasCaptured(1) ? m.captured(1) : QString(m.captured().count(QLatin1Char('\n')), QLatin1Char('\n'));
        last = m.capturedEnd();
    }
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
    static const QString literal = QString::fromUtf8("(?:QStringLiteral|QLatin1String)?\\s*\\(?\\s*\"([^\"\\\\]*)\"");
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QString::fromUtf8("(?i:\\w*(?:config|cfg)\\w*)\\s*(?:->|\\.)\\s*(?:get\\s*<[^;]*?>|value|setValue)\\s*\\(\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bsetting\\s*\\(\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bwriteSetting\\s*\\([^,;]*,\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\b(?:defaultBool|defaultValue)\\s*\\(\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bkey\\s*==\\s*") + literal),
        QRegularExpression(QString::fromUtf8("\\bkey\\.startsWith\\s*\\(\\s*") + literal),
    };
    QSet<QString> groups;
    for (const QString& k : declared) {
        if (k.contains(QLatin1Char('/')))
            groups.insert(k.section(QLatin1Char('/'), 0, 0));
    }
    const QRegularExpression shaped(QString::fromUtf8("\"((%1)/[A-Za-z0-9_]*)\"")
                                        .arg(QStringList(groups.begin(), groups.end()).join(QLatin1Char('|'))));

    const QString text = withoutComments(source);
    QList<QPair<qsizetype, QString>> hits;
    for (const QRegularExpression& re : patterns) {
        for (auto it = re.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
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
        const QString entry = QStringLiteral("%1: %2").arg(line).arg(key);
        if (!found.contains(entry))
            found.append(entry);
    }
    return found;
}

} // namespace

class ConfigKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Every key with the type and value of its default: the settings pages
    // show these when nothing is stored.
    void everyKeyHasItsDefault_data()
    {
        QTest::addColumn<QVariant>("expected");
        const QString empty = QStringLiteral("");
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
        QSet<QString> listed;
        for (const auto& row : rows) {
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
        QCOMPARE(v.typeId(), expected.typeId());
        QCOMPARE(v, expected);
    }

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
        QTest::newRow("mistyped read")
            << "a;\nconfig_->get<int>(\"History/max_entry\", 100);" << QStringList{"2: History/max_entry"};
        QTest::newRow("General key written")
            << "cfg.setValue(QStringLiteral(\"theme\"), v);" << QStringList{"1: theme"};
        QTest::newRow("template argument with a comma")
            << "config_->get<std::pair<int, int>>(\"Paste/max_groups\");" << QStringList{"1: Paste/max_groups"};
        QTest::newRow("settings page helpers")
            << "writeSetting(config_, \"sound_enabled\", on);\nsetChecked(defaultBool(\"as_admin\"));\n"
               "Config::defaultValue(\"language\").toString();"
            << QStringList{"1: sound_enabled", "2: as_admin", "3: language"};
        QTest::newRow("changed-key comparison")
            << "if (key == QLatin1String(\"log_enabled\"))" << QStringList{"1: log_enabled"};
        QTest::newRow("key family")
            << "key.startsWith(QLatin1String(\"Paste/wheel_\"));" << QStringList{"1: Paste/wheel_"};
        QTest::newRow("key-shaped literal in a table")
            << "{\"name\", keys::hotkeySnip},\n{\"other\", \"Hotkey/snip\"}" << QStringList{"2: Hotkey/snip"};
        QTest::newRow("comments are no code")
            << "// reads \"Output/save_dir\"\n/* \"Snip/show_hints\"\n */ x; url(\"https://a\"); \"Ocr/engine\""
            << QStringList{"3: Ocr/engine"};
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
        const QSet<QString> declared = declaredKeys();
        QStringList problems;
        int files = 0;
        QDirIterator it(kv::test::sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            if (path.endsWith(QLatin1String("/src/core/ConfigKeys.h")))
                continue; // the list itself
            for (const QString& p : spelledOutKeys(QString::fromUtf8(kv::test::readFile(path)), declared))
                problems.append(path.mid(kv::test::sourceDir().size() + 1) + QLatin1Char(':') + p);
        }
        QVERIFY2(files > 50, "the source tree was not found");
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("keys spelled out instead of named by kv::keys:: "
                                                               "(core/ConfigKeys.h):\n") +
                                                problems.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(ConfigKeysTest)
#include "test_config_keys.moc"
