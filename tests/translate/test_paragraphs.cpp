// The pure parts of translation: paragraphs, the CJK seam, request limits,
// the factory, target tables, default targets and the endpoint overrides.
#include "core/Cjk.h"
#include "core/Config.h"
#include "translate/AzureTranslator.h"
#include "translate/DeepLTranslator.h"
#include "translate/Endpoints.h"
#include "translate/GoogleTranslator.h"
#include "translate/TranslateRequest.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kv;

// Feeds small tables of inputs to the translation helpers and compares what comes back, without
// sending a request. Most slots have a _data twin, which Qt Test runs first; the test then runs
// once per row and fetches its columns by name. The factory and default target tests give Config a
// path inside a new temporary directory, so no row sees another row's settings. The endpoint test
// goes through the process environment, which rows do share, so it clears its variable after
// reading it.
Q_DECLARE_METATYPE(QLocale)

class TestParagraphs : public QObject {
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void seam_data();
    void seam();
    void join();
    void limits_data();
    void limits();
    void factory_data();
    void factory();
    void defaultTargets_data();
    void defaultTargets();
    void endpointOverrides_data();
    void endpointOverrides();
};

void TestParagraphs::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    // CR LF counts as one line end and " b " is trimmed before the seam space is added, giving "a
    // b"; the run of blank lines ends one paragraph, not several.
    QTest::newRow("blank lines and CR LF") << QStringLiteral("a\r\n b \n\n\n c") << QStringList{"a b", "c"};
    // Empty text gives an empty list, not a list holding one empty string.
    QTest::newRow("empty") << QString() << QStringList{};
    QTest::newRow("spaces and line feeds") << QStringLiteral("  \n \n\t\n") << QStringList{};
    // The middle line holds two U+3000 spaces and still counts as blank; otherwise "a" and "b"
    // would end up in one paragraph.
    QTest::newRow("ideographic spaces end a paragraph")
        << QStringLiteral("a\n\u3000\u3000\nb") << QStringList{"a", "b"};
    QTest::newRow("no-break spaces trimmed") << QStringLiteral("\u00A0word\u00A0") << QStringList{"word"};
    // The seam rule works line by line, so one text can have both kinds of join: no space between
    // the Han lines, one space between the Latin ones.
    QTest::newRow("Han lines join directly") << QStringLiteral("你好\n世界\n\nHello\nworld")
                                             << QStringList{QStringLiteral("你好世界"), "Hello world"};
}

void TestParagraphs::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(splitParagraphs(text), expected);
}

void TestParagraphs::seam_data()
{
    QTest::addColumn<QString>("paragraph");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Han + Han") << QStringLiteral("你好") << QStringLiteral("世界") << QStringLiteral("你好世界");
    QTest::newRow("Han + Latin") << QStringLiteral("你好") << QStringLiteral("world") << QStringLiteral("你好 world");
    QTest::newRow("Latin + Han") << QStringLiteral("Hello") << QStringLiteral("世界") << QStringLiteral("Hello 世界");
    // The characters on either side of the seam decide, not the paragraph as a whole: U+FF0C meets
    // U+30A2, so the "a" before them does not bring in a space.
    QTest::newRow("full-width comma + Katakana")
        << QStringLiteral("a\uFF0C") << QStringLiteral("\u30A2") << QStringLiteral("a\uFF0C\u30A2");
    // CJK on one side is not enough. U+30A2 is in the table, but U+FF61 is not, so a space goes
    // in.
    QTest::newRow("U+FF61 is outside") << QStringLiteral("a\uFF61") << QStringLiteral("\u30A2")
                                      << QStringLiteral("a\uFF61 \u30A2");
    // U+1F600 is stored as two UTF-16 units, so the unit before the seam is a low surrogate. It
    // counts as non-CJK and a space follows, although Han stands on both sides of the emoji.
    QTest::newRow("surrogates are never CJK")
        << QStringLiteral("你\U0001F600") << QStringLiteral("世") << QStringLiteral("你\U0001F600 世");
    QTest::newRow("Hangul + Hangul") << QStringLiteral("\uAC00") << QStringLiteral("\u1100")
                                     << QStringLiteral("\uAC00\u1100");
    // The first line of a paragraph is appended to an empty string and must not get a leading
    // space.
    QTest::newRow("empty paragraph") << QString() << QStringLiteral("x") << QStringLiteral("x");
}

void TestParagraphs::seam()
{
    QFETCH(QString, paragraph);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // appendLine edits its first argument in place; the fetched paragraph is a local copy, so the
    // row's data stays as it was.
    appendLine(paragraph, line);
    QCOMPARE(paragraph, expected);
}

void TestParagraphs::join()
{
    QCOMPARE(joinParagraphs({}), QString());
    QCOMPARE(joinParagraphs({"one"}), QStringLiteral("one"));
    QCOMPARE(joinParagraphs({"a", "b"}), QStringLiteral("a\n\nb"));
    // Range edges of the CJK table.
    QVERIFY(isCjk(QChar(0x2E80)) && isCjk(QChar(0x30FF)) && isCjk(QChar(0xFFE6)));
    // Each of the first three values lies one step outside an edge checked above, such as 0x3100
    // after 0x30FF; 0xD800 is the first surrogate.
    QVERIFY(!isCjk(QChar(0x2E7F)) && !isCjk(QChar(0x3100)) && !isCjk(QChar(0xFFE7)) && !isCjk(QChar(0xD800)));
}

void TestParagraphs::limits_data()
{
    // An empty expected string means the request passes. Both limits are inclusive, so each has a
    // row at the limit and a row one above it.
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<int>("unitsEach");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << 0 << 0 << QStringLiteral("There is nothing to translate.");
    QTest::newRow("100 paragraphs pass") << 100 << 1 << QString();
    QTest::newRow("101 paragraphs") << 101 << 1
                                    << QStringLiteral("Too many paragraphs for one request (101, at most 100).");
    QTest::newRow("20000 units pass") << 1 << 20000 << QString();
    QTest::newRow("20001 units") << 1 << 20001
                                 << QStringLiteral("The text is too long for one request (20001 characters, at most 20000).");
    // Only a list without paragraphs is "nothing to translate"; three empty strings are still
    // three paragraphs.
    QTest::newRow("empty paragraphs count but pass") << 3 << 0 << QString();
}

void TestParagraphs::limits()
{
    QFETCH(int, paragraphs);
    QFETCH(int, unitsEach);
    QFETCH(QString, expected);
    // The total is paragraphs times unitsEach: 101 x 1 stays far below 20000 units, and 1 x 20001
    // far below 100 paragraphs, so each failing row breaks just one limit.
    const QStringList list(paragraphs, QString(unitsEach, QLatin1Char('x')));
    QCOMPARE(translate::validateRequest(list, {100, 20000, "GoogleTranslator"}), expected);
    // A character outside the BMP counts two units.
    const QString astral = QString(19999, QLatin1Char('x')) + QStringLiteral("\U0001F600");
    // 19999 + 2 = 20001 units, one too many, although a reader would count 20000 characters.
    QVERIFY(!translate::validateRequest({astral}, {100, 20000, "GoogleTranslator"}).isEmpty());
}

void TestParagraphs::factory_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored"); // the translator made from the setting
    QTest::newRow("azure") << "azure" << "azure" << "azure";
    QTest::newRow("deepl") << "deepl" << "deepl" << "deepl";
    QTest::newRow("google") << "google" << "google" << "google";
    // The setting's check takes any case and blanks around, and so does its read.
    QTest::newRow("Azure") << "Azure" << "google" << "azure";
    // Passed directly, the name must match exactly, so the leading blank leads to the google
    // fallback; read from the setting, it is trimmed and gives deepl.
    QTest::newRow(" deepl") << " deepl" << "google" << "deepl";
    QTest::newRow("DeepL") << "DeepL" << "google" << "deepl";
    QTest::newRow("empty") << "" << "google" << "google";
    QTest::newRow("another service") << "yandex" << "google" << "google";
}

void TestParagraphs::factory()
{
    QFETCH(QString, provider);
    QFETCH(QString, name);
    QFETCH(QString, stored);
    // Declared before config so that it is destroyed after it, and the directory outlasts the
    // object using it.
    QTemporaryDir dir;
    Config config(dir.filePath("config.ini"));
    const auto translator = createTranslator(provider, &config);
    QCOMPARE(translator->name(), name);
    // The table looked up by name must agree with the translator really made, also where an
    // unknown name falls back to google.
    QCOMPARE(targetLanguagesFor(provider), translator->targetLanguages());
    config.setValue("Translate/provider", provider);
    QCOMPARE(createTranslator(&config)->name(), stored);
}

void TestParagraphs::defaultTargets_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    // Names each row after its input, such as "deepl en_IE", so a failure shows the provider and
    // locale at once.
    const auto row = [](const char* provider, const char* locale, const char* expected) {
        QTest::addRow("%s %s", provider, locale) << provider << QLocale(QString::fromLatin1(locale)) << expected;
    };
    // Ireland gets en-US: an English locale does not get en-GB just for being European. Likewise
    // pt_AO below gets pt-BR, not pt-PT.
    row("deepl", "en_IE", "en-US");
    row("deepl", "en_GB", "en-GB");
    row("deepl", "pt_AO", "pt-BR");
    row("deepl", "pt_PT", "pt-PT");
    row("deepl", "zh_SG", "zh-Hans");
    row("deepl", "zh_HK", "zh-Hant");
    row("deepl", "nn_NO", "nb");
    row("deepl", "ca_ES", "ca");
    // The same language has a different code per provider: Norwegian is "no" here but "nb" for
    // deepl and azure.
    row("google", "nb_NO", "no");
    row("google", "zh_HK", "zh-TW");
    row("google", "zh_TW", "zh-TW");
    row("google", "zh_CN", "zh-CN");
    row("google", "pt_PT", "pt");
    row("google", "de_DE", "de");
    row("azure", "pt_BR", "pt");
    row("azure", "pt_PT", "pt-pt");
    row("azure", "nn_NO", "nb");
    row("azure", "zh_MO", "zh-Hant");
    // The C locale names no language: each client's English fallback.
    row("google", "C", "en");
    row("deepl", "C", "en-US");
    row("azure", "C", "en");
}

void TestParagraphs::defaultTargets()
{
    QFETCH(QString, provider);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    Config config(dir.filePath("config.ini"));
    QCOMPARE(createTranslator(provider, &config)->defaultTarget(locale), expected);
}

void TestParagraphs::endpointOverrides_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080" << true;
    QTest::newRow("127.0.0.2") << "http://127.0.0.2:8080/" << true;
    QTest::newRow("localhost") << "http://localhost:1" << true;
    QTest::newRow("::1") << "http://[::1]:1" << true;
    QTest::newRow("private address") << "http://192.168.1.2" << false;
    QTest::newRow("public host") << "https://example.com" << false;
    // The host only begins like a loopback address and is really a name, so comparing prefixes
    // would wrongly accept it.
    QTest::newRow("loopback-looking name") << "http://127.0.0.1.example.com" << false;
}

void TestParagraphs::endpointOverrides()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    // Must exist before the environment is read, or the "ignored" message would be missed.
    test::MessageCapture log;
    qputenv("KV_TRANSLATE_DEEPL_PAID_URL", value.toUtf8());
    const translate::Endpoints e = translate::endpointsFromEnvironment();
    // Cleared before the first comparison, because a failing QCOMPARE returns at once and would
    // leave the variable set for later rows.
    qunsetenv("KV_TRANSLATE_DEEPL_PAID_URL");
    QString expected = accepted ? value : translate::Endpoints().deeplPaid;
    while (expected.endsWith(QLatin1Char('/')))
        expected.chop(1);
    QCOMPARE(e.deeplPaid, expected);
    // Overriding one endpoint must not disturb another.
    QCOMPARE(e.google, translate::Endpoints().google);
    QCOMPARE(log.contains(QStringLiteral("KV_TRANSLATE_DEEPL_PAID_URL ignored")), !accepted);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestParagraphs)
#include "test_paragraphs.moc"
