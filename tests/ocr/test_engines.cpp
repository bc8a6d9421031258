// The factory, and both engines through one table of images: what any
// engine behind the interface must do alike.

#include "ocr/OcrEngineFactory.h"
#include "ocr/OrtBinding.h"
#include "ocr/RapidOcrEngine.h"
#include "ocr/TessOcrEngine.h"

#include "OcrFixtures.h"

#include <QtTest>

using namespace kv;

// Checks how an OCR engine is chosen and that both engines answer alike, always through
// createOcrEngine and the engine interface. The slots share no engine or fixture: each makes its
// own from the installed models or from an empty folder. What they do share is the process, and
// with it the runtime library. Qt Test runs the slots in the order declared, so the check that the
// library is still unloaded has to stand before the slots that recognize images.
class EnginesTest : public QObject {
    Q_OBJECT
private slots:
    // First: the runtime, once loaded, stays for the whole process.
    void runtimeWaitsForTheFirstRecognition();
    void factory_data();
    void factory();
    void choices();
    void sameImagesBothEngines_data();
    void sameImagesBothEngines();
};

// Making the engine, asking what it offers and listing the engines (the
// program's start and its settings dialog) leave the large runtime library
// unloaded; the first recognition loads it.
void EnginesTest::runtimeWaitsForTheFirstRecognition()
{
    // Holds only while nothing earlier in this process has recognized with the rapid engine.
    QVERIFY(!ort::runtimeLoaded());
    const auto engine = createOcrEngine("rapid", test::installedModels());
    QCOMPARE(QString(engine->metaObject()->className()), QString("kv::RapidOcrEngine"));
    QVERIFY(engine->isAvailable());
    QVERIFY(!engine->availableLanguages().isEmpty());
    QCOMPARE(ocrEngineChoices(test::installedModels()), QStringList{"rapid"});
    // Asked again after the calls above, so that a load hidden in any of them shows up here.
    QVERIFY(!ort::runtimeLoaded());

    // The answer comes as a future, and the wait below keeps the event loop running instead of
    // blocking. The minute also has to cover loading the library.
    const auto future = engine->recognize(test::renderLines({"Invoice 4711"}, QSize(400, 80)), "en-US");
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000);
    QVERIFY(ort::runtimeLoaded());
    QCOMPARE(future.result().value.text, QString("Invoice 4711"));
}

void EnginesTest::factory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("models");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("id"); // the engine in use, as the program logs it
    QTest::addColumn<bool>("warned");
    // The kind is matched whatever its case, but the id is always the lower-case "rapid".
    for (const char* kind : {"rapid", "RAPID", "Rapid"})
        QTest::addRow("%s with models", kind) << kind << true << "kv::RapidOcrEngine" << "rapid" << false;
    // The one row that warns: rapid was asked for and could not be had. The Tesseract engine that
    // steps in goes by the id "windows".
    QTest::newRow("rapid without models") << "rapid" << false << "kv::TessOcrEngine" << "windows" << true;
    // An empty or unknown kind gets Tesseract silently, even though the models are there.
    for (const char* kind : {"", "windows", "xyz"})
        QTest::addRow("'%s'", kind) << kind << true << "kv::TessOcrEngine" << "windows" << false;
}

void EnginesTest::factory()
{
    QFETCH(QString, kind);
    QFETCH(bool, models);
    QFETCH(QString, className);
    QFETCH(QString, id);
    QFETCH(bool, warned);
    QTemporaryDir empty;
    const QString folder = models ? test::installedModels() : empty.path();
    // Must exist before the engine is made, or the warning logged while making it would be missed.
    test::MessageCapture log;
    const auto engine = createOcrEngine(kind, folder);
    QCOMPARE(QString(engine->metaObject()->className()), className);
    QCOMPARE(ocrEngineId(*engine), id);
    int warnings = 0;
    // Counted and not just looked for, so a warning logged twice fails as well.
    for (const QString& line : log.lines())
        warnings += line.contains("Built-in OCR engine unavailable (models missing in " + folder + "), using Tesseract OCR");
    QCOMPARE(warnings, warned ? 1 : 0);
    // Without a fallback the log must hold nothing at all, not merely lack this warning.
    if (!warned)
        QVERIFY(log.lines().isEmpty());
}

void EnginesTest::choices()
{
    QTemporaryDir empty;
    QCOMPARE(ocrEngineChoices(test::installedModels()), QStringList{"rapid"});
    // One engine is offered, not both: without models the list names Tesseract alone.
    QCOMPARE(ocrEngineChoices(empty.path()), QStringList{"windows"});
}

void EnginesTest::sameImagesBothEngines_data()
{
    const QStringList invoice{"Invoice 4711", "Total 12.50 EUR"};
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QImage>("image");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text"); // the text, or the error
    QImage blank(400, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    for (const char* kind : {"rapid", "windows"}) {
        QTest::addRow("%s: two lines", kind) << kind << test::renderLines(invoice, QSize(600, 140)) << true
                                             << invoice.join('\n');
        // Qt::transparent is black with zero alpha, so an engine that drops the alpha sees black
        // text on black.
        QTest::addRow("%s: dark text on transparency", kind)
            << kind
            << test::renderLines(invoice, QSize(600, 140), "DejaVu Sans", 28, Qt::transparent, Qt::black,
                                 QImage::Format_ARGB32)
            << true << invoice.join('\n');
        QTest::addRow("%s: light text on a dark theme", kind)
            << kind << test::renderLines(invoice, QSize(600, 140), "DejaVu Sans", 28, QColor(30, 30, 30), QColor(230, 230, 230))
            << true << invoice.join('\n');
        // No text is a success with an empty result, while a null image is an error with a
        // message.
        QTest::addRow("%s: blank", kind) << kind << blank << true << "";
        QTest::addRow("%s: null", kind) << kind << QImage() << false << "Nothing to recognize: the image is empty.";
    }
}

void EnginesTest::sameImagesBothEngines()
{
    QFETCH(QString, kind);
    QFETCH(QImage, image);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    const auto engine = createOcrEngine(kind, test::installedModels());
    const auto future = engine->recognize(image, "en-US");
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000);
    // A failure too arrives as the future's one result.
    QCOMPARE(future.resultCount(), 1);
    const Result<OcrResult> r = future.result();
    QCOMPARE(r.ok, ok);
    QCOMPARE(ok ? r.value.text : r.error, text);
    QStringList lines;
    // The lines have to add up to the text, and after an error both have to be empty.
    for (const OcrLine& l : r.value.lines)
        lines.append(l.text);
    QCOMPARE(lines.join('\n'), r.value.text);
    // The rapid engine reports its own language whatever was asked for, while Tesseract reports
    // the "en-US" it was given. Where nothing was read the language is left unchecked.
    if (ok && !text.isEmpty())
        QCOMPARE(r.value.language, QString(kind == "rapid" ? "zh-Hans-CN" : "en-US"));
}

QTEST_MAIN(EnginesTest)
#include "test_engines.moc"
