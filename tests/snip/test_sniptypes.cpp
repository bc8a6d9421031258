/*
 * Checks the structs that carry a snip's request and its result: what they hold by default, and
 * that their fields arrive intact through queued signals. Registration runs once, ahead of both
 * tests. No GUI application is needed, as QImage works without one.
 */
#include "snip/SnipTypes.h"

#include <QtTest>

using namespace kv;

namespace {

// Sends one request and one result through queued connections, as the
// controller's start slot and finished signal carry them.
class Relay : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void request(const kv::SnipRequest& r);
    void result(const kv::SnipResult& r);
};

} // namespace

class SnipTypesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerSnipTypes(); }
    void defaultsAskForAnInteractiveClipboardSnip();
    void queuedConnectionsCarryEveryField();
};

void SnipTypesTest::defaultsAskForAnInteractiveClipboardSnip()
{
    const SnipRequest q;
    QCOMPARE(q.dest, int(SnipDestination::Clipboard));
    QVERIFY(q.outputPath.isEmpty());
    QVERIFY(!q.fullscreen);
    QVERIFY(!q.finishOnRelease);
    // dragStart is an optional, so this asks whether a point is present; a drag starting at (0, 0)
    // would count as set.
    QVERIFY(!q.dragStart);

    const SnipResult r;
    QVERIFY(r.image.isNull());
    QVERIFY(r.rect.isNull());
    QVERIFY(r.selectionPhys.isNull());
    QCOMPARE(r.dest, 0);
    QVERIFY(r.outputPath.isEmpty());
}

void SnipTypesTest::queuedConnectionsCarryEveryField()
{
    // Lookup by name succeeds only for a registered type, so a struct left out of
    // registerSnipTypes() shows here.
    QVERIFY(QMetaType::fromName("kv::SnipRequest").isValid());
    QVERIFY(QMetaType::fromName("kv::SnipResult").isValid());

    // The values differ from the defaults, so a field lost on the way cannot pass for one
    // delivered.
    SnipRequest sent{int(SnipDestination::File), QStringLiteral("/tmp/a b.png"), true, true, QPoint(-7, 12)};
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(10, 20, 30));
    image.setDevicePixelRatio(1.5);
    const SnipResult made{image, QRect(-5, 4, 3, 2), QRect(-5, 4, 3, 2), int(SnipDestination::Ocr),
                          QStringLiteral("out.png")};

    Relay relay;
    SnipRequest gotRequest;
    SnipResult gotResult;
    int calls = 0;
    connect(&relay, &Relay::request, this, [&](const SnipRequest& r) {
        gotRequest = r;
        ++calls;
    }, Qt::QueuedConnection);
    connect(&relay, &Relay::result, this, [&](const SnipResult& r) {
        gotResult = r;
        ++calls;
    }, Qt::QueuedConnection);
    // Emitting only queues the calls; both lambdas run later, when QTRY_COMPARE spins the event
    // loop.
    Q_EMIT relay.request(sent);
    Q_EMIT relay.result(made);
    sent = SnipRequest(); // the queued copies must not share the sender's
    QTRY_COMPARE(calls, 2);

    // 1 is File, as it was when emitted; following the reset of the sender's object would give 0.
    // The bare number also pins the enumerator's value.
    QCOMPARE(gotRequest.dest, 1);
    QCOMPARE(gotRequest.outputPath, QStringLiteral("/tmp/a b.png"));
    QVERIFY(gotRequest.fullscreen);
    QVERIFY(gotRequest.finishOnRelease);
    QCOMPARE(gotRequest.dragStart, std::optional<QPoint>(QPoint(-7, 12)));
    QCOMPARE(gotResult.image, image);
    // Compared separately because QImage's equality looks at the pixels and not at the ratio.
    QCOMPARE(gotResult.image.devicePixelRatio(), 1.5);
    QCOMPARE(gotResult.rect, QRect(-5, 4, 3, 2));
    QCOMPARE(gotResult.selectionPhys, QRect(-5, 4, 3, 2));
    QCOMPARE(gotResult.dest, 3);
    QCOMPARE(gotResult.outputPath, QStringLiteral("out.png"));
}

QTEST_GUILESS_MAIN(SnipTypesTest)
#include "test_sniptypes.moc"
