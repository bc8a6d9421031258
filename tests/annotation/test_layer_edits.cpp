// Random edit sequences on a view turned, mirrored and zoomed: the kept
// annotation layer shows what a fresh paint shows, and a fresh paint
// shows what the annotations rendered upright without the view give.

#include "LayerDiff.h"

#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QRandomGenerator>
#include <QtTest>

#include <functional>

using namespace kv;
using namespace kv::test;

namespace {

using RigEdit = std::function<void(LayerRig&)>;

QList<QPointF> zigzag(QPointF from, int count, QPointF step)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(from + QPointF(step.x() * i, (i % 2) * step.y()));
    return points;
}

PathItem* addStroke(LayerRig& rig, PathItem* item, int width, const QList<QPointF>& points)
{
    rig.add(item, QColor(20, 60, 230), width);
    item->setPoints(points);
    return item;
}

} // namespace

Q_DECLARE_METATYPE(RigEdit)

class TestLayerEdits : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void editsShowAsAFreshPaint_data();
    void editsShowAsAFreshPaint();
    void recordedSequencesShowAsAFreshPaint_data();
    void recordedSequencesShowAsAFreshPaint();
    void randomSequencesShowAsAFreshPaint();
    void oneSequence();
};

void TestLayerEdits::editsShowAsAFreshPaint_data()
{
    QTest::addColumn<ViewPose>("pose");
    QTest::addColumn<RigEdit>("edit");
    QTest::newRow("mosaic in a view turned half way") << ViewPose{2, false, 1.5} << RigEdit([](LayerRig& rig) {
        addStroke(rig, new PixelateItem(ToolKind::Mosaic), 30, zigzag({40, 40}, 6, {15, 25}));
    });
    QTest::newRow("blur in a mirrored view") << ViewPose{0, true, 1.0} << RigEdit([](LayerRig& rig) {
        addStroke(rig, new PixelateItem(ToolKind::Blur), 24, zigzag({30, 30}, 6, {15, 25}));
    });
    QTest::newRow("selected rectangle scaled, view mirrored and zoomed 1.25")
        << ViewPose{0, true, 1.25} << RigEdit([](LayerRig& rig) {
               auto* rect = new RectItem(ToolKind::Rect);
               rig.add(rect, QColor(200, 30, 30), 1);
               rect->setRect(QRectF(10.8, 68.2, 118.1, 11.1));
               rect->setFlag(QGraphicsItem::ItemIsSelectable, true);
               rect->setSelected(true);
               LayerRig::settle();
               rect->setScale(0.25);
           });
    // Strokes shrunk to a quarter, far from their origin, in a view
    // zoomed 1.75: neither cut short nor lost.
    const auto shrunk = [](ToolKind kind, int width) {
        return RigEdit([kind, width](LayerRig& rig) {
            const bool effect = kind == ToolKind::Mosaic || kind == ToolKind::Blur;
            PathItem* stroke = addStroke(rig, effect ? new PixelateItem(kind) : new PathItem(kind), width,
                                         zigzag({60, 50}, 12, {12, 30}));
            LayerRig::settle();
            stroke->setScale(0.25);
        });
    };
    QTest::newRow("pen scaled 0.25, view zoomed 1.75") << ViewPose{0, false, 1.75} << shrunk(ToolKind::Pen, 6);
    QTest::newRow("marker scaled 0.25, view turned and zoomed 1.75")
        << ViewPose{1, false, 1.75} << shrunk(ToolKind::Marker, 4);
    QTest::newRow("mosaic scaled 0.25, view mirrored and zoomed 1.75")
        << ViewPose{0, true, 1.75} << shrunk(ToolKind::Mosaic, 24);
    QTest::newRow("blur scaled 0.25, view zoomed 1.75") << ViewPose{0, false, 1.75} << shrunk(ToolKind::Blur, 24);
}

void TestLayerEdits::editsShowAsAFreshPaint()
{
    QFETCH(ViewPose, pose);
    QFETCH(RigEdit, edit);
    LayerRig rig;
    rig.setPose(pose);
    QVERIFY(rig.show());
    // Twice, so the layer and the strokes' own pixels are kept.
    rig.view()->viewport()->repaint();
    rig.view()->viewport()->repaint();
    edit(rig);
    const LayerCheck check = checkShown(rig);
    QVERIFY2(check.passed(), qPrintable(check.describe()));
}

// A sequence given in hex by KV_LAYER_BYTES, for looking into a failure.
void TestLayerEdits::oneSequence()
{
    const QByteArray hex = qgetenv("KV_LAYER_BYTES");
    if (hex.isEmpty())
        QSKIP("no KV_LAYER_BYTES");
    QByteArray bytes = QByteArray::fromHex(hex);
    if (qEnvironmentVariableIsSet("KV_LAYER_SHRINK")) {
        // The smallest input found that still fails the same way.
        const bool kept = checkEdits(bytes).keptToFresh.pixels > 0;
        const auto fails = [kept](const QByteArray& b) {
            const LayerCheck c = checkEdits(b);
            return kept ? c.keptToFresh.pixels > 0 : !c.passed();
        };
        for (qsizetype chunk = bytes.size() / 2; chunk >= 1; chunk /= 2) {
            for (qsizetype at = 0; at + chunk <= bytes.size();) {
                QByteArray shorter = bytes;
                shorter.remove(at, chunk);
                if (fails(shorter))
                    bytes = shorter;
                else
                    at += chunk;
            }
        }
        qWarning().noquote() << "shrunk to" << bytes.toHex();
    }
    const LayerCheck check = checkEdits(bytes);
    QVERIFY2(check.passed(), qPrintable(check.describe()));
}

// Sequences the random run found, shrunk; their steps are in the
// failure message.
void TestLayerEdits::recordedSequencesShowAsAFreshPaint_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("mosaic and arrows at the picture's edge, moved, view mirrored and zoomed 0.5")
        << QByteArray("24cb3fd6f0b6d7393d9909cd65aae2ae37711036946e27b0e31c2227d2e33623dd279970d5783d6406c6726ec28241762cb4"
                      "cd687b97cd24b41e4175bb905aa1f02e05b2487fc46cae4871b9ba35c889ce74e2726f49a2264e1f7c55d99f6e89");
    QTest::newRow("number added far off after a stroke, view turned half way")
        << QByteArray("d6c8f02d0922e3049da2b1fe2d9a5151dc2d3964fcceddb24e72514d656e4e72514d656e75164af591403aa1c2823e");
    QTest::newRow("mosaic moved, then an eraser far off, view turned half way and zoomed 1.5")
        << QByteArray("fe88ba7cf2a82ba2722bf0f0f0f0f0f0f0f0d6c82d9a5151dc2d3964fccedd2cb24e72514d656e4e72514d6e7516654af5"
                      "91403aa1c282b7f272a12e4683");
    QTest::newRow("mosaic moved mostly off the picture, view mirrored and zoomed 1")
        << QByteArray("47cf2c5aeed547f34c76609e13dc7762bd635e294a07c80d7684f7a37fb5c8d7239b9d");
    // Its dashed frame, a device pixel wide, lands elsewhere in a layer
    // placed at another whole-pixel offset.
    QTest::newRow("tiny rectangle scaled 0.5 and turned 45, selected, view zoomed 1.5 then 0.5")
        << QByteArray("020004002200000005c090c06f7279618090c1");
    // A pen one device pixel wide, repainted in part: drawn as runs of its
    // pieces, each run's first pixel lands otherwise.
    QTest::newRow("thin pen among strokes, new pictures, view turned 270 and zoomed 0.5")
        << QByteArray("db000004000274796c65536c2d0090c01b1b1b1bb4003b1b1b244e4e4e4e4e4e4e4eb1b1b1b12e4e4e4effb24e4e4e4eac"
                      "b1b1b1b14eb1b1b1b12e4e4e4eb1ffb24e4e4e4eacb1b1b1b1b1b1b12e4e4e4e4e4e4e4effffffffffffffff");
    // Hiding repaints the item's area on screen, in a view turned half way
    // its edge column too.
    QTest::newRow("number across the view's left edge hidden, view turned half way and zoomed 1.5")
        << QByteArray("fe88ba80f25ad45d8d2b4eb132b1a3008e004c00001c00517d7d7d7d267d7d7d7d7d7d7d7d7d7d7dff74ec65ff65fbdbfe"
                      "651bfbdbfe651b1b547dff7465ff65eb7dff7465ff65eb65ff65eb47cf2cfe657160737e7263");
    // The stroke's outline crosses the device's left edge, where Qt would
    // gather all of it left of the layer into the first column.
    QTest::newRow("mosaic across the view's left edge, then an eraser far off, view turned half way")
        << QByteArray("fe88ba7cfaa82ba2722bf0f0ab640f7662fc7a00b60f632cb24e72afb29a91b18daeb76e7516654a0000a9653aa1c282b7f272a12e4683");
}

void TestLayerEdits::recordedSequencesShowAsAFreshPaint()
{
    QFETCH(QByteArray, hex);
    const LayerCheck check = checkEdits(QByteArray::fromHex(hex));
    QVERIFY2(check.passed(), qPrintable(check.describe()));
}

void TestLayerEdits::randomSequencesShowAsAFreshPaint()
{
    QRandomGenerator random(50);
    const int sequences = qEnvironmentVariableIntValue("KV_LAYER_SEQUENCES") > 0
        ? qEnvironmentVariableIntValue("KV_LAYER_SEQUENCES") : 300;
    int failed = 0;
    QString first;
    for (int i = 0; i < sequences; ++i) {
        QByteArray bytes(8 + int(random.bounded(120)), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(random.bounded(256));
        const LayerCheck check = checkEdits(bytes);
        if (!check.passed()) {
            ++failed;
            qWarning().noquote() << "sequence" << i << bytes.toHex() << "\n" << check.describe();
            if (first.isEmpty())
                first = QStringLiteral("sequence %1 (%2)\n%3").arg(i).arg(QString::fromLatin1(bytes.toHex()), check.describe());
        }
    }
    QVERIFY2(failed == 0, qPrintable(QStringLiteral("%1 of %2 sequences differ; first: %3").arg(failed).arg(sequences).arg(first)));
}

QTEST_MAIN(TestLayerEdits)
#include "test_layer_edits.moc"
