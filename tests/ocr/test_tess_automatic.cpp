// The system engine without a language tag under the C locale: Chinese
// reads as Chinese (its words not broken up), English as English.

#include "ocr/ScriptScore.h"
#include "ocr/TessLanguages.h"
#include "ocr/TessOcrEngine.h"

#include "OcrFixtures.h"

#include <QApplication>
#include <QtTest>

using namespace kv;

class TessAutomaticTest : public QObject {
    Q_OBJECT
private slots:
    void codes_data();
    void codes();
    void readsEitherScript_data();
    void readsEitherScript();
    void scriptCode_data();
    void scriptCode();
    void chineseKeepsItsWordBreaks_data();
    void chineseKeepsItsWordBreaks();
    void poorLatinReadingReadAgain_data();
    void poorLatinReadingReadAgain();
};

void TessAutomaticTest::codes_data()
{
    QTest::addColumn<QStringList>("ui");
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("codes");
    QTest::newRow("C locale") << QStringList{"C"} << QStringList{"chi_sim", "eng"} << "eng+chi_sim";
    QTest::newRow("German locale") << QStringList{"de-DE"} << QStringList{"chi_sim", "deu", "eng", "fra"}
                                   << "deu+chi_sim+eng";
    QTest::newRow("Chinese locale") << QStringList{"zh-CN"} << QStringList{"chi_sim", "eng"} << "chi_sim+eng";
    QTest::newRow("vertical packs left out")
        << QStringList{"en-US"} << QStringList{"chi_sim", "chi_sim_vert", "eng", "jpn"} << "eng+chi_sim+jpn";
    QTest::newRow("nothing installed") << QStringList{"en-US"} << QStringList{} << "";
}

void TessAutomaticTest::codes()
{
    QFETCH(QStringList, ui);
    QFETCH(QStringList, installed);
    QFETCH(QString, codes);
    QCOMPARE(tess::automaticCodes(ui, installed), codes);
}

void TessAutomaticTest::readsEitherScript_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::newRow("Chinese") << QStringLiteral("是否保存对文件的更改") << "WenQuanYi Micro Hei";
    QTest::newRow("English") << QStringLiteral("Save changes before closing") << "DejaVu Sans";
}

void TessAutomaticTest::readsEitherScript()
{
    QFETCH(QString, text);
    QFETCH(QString, family);
    QVERIFY(tess::installedCodes(tess::tessdataFolder()).contains("chi_sim"));
    TessOcrEngine engine;
    const Result<OcrResult> r =
        test::waitFor(engine.recognize(test::renderLines({text}, QSize(700, 100), family, 28), QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(QString(r.value.text).remove(' '), QString(text).remove(' '));
}

void TessAutomaticTest::scriptCode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QString>("code");
    QTest::newRow("Chinese under English") << QStringLiteral("版 本 2.1.0") << "eng+chi_sim" << "chi_sim";
    QTest::newRow("Chinese pack leads already") << QStringLiteral("版本 2.1.0") << "chi_sim+eng" << "";
    QTest::newRow("one Han letter") << QStringLiteral("Price 5 元") << "eng+chi_sim" << "";
    QTest::newRow("English") << "Save changes" << "eng+chi_sim" << "";
    QTest::newRow("kana tell Japanese") << QStringLiteral("設定を開く") << "eng+chi_sim+jpn" << "jpn";
    QTest::newRow("Hangul tells Korean") << QStringLiteral("설정 열기") << "eng+chi_sim+kor" << "kor";
    QTest::newRow("Han with no Chinese pack") << QStringLiteral("設定") << "eng+jpn" << "jpn";
    QTest::newRow("script without its pack") << QStringLiteral("설정 열기") << "eng+chi_sim" << "";
}

void TessAutomaticTest::scriptCode()
{
    QFETCH(QString, text);
    QFETCH(QString, codes);
    QFETCH(QString, code);
    QCOMPARE(tess::scriptCode(text, codes), code);
}

// Read under "eng+chi_sim", these came back as "版 本 2.1.0 (64 位 )" and
// "请 运行 make -j8 后 重 试".
void TessAutomaticTest::chineseKeepsItsWordBreaks_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("version") << QStringLiteral("版本 2.1.0 (64 位)");
    QTest::newRow("command") << QStringLiteral("请运行 make -j8 后重试");
}

void TessAutomaticTest::chineseKeepsItsWordBreaks()
{
    QFETCH(QString, text);
    TessOcrEngine engine;
    const Result<OcrResult> r =
        test::waitFor(engine.recognize(test::renderLines({text}, QSize(520, 70), "WenQuanYi Micro Hei", 22), QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, text);
    QCOMPARE(r.value.language, QStringLiteral("zh-Hans-CN"));
}

// The letters of a text that are of one kind, in order.
QString lettersOf(const QString& text, bool (*kind)(QChar))
{
    QString out;
    for (const QChar c : text)
        if (kind(c))
            out += c;
    return out;
}

void TessAutomaticTest::poorLatinReadingReadAgain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    // Chinese lines read under "eng+chi_sim" as Latin letters ("SK 14:05:
    // Bik", "SR 14:05 - Bik", "HA 2.1.0 (64 位 )"), with too few CJK letters
    // left to ask for a second pass.
    QTest::newRow("time 12 px") << QStringLiteral("今天 14:05 · 已读") << 12;
    QTest::newRow("time 14 px") << QStringLiteral("今天 14:05 · 已读") << 14;
    QTest::newRow("time 20 px") << QStringLiteral("今天 14:05 · 已读") << 20;
    QTest::newRow("version 12 px") << QStringLiteral("版本 2.1.0 (64 位)") << 12;
    // English lines that Tesseract is less sure of stay English.
    QTest::newRow("English 12 px") << QStringLiteral("Save changes before closing") << 12;
    QTest::newRow("English date 14 px") << QStringLiteral("Updated 2026-03-08 14:05") << 14;
}

void TessAutomaticTest::poorLatinReadingReadAgain()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    QFont f("WenQuanYi Micro Hei");
    if (QFontInfo(f).family() != f.family())
        QFAIL("font WenQuanYi Micro Hei is not installed (scripts/install-deps.sh)");
    TessOcrEngine engine;
    const QImage line = test::renderLines({text}, QSize(360, pixelSize * 3 + 10), f.family(), pixelSize);
    const Result<OcrResult> r = test::waitFor(engine.recognize(line, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The Han letters and the digits come back; how a middle dot or a
    // colon reads is the recogniser's own matter.
    const auto han = [](QChar c) { return isHan(c); };
    const auto digit = [](QChar c) { return c.isDigit(); };
    QCOMPARE(lettersOf(r.value.text, han), lettersOf(text, han));
    QCOMPARE(lettersOf(r.value.text, digit), lettersOf(text, digit));
}

int main(int argc, char** argv)
{
    // The locale is read once, from the environment the program starts with.
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    qunsetenv("LANGUAGE");
    QApplication app(argc, argv);
    TessAutomaticTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_tess_automatic.moc"
