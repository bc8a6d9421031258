// The built-in engine end to end on the real PP-OCR files: English and
// Chinese lines, a line turned upside down, two columns, blank and
// transparent images, broken and missing files, the automatic second pass,
// an engine destroyed while it works and one that hands its buffers back,
// and its models after a longer idle time.

#include "ocr/RapidOcrEngine.h"

#include "OcrFixtures.h"

#include <QtTest>

using namespace kv;

using test::waitFor;

namespace {


const QStringList kInvoice{"Invoice 4711", "Total 12.50 EUR"};

QImage invoice()
{
    return test::renderLines(kInvoice, QSize(600, 140));
}

// A models folder of links to the installed files, which a test may break.
struct Folder {
    QTemporaryDir dir;
    explicit Folder(const QStringList& names = {test::kDetector, test::kRecognizer, test::kClassifier, test::kKeys})
    {
        test::linkModels(dir.path(), names);
    }
    QString path(const QString& name = {}) const { return name.isEmpty() ? dir.path() : dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile::remove(path(name));
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

// Ten lines "Line N: quick brown fox" in DejaVu Sans 28 px on a white
// 1200 x 600 page, baselines 55 px apart, drawn by ImageMagick
// (convert -size 1200x600 xc:white -font DejaVu-Sans -pointsize 28
// -annotate +20+55 'Line 1: quick brown fox' ...).
QImage plainPage()
{
    const QImage page(test::sourceDir() + "/tests/ocr/data/plain-page-dejavu-sans-28.png");
    return page.convertToFormat(QImage::Format_RGB32);
}

QString plainLines(int first, int last)
{
    QStringList lines;
    for (int n = first; n <= last; ++n)
        lines << QStringLiteral("Line %1: quick brown fox").arg(n);
    return lines.join('\n');
}

QByteArray head(const QString& installed, int n)
{
    QFile f(test::modelPath(installed));
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

} // namespace

class RapidEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsLinesWithProgress();
    void images_data();
    void images();
    void missingModelsFinishAtOnce();
    void corruptDetectorFailsThenRecovers();
    void brokenClassifierIsSkipped();
    void automaticSecondPass();
    void destroyedWhileWorking();
    void readsAhead();
    void releasesMemoryWhenIdle();
    void handsModelsBackWhenIdle();

private:
    std::unique_ptr<RapidOcrEngine> engine_;
    int regionsDone_ = 0;
};

void RapidEngineTest::initTestCase()
{
    engine_ = std::make_unique<RapidOcrEngine>();
    QVERIFY2(engine_->isAvailable(), qPrintable(engine_->unavailableReason()));
    QCOMPARE(engine_->availableLanguages(), (QStringList{"zh-Hans-CN", "en-US"}));
}

void RapidEngineTest::readsLinesWithProgress()
{
    test::MessageCapture log;
    QList<QList<QVariant>> partials;
    connect(engine_.get(), &IOcrEngine::partialResult, this,
            [&](const OcrResult& soFar, int done, int total, quint64 id) {
                partials.append({soFar.text, done, total, id});
            });
    QImage img = invoice();
    img.setDevicePixelRatio(2.0);
    const auto future = engine_->recognize(img, "en-US");
    const quint64 id = engine_->lastRequestId();
    const Result<OcrResult> r = waitFor(future);
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, kInvoice.join('\n'));
    QCOMPARE(r.value.language, QStringLiteral("zh-Hans-CN"));
    QCOMPARE(r.value.lines.size(), 2);
    // Boxes in logical pixels: the 600 x 140 image at ratio 2 is 300 x 70.
    for (const OcrLine& line : r.value.lines) {
        QVERIFY2(QRectF(0, 0, 300, 70).contains(line.box), qPrintable(QString::number(line.box.right())));
        QCOMPARE(line.words.size(), 1);
        QCOMPARE(line.words[0].box, line.box);
    }
    QVERIFY(r.value.lines[0].box.bottom() <= r.value.lines[1].box.top() + 2);
    QTRY_COMPARE(partials.size(), 3);
    disconnect(engine_.get(), &IOcrEngine::partialResult, this, nullptr);
    QCOMPARE(partials.first(), (QList<QVariant>{QString(), 0, 2, id}));
    QCOMPARE(partials.last(), (QList<QVariant>{kInvoice.join('\n'), 2, 2, id}));
    QTRY_VERIFY(log.contains("2 lines in "));
}

void RapidEngineTest::images_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("text");
    // Each crop is turned upright; the page itself stays turned, so its
    // lines come bottom line first.
    QTest::newRow("upside down, turned by the classifier")
        << invoice().mirrored(true, true) << "" << QStringList{kInvoice[1], kInvoice[0]}.join('\n');
    QTest::newRow("Chinese") << test::renderLines({QString::fromUtf16(u"识别中文文本")}, QSize(360, 80),
                                                  "WenQuanYi Micro Hei", 32)
                             << "" << QString::fromUtf16(u"识别中文文本");
    // Two columns: rows are read left column first, then the right one.
    QImage columns(800, 140, QImage::Format_RGB32);
    columns.fill(Qt::white);
    {
        QPainter p(&columns);
        p.drawImage(0, 0, test::renderLines({"Name", "Size"}, QSize(300, 140)));
        p.drawImage(420, 0, test::renderLines({"Report", "4096"}, QSize(300, 140)));
    }
    QTest::newRow("two columns") << columns << "en-US" << "Name\nReport\nSize\n4096";
    QImage transparent = test::renderLines(kInvoice, QSize(600, 140), "DejaVu Sans", 28, Qt::transparent, Qt::black,
                                           QImage::Format_ARGB32);
    QTest::newRow("dark text on transparency") << transparent << "en-US" << kInvoice.join('\n');
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QTest::newRow("blank") << blank << "" << "";
    // The detector's box of a line moves by a pixel with the tile the line
    // lies in, which the page's size sets; a box that cut the descenders
    // lost the third line's spaces on the whole page only.
    const QImage page = plainPage();
    QTest::newRow("plain page") << page << "" << plainLines(1, 10);
    QTest::newRow("plain page, top half") << page.copy(0, 0, 1200, 300) << "" << plainLines(1, 5);
    QTest::newRow("plain page, third line alone") << page.copy(0, 130, 420, 50) << "" << plainLines(3, 3);
}

void RapidEngineTest::images()
{
    QFETCH(QImage, image);
    QFETCH(QString, tag);
    QFETCH(QString, text);
    const Result<OcrResult> r = waitFor(engine_->recognize(image, tag));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, text);
    QCOMPARE(r.value.lines.isEmpty(), text.isEmpty());
}

void RapidEngineTest::missingModelsFinishAtOnce()
{
    struct Case {
        const char* name;
        QStringList files;
    };
    for (const Case& c : {Case{"empty folder", {}}, Case{"no character list", {test::kDetector, test::kRecognizer}}}) {
        Folder folder(c.files);
        RapidOcrEngine engine(nullptr, folder.path());
        QVERIFY2(!engine.isAvailable(), c.name);
        const auto future = engine.recognize(invoice(), "");
        QVERIFY2(future.isFinished(), c.name);
        QCOMPARE(future.result().error,
                 QStringLiteral("The built-in OCR models are missing (folder \"ocr-models\" next to the program)."));
    }
    const Result<OcrResult> null = waitFor(engine_->recognize(QImage(), ""));
    QCOMPARE(null.error, QStringLiteral("Nothing to recognize: the image is empty."));
}

void RapidEngineTest::corruptDetectorFailsThenRecovers()
{
    test::MessageCapture log;
    Folder folder;
    folder.write(test::kDetector, head(test::kDetector, 1000));
    RapidOcrEngine engine(nullptr, folder.path());
    const Result<OcrResult> broken = waitFor(engine.recognize(invoice(), ""));
    QVERIFY(!broken.ok);
    QVERIFY2(broken.error.startsWith("Text recognition failed (") && broken.error.endsWith(" (7)).") &&
                 broken.error.contains("Protobuf parsing failed"),
             qPrintable(broken.error));
    QVERIFY(log.contains("ONNX Runtime failed: "));
    // The failed session is not kept: the restored file is loaded next time.
    QFile::remove(folder.path(test::kDetector));
    test::linkModels(folder.path(), {test::kDetector});
    const Result<OcrResult> good = waitFor(engine.recognize(invoice(), ""));
    QVERIFY2(good.ok, qPrintable(good.error));
    QCOMPARE(good.value.text, kInvoice.join('\n'));
}

void RapidEngineTest::brokenClassifierIsSkipped()
{
    test::MessageCapture log;
    Folder folder;
    folder.write(test::kClassifier, "0123456789");
    RapidOcrEngine engine(nullptr, folder.path());
    for (int i = 0; i < 2; ++i) {
        const Result<OcrResult> r = waitFor(engine.recognize(invoice(), "en-US"));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.value.text, kInvoice.join('\n'));
    }
    int warnings = 0;
    for (const QString& line : log.lines())
        warnings += line.contains("Angle classifier not used") ? 1 : 0;
    QCOMPARE(warnings, 1);
}

void RapidEngineTest::automaticSecondPass()
{
    // A "Japanese" recogniser: the real one, with a-z spelled as hiragana.
    Folder folder;
    QFile::link(test::modelPath(test::kRecognizer), folder.path("japan_PP-OCRv4_rec_mobile.onnx"));
    QString keys = QString::fromUtf8(head(test::kKeys, 1 << 20));
    for (char16_t c = u'a'; c <= u'z'; ++c)
        keys.replace(QString("\n") + QChar(c) + "\n", QString("\n") + QChar(0x3042 + (c - u'a')) + "\n");
    folder.write("japan_dict.txt", keys.toUtf8());
    RapidOcrEngine engine(nullptr, folder.path());
    QCOMPARE(engine.availableLanguages(), (QStringList{"zh-Hans-CN", "en-US", "ja-JP"}));

    struct Case {
        const char* tag;
        const char* language;
        bool switched;
    };
    for (const Case& c : {Case{"", "ja-JP", true}, Case{"en-US", "zh-Hans-CN", false}, Case{"ko-KR", "zh-Hans-CN", false}}) {
        test::MessageCapture log;
        const Result<OcrResult> r = waitFor(engine.recognize(invoice(), c.tag));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.value.language, QString(c.language));
        QTRY_VERIFY(log.contains(" lines in "));
        QCOMPARE(log.contains("Auto language: zh-Hans-CN -> ja-JP"), c.switched);
    }
}

void RapidEngineTest::destroyedWhileWorking()
{
    // A screenful of lines keeps the worker busy long enough to be caught.
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(i + 1);
    const QImage screen = test::renderLines(lines, QSize(1920, 1080));
    auto engine = std::make_unique<RapidOcrEngine>();
    connect(engine.get(), &IOcrEngine::partialResult, this, [this](const OcrResult&, int done, int) {
        regionsDone_ = std::max(regionsDone_, done);
    });
    const auto running = engine->recognize(screen, "");
    const auto queued = engine->recognize(screen, "");
    QTRY_VERIFY_WITH_TIMEOUT(regionsDone_ >= 1, 60000);
    engine.reset();
    // Both futures have their one result before the destructor returns; the
    // queued request, at least, ends as a failure instead of running.
    for (const auto& f : {running, queued}) {
        QVERIFY(f.isFinished());
        QCOMPARE(f.resultCount(), 1);
    }
    QVERIFY(!queued.result().ok);
    QVERIFY2(queued.result().error.contains("closed"), qPrintable(queued.result().error));
}

void RapidEngineTest::readsAhead()
{
    {
        // Missing models: nothing to read, nothing logged, nothing lost.
        test::MessageCapture log;
        Folder empty(QStringList{});
        RapidOcrEngine engine(nullptr, empty.path());
        engine.prepare();
        const Result<OcrResult> r = waitFor(engine.recognize(invoice(), "en-US"));
        QVERIFY(!r.ok);
        QVERIFY(!log.contains("read ahead"));
    }
    test::MessageCapture log;
    RapidOcrEngine engine(nullptr, test::installedModels());
    engine.prepare();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("OCR models read ahead in "), 60000);
    // Queued behind the read-ahead on the one worker, read with what it loaded.
    const Result<OcrResult> r = waitFor(engine.recognize(invoice(), "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, kInvoice.join('\n'));
}

void RapidEngineTest::releasesMemoryWhenIdle()
{
    // Recognitions in a row keep the buffers; the release comes once the
    // engine is idle, and the next recognition reads as before.
    RapidOcrEngine engine;
    QSignalSpy released(&engine, &RapidOcrEngine::memoryReleased);
    // Both queued at once: the worker is never idle between them.
    const auto firstFuture = engine.recognize(invoice(), "en-US");
    const auto secondFuture = engine.recognize(invoice(), "en-US");
    const Result<OcrResult> first = waitFor(firstFuture);
    const Result<OcrResult> second = waitFor(secondFuture);
    QCOMPARE(released.count(), 0);
    QVERIFY(released.wait(RapidOcrEngine::kReleaseAfterIdleMs + 10000));
    const Result<OcrResult> third = waitFor(engine.recognize(invoice(), "en-US"));
    QVERIFY2(third.ok, qPrintable(third.error));
    QCOMPARE(first.value.text, kInvoice.join('\n'));
    QCOMPARE(second.value.text, first.value.text);
    QCOMPARE(third.value.text, first.value.text);
    QVERIFY(released.wait(RapidOcrEngine::kReleaseAfterIdleMs + 10000));
}

void RapidEngineTest::handsModelsBackWhenIdle()
{
    // Read ahead once however often it is asked; handed back after the idle
    // time with no recognition; read again by the next recognition, which
    // starts the idle time anew.
    test::MessageCapture log;
    RapidOcrEngine engine(nullptr, test::installedModels());
    engine.setUnloadAfterIdle(500);
    QSignalSpy unloaded(&engine, &RapidOcrEngine::modelsUnloaded);
    engine.prepare();
    engine.prepare();
    const auto readAheads = [&log] { return log.lines().filter("OCR models read ahead in ").size(); };
    QTRY_COMPARE_WITH_TIMEOUT(unloaded.count(), 1, 60000);
    QCOMPARE(readAheads(), 1);
    QVERIFY(log.contains("OCR models unloaded after "));
    const Result<OcrResult> r = waitFor(engine.recognize(invoice(), "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.text, kInvoice.join('\n'));
    QTRY_COMPARE_WITH_TIMEOUT(unloaded.count(), 2, 60000);
    // Handed back, a read-ahead reads them again.
    engine.prepare();
    QTRY_COMPARE_WITH_TIMEOUT(unloaded.count(), 3, 60000);
    QCOMPARE(readAheads(), 2);
}

QTEST_MAIN(RapidEngineTest)
#include "test_rapid_engine.moc"
