// Our ONNX Runtime binding and the model layer: image tensors, the
// dictionary format, sessions on the real PP-OCR files (also with their
// memory handed back after a run) and on broken ones.

#include "ocr/ModelSession.h"

#include "OcrFixtures.h"

#include <QtTest>

using namespace kv;

// Checks the model layer from the bottom up: pixel conversion and dictionary parsing first, on
// tiny inputs with known answers, then sessions on the real model files, and last loads and runs
// that have to fail. Qt Test runs the slots in declaration order, and a slot ending in _data fills
// the rows for the slot of the same name. No state is shared between tests: each one that needs a
// runtime environment or a temporary folder makes its own. Expected values are mostly exact, so a
// change in plane order, padding or parsing shows up here.
class ModelSessionTest : public QObject {
    Q_OBJECT
private slots:
    void tensorPlanesAndPadding();
    void imageNetPinsColourToPlane();
    void opaqueImage_data();
    void opaqueImage();
    void dictionary_data();
    void dictionary();
    void realDictionary();
    void sessionsOfRealModels();
    void brokenModels_data();
    void brokenModels();
    void wrongInputShapeThrows();
    void runtimePagedOutRunsAgain();
};

void ModelSessionTest::tensorPlanesAndPadding()
{
    QImage red(3, 2, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const OcrTensor t = imageToTensor(red, 4, 3, Normalization::Symmetric);
    QCOMPARE(t.data.size(), size_t(3 * 4 * 3));
    // Planes lie one after another, 4 * 3 = 12 floats each, rows inside a plane: plane 2, y 1, x 2
    // is index 24 + 4 + 2 = 30. Red fills plane 2, so the order is blue, green, red. Symmetric
    // maps 0 to -1 and 255 to 1, while padding is 0, a value distinct from black.
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                const float v = t.data[size_t(plane * 12 + y * 4 + x)];
                const bool inside = x < 3 && y < 2;
                const float want = !inside ? 0.0f : plane == 2 ? 1.0f : -1.0f;
                QCOMPARE(v, want);
            }
}

void ModelSessionTest::imageNetPinsColourToPlane()
{
    // White gives the three planes the same input, 1.0, so only the mean and deviation tell them
    // apart: about 2.640, 2.429 and 2.249. Swapped statistics would miss the tolerance by far.
    QImage white(1, 1, QImage::Format_RGB32);
    white.fill(Qt::white);
    const OcrTensor t = imageToTensor(white, 1, 1, Normalization::ImageNet);
    QVERIFY(qAbs(t.data[0] - (1 - 0.406f) / 0.225f) < 1e-5); // blue plane, blue statistics
    QVERIFY(qAbs(t.data[1] - (1 - 0.456f) / 0.224f) < 1e-5);
    QVERIFY(qAbs(t.data[2] - (1 - 0.485f) / 0.229f) < 1e-5);
}

void ModelSessionTest::opaqueImage_data()
{
    QTest::addColumn<QImage>("input");
    QTest::addColumn<QRgb>("pixel");
    QImage transparent(4, 4, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    QTest::newRow("transparent becomes white") << transparent << QRgb(0xffffffff);
    QImage halfBlack(4, 4, QImage::Format_ARGB32_Premultiplied);
    halfBlack.fill(QColor(0, 0, 0, 128));
    // Alpha 128 leaves 255 - 128 = 127 of the white, which is 0x7f.
    QTest::newRow("half-transparent black over white") << halfBlack << QRgb(0xff7f7f7f);
    QImage gray(4, 4, QImage::Format_Grayscale8);
    gray.fill(QColor(10, 10, 10));
    QTest::newRow("gray converted") << gray << QRgb(0xff0a0a0a);
}

void ModelSessionTest::opaqueImage()
{
    QFETCH(QImage, input);
    QFETCH(QRgb, pixel);
    // The kv:: is needed: inside this class the plain name finds the test slot instead of the
    // function.
    const QImage out = kv::opaqueImage(input);
    QCOMPARE(out.format(), QImage::Format_RGB32);
    QCOMPARE(out.size(), input.size());
    QVERIFY2(qAbs(qRed(out.pixel(1, 1)) - qRed(pixel)) <= 1, qPrintable(QString::number(out.pixel(1, 1), 16)));

    QImage rgb(2, 2, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    QCOMPARE(kv::opaqueImage(rgb).cacheKey(), rgb.cacheKey()); // shared, not copied
}

void ModelSessionTest::dictionary_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("CRLF, empty line skipped") << QByteArray("a\r\n\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("no final line feed") << QByteArray("x") << QStringList{"x"};
    QTest::newRow("a space is an entry") << QByteArray(" \n") << QStringList{" "};
    // QChar counts U+3000 as white space, so a loader that trimmed its lines would lose this
    // entry.
    QTest::newRow("ideographic space kept") << QString(QChar(0x3000)).toUtf8() << QStringList{QString(QChar(0x3000))};
    QTest::newRow("several characters one entry") << QByteArray("ab\nc") << QStringList{"ab", "c"};
}

void ModelSessionTest::dictionary()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QTemporaryDir dir;
    QFile f(dir.filePath("keys.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the bytes to disk before the loader opens the file by name.
    f.close();
    QCOMPARE(loadDictionary(f.fileName()), entries);
    QCOMPARE(loadDictionary(dir.filePath("missing.txt")), QStringList());
    QCOMPARE(loadDictionary(dir.path()), QStringList()); // a folder reads as nothing
}

void ModelSessionTest::realDictionary()
{
    const QStringList keys = loadDictionary(test::modelPath(test::kKeys));
    QCOMPARE(keys.size(), 6623);
    QCOMPARE(keys[0], QStringLiteral("'"));
    // An entry's position matters as well as its text: dropping this one as blank would move every
    // later entry down by one.
    QCOMPARE(keys[5709], QString(QChar(0x3000)));
}

void ModelSessionTest::sessionsOfRealModels()
{
    ort::Environment env;
    struct Case {
        const char* file;
        const char* output;
        OcrTensor input;
        std::vector<int64_t> dims;
    };
    auto blank = [](int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::white);
        return img;
    };
    std::vector<Case> cases;
    cases.push_back({test::kDetector, "sigmoid_0.tmp_0", imageToTensor(blank(96, 64), 96, 64, Normalization::ImageNet),
                     {1, 1, 64, 96}});
    cases.push_back({test::kClassifier, "softmax_0.tmp_0",
                     imageToTensor(blank(192, 48), 192, 48, Normalization::Symmetric), {1, 2}});
    // A width of 480 gives 60 steps, one per 8 pixels. Each step has 6625 scores, two more than
    // the dictionary's 6623 entries.
    cases.push_back({test::kRecognizer, "softmax_11.tmp_0",
                     imageToTensor(blank(480, 48), 480, 48, Normalization::Symmetric), {1, 60, 6625}});
    for (const Case& c : cases) {
        const ModelSession s = loadSession(env, test::modelPath(c.file));
        QCOMPARE(s.inputName, std::string("x"));
        QCOMPARE(s.outputName, std::string(c.output));
        const ModelOutput out = runModel(s, c.input);
        QCOMPARE(out.dims, c.dims);
        int64_t n = 1;
        for (int64_t d : out.dims)
            n *= d;
        QCOMPARE(int64_t(out.values.size()), n);
        // Only the classifier's output has two dimensions; its two softmax scores must add up to
        // 1.
        if (c.dims.size() == 2)
            QVERIFY(qAbs(out.values[0] + out.values[1] - 1.0f) < 1e-4f);
        // Handing the arena back changes nothing of the run or of the next.
        QCOMPARE(runModel(s, c.input, AfterRun::ReleaseArena).values, out.values);
        // This run follows one that released the arena, so it has to get its memory anew. The
        // vectors are compared with ==, with no tolerance.
        QCOMPARE(runModel(s, c.input).values, out.values);
    }
}

void ModelSessionTest::brokenModels_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << "missing" << 3;
    QTest::newRow("truncated detector") << "truncated" << 7;
    QTest::newRow("nine garbage bytes") << "garbage" << 1;
    QTest::newRow("a folder") << "folder" << 2;
}

void ModelSessionTest::brokenModels()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QTemporaryDir dir;
    // For "missing" nothing is created at this path.
    const QString path = dir.filePath("model.onnx");
    if (kind == "truncated" || kind == "garbage") {
        QFile src(test::modelPath(test::kDetector));
        QVERIFY(src.open(QIODevice::ReadOnly));
        // Leaving this block destroys the file object, which closes and flushes it, so the load
        // below sees all the bytes.
        QFile dst(path);
        QVERIFY(dst.open(QIODevice::WriteOnly));
        dst.write(kind == "garbage" ? QByteArray("123456789") : src.read(1000));
    } else if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("model.onnx"));
    }
    ort::Environment env;
    try {
        loadSession(env, path);
        // QFAIL returns from the slot, so a load that succeeds can't pass unnoticed. Only OrtError
        // is caught; another exception type would escape the test.
        QFAIL("loading a broken model succeeded");
    } catch (const OrtError& e) {
        QCOMPARE(e.code(), code);
        QVERIFY(ortErrorText(e).endsWith(QStringLiteral(" (%1)").arg(code)));
    }
}

void ModelSessionTest::wrongInputShapeThrows()
{
    // Declared before the session and so destroyed after it.
    ort::Environment env;
    const ModelSession rec = loadSession(env, test::modelPath(test::kRecognizer));
    // The recogniser refuses a height of 32 and takes 48; the width of 100 is the same in both
    // runs, so the height alone decides.
    QImage img(100, 32, QImage::Format_RGB32);
    img.fill(Qt::white);
    QVERIFY_THROWS_EXCEPTION(OrtError, runModel(rec, imageToTensor(img, 100, 32, Normalization::Symmetric)));
    // The session stays usable after a refused run.
    QCOMPARE(runModel(rec, imageToTensor(img, 100, 48, Normalization::Symmetric)).dims.size(), size_t(3));
}

// The runtime's pages go back while it is idle and come again when it
// runs: the library's own written pages (its data, its relocated tables)
// must survive that, so the next run gives the same values.
void ModelSessionTest::runtimePagedOutRunsAgain()
{
    QImage blank(64, 48, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const OcrTensor input = imageToTensor(blank, 64, 48, Normalization::Symmetric);
    std::vector<float> first;
    {
        // The inner scope ends the session and then the environment before any page is handed
        // back; only the values outlive it.
        ort::Environment env;
        first = runModel(loadSession(env, test::modelPath(test::kRecognizer)), input).values;
    }
    // The library stays loaded after its last environment is gone, which is what leaves pages to
    // hand back.
    QVERIFY(ort::runtimeLoaded());
    QVERIFY(ort::pageOutRuntime() > 0);
    ort::Environment env;
    QCOMPARE(runModel(loadSession(env, test::modelPath(test::kRecognizer)), input).values, first);
    // Here the second environment is still alive, though its temporary session is already gone.
    QVERIFY(ort::pageOutRuntime() > 0);
}

// No GUI application is needed, since the tests only fill and convert QImage objects.
QTEST_GUILESS_MAIN(ModelSessionTest)
#include "test_modelsession.moc"
