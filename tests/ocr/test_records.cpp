// The result records: empty values of failures, and their journey through a
// queued signal from a worker thread.

#include "ocr/IOcrEngine.h"

#include <QThread>
#include <QtTest>

using namespace kv;

namespace {

// A stand-in engine whose worker emits progress the way real engines do.
class EmittingEngine : public IOcrEngine {
public:
    bool isAvailable() const override { return true; }
    QStringList availableLanguages() override { return {}; }
    QFuture<Result<OcrResult>> recognize(const QImage&, const QString&) override
    {
        nextRequestId();
        return {};
    }
};

} // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private slots:
    void failureCarriesEmptyValue();
    void resultCrossesThreads();
};

void RecordsTest::failureCarriesEmptyValue()
{
    const Result<OcrResult> failed = failureResult<OcrResult>("x");
    QVERIFY(!failed.ok);
    QVERIFY(failed.value.text.isEmpty() && failed.value.lines.isEmpty() && failed.value.language.isEmpty());
    QCOMPARE(failed.value.textAngle, 0.0);
    QCOMPARE(failed.error, QStringLiteral("x"));
    const Result<OcrResult> empty = successResult(OcrResult{});
    QVERIFY(empty.ok);
    QVERIFY(empty.error.isEmpty());
}

void RecordsTest::resultCrossesThreads()
{
    EmittingEngine engine;
    engine.recognize({}, {});
    QCOMPARE(engine.lastRequestId(), quint64(1));
    // The receiver lives on this thread, so the connection is queued: this
    // fails when the record is not known to the meta-type system.
    OcrResult got;
    quint64 id = 0;
    bool received = false;
    connect(&engine, &IOcrEngine::partialResult, this, [&](const OcrResult& soFar, int, int, quint64 requestId) {
        got = soFar;
        id = requestId;
        received = true;
    });
    QThread worker;
    worker.start();
    auto* context = new QObject;
    context->moveToThread(&worker);
    OcrResult r;
    r.text = "a\nb";
    r.lines = {OcrLine{"a", QRectF(1, 2, 3, 4), {}}, OcrLine{"b", QRectF(), {}}};
    QMetaObject::invokeMethod(context, [&] { emit engine.partialResult(r, 1, 2, 1); }, Qt::BlockingQueuedConnection);
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    QTRY_VERIFY_WITH_TIMEOUT(received, 10000);
    QCOMPARE(got.text, r.text);
    QCOMPARE(got.lines.size(), 2);
    QCOMPARE(got.lines[0].box, QRectF(1, 2, 3, 4));
    QVERIFY(got.lines[1].box.isNull());
    QCOMPARE(id, quint64(1));
}

QTEST_GUILESS_MAIN(RecordsTest)
#include "test_records.moc"
