// The system engine without a language tag under the C locale: Chinese
// reads as Chinese, English as English.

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
