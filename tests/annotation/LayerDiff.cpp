/*
 * Checks what an annotation view shows on screen after a sequence of edits. Bytes are decoded into
 * edits on a small rig of scene, editor and view; then the window is grabbed as it stands, grabbed
 * again with the scene's caches off, and compared with a picture painted item by item outside the
 * view. The first comparison exposes pixels a cache failed to update, the second a view that
 * paints differently from the items themselves. The grab with caches on has to come first, because
 * the later ones disturb what the caches hold.
 */
#include "LayerDiff.h"

#include "annotation/AnnotationCommands.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationScene.h"
#include "annotation/AnnotationView.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QStyleOptionGraphicsItem>
#include <QTest>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace kv::test {

namespace {

const QColor kHostGrey(128, 128, 128);

// The largest difference in any one channel, 0 to 255, so a tolerance of 2 lets each channel be
// off by 2 but not a single one by 3.
int channelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// Caches off for the life of the object.
class CachesOff {
public:
    explicit CachesOff(AnnotationScene* scene)
        : scene_(scene)
    {
        scene_->setLayerCacheEnabled(false);
        scene_->setPaintCacheEnabled(false);
        scene_->setEffectTilesShared(false);
    }
    // Switches all three on rather than back to a remembered state, so this is for scenes that
    // normally run with them on, and two of these objects must not overlap on one scene.
    ~CachesOff()
    {
        scene_->setLayerCacheEnabled(true);
        scene_->setPaintCacheEnabled(true);
        scene_->setEffectTilesShared(true);
    }
    // A copy would switch the caches on when it died, while the original still counts on them
    // being off.
    CachesOff(const CachesOff&) = delete;
    CachesOff& operator=(const CachesOff&) = delete;

private:
    AnnotationScene* scene_;
};

} // namespace

QString PixelDifference::describe() const
{
    return QStringLiteral("%1 pixels differ (at most %2 levels) within (%3, %4) %5x%6")
        .arg(pixels)
        .arg(worst)
        .arg(where.x())
        .arg(where.y())
        .arg(where.width())
        .arg(where.height());
}

namespace {

// The smallest distance from p to a pixel of image within reach of (x, y).
int nearestDistance(QRgb p, const QImage& image, int x, int y, int reach)
{
    // One more than the largest possible distance, so the first pixel looked at replaces it. The
    // window is cut to the image and includes (x, y) itself, so the result is never worse than
    // comparing in place. The image must have 32-bit ARGB pixels, since its lines are read as
    // QRgb.
    int best = 256;
    for (int j = std::max(0, y - reach); j <= std::min(image.height() - 1, y + reach); ++j) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(j));
        for (int i = std::max(0, x - reach); i <= std::min(image.width() - 1, x + reach); ++i)
            best = std::min(best, channelDistance(p, line[i]));
    }
    return best;
}

} // namespace

// Counts the pixels that differ by more than tolerance and gathers them in a bounding rectangle.
// With a reach above 0, a pixel that fails in place gets a second chance against its neighbours,
// which forgives edges that moved slightly. worst covers pixels within the tolerance too.
PixelDifference comparePictures(const QImage& a, const QImage& b, int tolerance, int reach)
{
    PixelDifference d;
    if (a.size() != b.size()) {
        // Pictures of different sizes cannot be matched up, so the whole of the larger one counts
        // as different, and where is left untouched.
        d.pixels = std::max(a.width() * a.height(), b.width() * b.height());
        d.worst = 255;
        return d;
    }
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            int distance = channelDistance(p[col], q[col]);
            // Both directions are needed. If a thin line is only in b, the plain pixel of a finds
            // plain neighbours in b and looks fine; only the search for b's line pixel in a fails.
            // The larger distance keeps that failure.
            if (distance > tolerance && reach > 0)
                distance = std::max(nearestDistance(p[col], y, col, row, reach),
                                    nearestDistance(q[col], x, col, row, reach));
            d.worst = std::max(d.worst, distance);
            if (distance > tolerance) {
                ++d.pixels;
                d.where |= QRect(col, row, 1, 1);
            }
        }
    }
    return d;
}

// Gives the same picture for the same size and seed, with detail in every channel so that
// misplaced pixels tend to show. Cells of 7 by 5 pixels alternate by 60 levels of green, and an
// odd seed swaps them. At width 100, pixel (7, 0) is (17, 60, 0) for seed 0 and (57, 0, 17) for
// seed 1.
QImage editPicture(const QSize& size, int seed)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int checker = ((x / 7 + y / 5 + seed) % 2) * 60;
            line[x] = qRgb((x * 255 / std::max(1, size.width()) + seed * 40) % 256, (y * 3 + checker) % 256,
                           (x * y / 7 + seed * 17) % 256);
        }
    }
    return picture;
}

// ------------------------------------------------------------------ LayerRig

LayerRig::LayerRig(const QSize& picture, const QSize& viewport)
    : host_(std::make_unique<QWidget>())
    , scene_(std::make_unique<AnnotationScene>())
    , editor_(std::make_unique<AnnotationEditor>(scene_.get()))
{
    const QImage image = editPicture(picture);
    scene_->setBackground(CaptureResult{image, image.rect()}, 1.0);
    host_->setAutoFillBackground(true);
    QPalette palette = host_->palette();
    // reference() starts from the same grey, so the places no annotation covers compare equal.
    palette.setColor(QPalette::Window, kHostGrey);
    host_->setPalette(palette);
    host_->setFixedSize(viewport);
    // The host widget owns the view as its child; view_ is a plain pointer that is valid only
    // while host_ lives.
    view_ = new AnnotationView(scene_.get(), editor_.get(), host_.get());
    view_->setDrawBackground(false);
    view_->setGeometry(QRect(QPoint(0, 0), viewport));
}

LayerRig::~LayerRig()
{
    // The view goes before the scene and the editor it shows.
    host_.reset();
    // The scene is left to the destruction of the members that follows, since the editor was built
    // on it.
    editor_.reset();
}

AnnotationScene* LayerRig::scene() const
{
    return scene_.get();
}

AnnotationView* LayerRig::view() const
{
    return view_;
}

AnnotationEditor* LayerRig::editor() const
{
    return editor_.get();
}

bool LayerRig::show()
{
    host_->show();
    return QTest::qWaitForWindowExposed(host_.get());
}

// Each QTransform call applies before the earlier ones, so a scene point is mirrored first, then
// turned, then zoomed. Turns of 90, 180 and 270 degrees are exact in QTransform, leaving true
// zeros in the matrix, which reference() relies on when it takes the signs.
void LayerRig::setPose(const ViewPose& pose)
{
    QTransform t;
    t.scale(pose.zoom, pose.zoom);
    t.rotate(90.0 * pose.quarterTurns);
    if (pose.mirrored)
        t.scale(-1, 1);
    view_->setTransform(t);
    view_->centerOn(scene_->sceneRect().center());
}

// Replaces the item's whole style with a default one plus the colour and width, so other style
// settings have to be made after this call. The item is already in the scene when push runs the
// command's first redo.
AnnotationItem* LayerRig::add(AnnotationItem* item, const QColor& color, int width)
{
    Style style;
    style.color = color;
    style.width = width;
    item->setStyle(style);
    scene_->addItem(item);
    editor_->undoStack()->push(new AddItemCommand(scene_.get(), item));
    return item;
}

void LayerRig::settle()
{
    // Handling one event can post the next, as when a scene change leads to a view update and that
    // to a paint, so a single round could leave a paint pending.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

QImage LayerRig::shown()
{
    settle();
    QWidget* viewport = view_->viewport();
    const QPoint at = viewport->mapTo(host_.get(), QPoint(0, 0));
    // Reads back what the last paint left in the window. Rendering the view into an image instead
    // would paint it anew and hide a stale cache. The position and size are logical; the image has
    // device pixels.
    return host_->screen()
        ->grabWindow(host_->winId(), at.x(), at.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage LayerRig::fresh()
{
    // Stays alive until shown() has settled and grabbed the window, so the paint requested here
    // runs with the caches off.
    CachesOff off(scene_.get());
    view_->viewport()->update();
    return shown();
}

// Paints the annotations without the view: first upright into a layer, with only the zoom and
// position applied, then moves whole pixels to where the view's quarter turn and mirror put them,
// and last lays the result over the host's grey. This works for the poses setPose can make; a free
// angle would not be a permutation of pixels.
QImage LayerRig::reference()
{
    QWidget* viewport = view_->viewport();
    const double r = viewport->devicePixelRatioF();
    const QRectF device(0, 0, std::lround(viewport->width() * r), std::lround(viewport->height() * r));
    const QTransform toDevice = view_->viewportTransform() * QTransform::fromScale(r, r);
    // The quarter turn and mirror of the view as a permutation of pixels:
    // device pixels to upright ones.
    const auto sign = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
    // Only the signs are kept, which drops the zoom. One quarter turn at zoom 2 has the matrix
    // terms 0, 2, -2, 0 and gives 0, 1, -1, 0.
    const QTransform turn(sign(toDevice.m11()), sign(toDevice.m12()), sign(toDevice.m21()), sign(toDevice.m22()), 0, 0);
    const QTransform back = turn.inverted();
    const QRectF uprightRect = back.mapRect(device);
    // Undoing the turn can put the picture at negative coordinates, so it is shifted back to start
    // at 0. Mirrored and 400 pixels wide, it spans -400 to 0 and moves by 400.
    const QTransform toUpright = back * QTransform::fromTranslate(-uprightRect.x(), -uprightRect.y());
    const QTransform upright = toDevice * toUpright;

    // Every annotation painted whole, bottom first, into one layer: no
    // clip, no exposed area, nothing kept.
    QImage layer(uprightRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        CachesOff off(scene_.get());
        QPainter painter(&layer);
        painter.setRenderHints(view_->renderHints());
        for (QGraphicsItem* item : scene_->annotationItems()) {
            if (!item->isVisible())
                continue;
            // Calling paint directly skips the option the scene would prepare, so the selected and
            // enabled states and the full bounds are filled in here.
            QStyleOptionGraphicsItem option;
            option.state.setFlag(QStyle::State_Selected, item->isSelected());
            option.state.setFlag(QStyle::State_Enabled, item->isEnabled());
            option.rect = item->boundingRect().toAlignedRect();
            option.exposedRect = item->boundingRect();
            painter.save();
            painter.setWorldTransform(item->sceneTransform() * upright);
            item->paint(&painter, &option, nullptr);
            painter.restore();
        }
    }

    QImage placed(device.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < placed.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(placed.scanLine(y));
        for (int x = 0; x < placed.width(); ++x) {
            // Maps the pixel's centre, not its corner. In a mirrored picture 400 wide, the centre
            // 0.5 maps to 399.5 and floors to 399, the last column; the corner 0 would map to 400,
            // outside the layer.
            const QPointF from = toUpright.map(QPointF(x + 0.5, y + 0.5));
            line[x] = layer.pixel(int(std::floor(from.x())), int(std::floor(from.y())));
        }
    }
    QImage result(placed.size(), QImage::Format_RGB32);
    result.fill(kHostGrey);
    QPainter over(&result);
    over.drawImage(0, 0, placed);
    over.end();
    return result;
}

// ------------------------------------------------------------------ replay

namespace {

// The bytes of a sequence, read one decision at a time; zeros once spent.
class ByteReader {
public:
    explicit ByteReader(const QByteArray& bytes)
        : bytes_(bytes)
    {
    }
    bool atEnd() const { return at_ >= bytes_.size(); }
    // The cast through uchar keeps a byte in 0 to 255; a signed char could turn negative and give
    // pick() a negative index.
    int next() { return at_ < bytes_.size() ? int(uchar(bytes_[at_++])) : 0; }
    int pick(int n) { return next() % n; }
    // Byte 0 gives lo and byte 255 gives hi; for -30 to 30, byte 51 gives -18.
    double range(double lo, double hi) { return lo + (hi - lo) * next() / 255.0; }
    template <typename T, std::size_t N>
    T among(const T (&choices)[N])
    {
        return choices[pick(int(N))];
    }

private:
    // Only a reference is held, so the bytes have to outlive the reader.
    const QByteArray& bytes_;
    qsizetype at_ = 0;
};

QColor colorFrom(ByteReader& in)
{
    static const QColor colors[] = {QColor(220, 30, 30), QColor(30, 160, 60, 170), QColor(20, 60, 230),
                                    QColor(250, 220, 0), QColor(0, 0, 0), QColor(255, 255, 255, 90)};
    return in.among(colors);
}

// Turns bytes into edits on the rig: one byte picks the kind of step, the next ones its values, so
// the same bytes lead to the same edits. Each step that does something adds a readable line to
// steps_, which a failed check prints.
class Replay {
public:
    Replay(LayerRig& rig, const QByteArray& bytes)
        : rig_(rig)
        , in_(bytes)
    {
        const QRectF r = rig.scene()->sceneRect();
        // Points may fall up to 40 units outside the picture, so shapes that cross its edge or
        // miss it are tried too.
        area_ = r.adjusted(-40, -40, 40, 40);
    }

    QStringList run()
    {
        // A pose first, so most sequences are painted turned or zoomed.
        pose();
        rig_.settle();
        // Ends even if no step adds a line, because each step reads at least one byte. The first
        // pose counts towards the 64. A step that runs out of bytes midway finishes with zeros.
        while (!in_.atEnd() && steps_.size() < 64)
            step();
        return steps_;
    }

private:
    QPointF point() { return QPointF(in_.range(area_.left(), area_.right()), in_.range(area_.top(), area_.bottom())); }

    // Picks an existing annotation, or returns null without reading a byte when there is none. The
    // cast relies on annotationItems() listing nothing but AnnotationItem objects.
    AnnotationItem* target()
    {
        const QList<QGraphicsItem*> items = rig_.scene()->annotationItems();
        if (items.isEmpty())
            return nullptr;
        return static_cast<AnnotationItem*>(items[in_.pick(int(items.size()))]);
    }

    void note(const QString& step) { steps_.append(step); }

    void step()
    {
        // Byte 200 gives 200 % 15 = 5, a move. The last value, 14, only lets the pending paints
        // run, so later edits meet a picture that has already been painted.
        switch (in_.pick(15)) {
        case 0: return shape();
        case 1: return line();
        case 2: return number();
        case 3: return stroke();
        case 4: return effect();
        case 5: return move();
        case 6: return transform();
        case 7: return restyle();
        case 8: return select();
        case 9: return hide();
        case 10: return raise();
        case 11: return removeOrUndo();
        case 12: return picture();
        case 13: return pose();
        default:
            rig_.settle();
            note(QStringLiteral("paint"));
        }
    }

    void shape()
    {
        const ToolKind kind = in_.pick(2) ? ToolKind::Ellipse : ToolKind::Rect;
        auto* item = new RectItem(kind);
        const QPointF a = point();
        const QRectF rect = QRectF(a, QSizeF(in_.range(1, 120), in_.range(1, 90)));
        const QColor color = colorFrom(in_);
        const int width = 1 + in_.pick(12);
        const bool filled = in_.pick(2);
        rig_.add(item, color, width);
        // The fill is set only now because add() has just replaced the style. The rectangle
        // follows while the item is already in the scene, so this also tries a change of geometry
        // on a live item.
        Style style = item->style();
        style.filled = filled;
        item->setStyle(style);
        item->setRect(rect);
        note(QStringLiteral("%1 %2,%3 %4x%5 width %6%7")
                 .arg(kind == ToolKind::Rect ? "rect" : "ellipse")
                 .arg(rect.x())
                 .arg(rect.y())
                 .arg(rect.width())
                 .arg(rect.height())
                 .arg(width)
                 .arg(filled ? " filled" : ""));
    }

    void line()
    {
        static const ToolKind kinds[] = {ToolKind::Line, ToolKind::Arrow, ToolKind::DoubleArrow};
        const ToolKind kind = in_.among(kinds);
        const QLineF l(point(), point());
        const QColor color = colorFrom(in_);
        const int width = 1 + in_.pick(10);
        auto* item = new LineItem(kind);
        rig_.add(item, color, width);
        item->setLine(l);
        note(QStringLiteral("line kind %1 (%2,%3)-(%4,%5) width %6")
                 .arg(int(kind))
                 .arg(l.x1())
                 .arg(l.y1())
                 .arg(l.x2())
                 .arg(l.y2())
                 .arg(width));
    }

    void number()
    {
        auto* item = new NumberItem(1 + in_.pick(20));
        const QPointF at = point();
        rig_.add(item, colorFrom(in_), 1 + in_.pick(6));
        item->setPos(at);
        note(QStringLiteral("number at %1,%2").arg(at.x()).arg(at.y()));
    }

    // A stroke drawn through the editor, as the mouse draws it: press,
    // moves painted now and then, release.
    void drawThroughEditor(ToolKind kind, const Style& style, const QString& what)
    {
        AnnotationEditor* editor = rig_.editor();
        editor->setTool(kind);
        editor->setStyle(style);
        const int count = 1 + in_.pick(24);
        const int paintEvery = 1 + in_.pick(6);
        QPointF p = point();
        QString trail = QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
        editor->mousePress(p, Qt::NoModifier);
        for (int i = 1; i < count; ++i) {
            p += QPointF(in_.range(-30, 30), in_.range(-30, 30));
            trail += QStringLiteral(" (%1,%2)").arg(p.x()).arg(p.y());
            editor->mouseMove(p, Qt::NoModifier);
            // Paints happen in the middle of the stroke as well as after it. With 6 points and
            // paintEvery 2 there are five moves, and the window is painted after the second and
            // the fourth. A count of 1 is a press and release without a move.
            if (i % paintEvery == 0)
                rig_.settle();
        }
        editor->mouseRelease(p, Qt::NoModifier);
        editor->setTool(ToolKind::None);
        note(QStringLiteral("%1 width %2: %3").arg(what).arg(style.width).arg(trail));
    }

    void stroke()
    {
        static const ToolKind kinds[] = {ToolKind::Pen, ToolKind::Marker, ToolKind::Eraser};
        const ToolKind kind = in_.among(kinds);
        Style style;
        style.color = colorFrom(in_);
        style.width = 1 + in_.pick(16);
        style.markerAlpha = in_.range(0.2, 0.9);
        style.squareBrush = in_.pick(2);
        drawThroughEditor(kind, style, QStringLiteral("stroke kind %1%2").arg(int(kind)).arg(style.squareBrush ? " square" : ""));
    }

    void effect()
    {
        const ToolKind kind = in_.pick(2) ? ToolKind::Blur : ToolKind::Mosaic;
        Style style;
        style.width = 4 + in_.pick(36);
        style.mosaicBlock = 2 + in_.pick(14);
        style.blurRadius = 1 + in_.pick(14);
        drawThroughEditor(kind, style, kind == ToolKind::Blur ? QStringLiteral("blur") : QStringLiteral("mosaic"));
    }

    void move()
    {
        AnnotationItem* item = target();
        // The values are read before the test for an item, so the step uses up its own bytes even
        // when there is nothing to move.
        const QPointF to(in_.range(-200, 200), in_.range(-200, 200));
        if (!item)
            return;
        item->setPos(to);
        note(QStringLiteral("move to %1,%2").arg(to.x()).arg(to.y()));
    }

    void transform()
    {
        static const double scales[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
        static const double angles[] = {0, 12, 45, 90, 200};
        AnnotationItem* item = target();
        const double scale = in_.among(scales);
        const double angle = in_.among(angles);
        if (!item)
            return;
        item->setScale(scale);
        item->setRotation(angle);
        note(QStringLiteral("scale %1 turn %2").arg(scale).arg(angle));
    }

    void restyle()
    {
        AnnotationItem* item = target();
        const QColor color = colorFrom(in_);
        const int width = 1 + in_.pick(20);
        if (!item)
            return;
        Style style = item->style();
        style.color = color;
        style.width = width;
        item->setStyle(style);
        note(QStringLiteral("restyle width %1").arg(width));
    }

    void select()
    {
        AnnotationItem* item = target();
        if (!item)
            return;
        // Selection needs the flag the select tool gives every annotation.
        item->setFlag(QGraphicsItem::ItemIsSelectable, true);
        // Toggles, so a later step that hits the same item takes the selection away again. The
        // note reads the state back from the item rather than assuming it.
        item->setSelected(!item->isSelected());
        note(item->isSelected() ? QStringLiteral("select") : QStringLiteral("deselect"));
    }

    void hide()
    {
        AnnotationItem* item = target();
        if (!item)
            return;
        item->setVisible(!item->isVisible());
        note(item->isVisible() ? QStringLiteral("show") : QStringLiteral("hide"));
    }

    void raise()
    {
        AnnotationItem* item = target();
        const int z = in_.pick(4);
        if (!item)
            return;
        item->setZValue(z);
        note(QStringLiteral("z %1").arg(z));
    }

    void removeOrUndo()
    {
        const int what = in_.pick(3);
        AnnotationItem* item = target();
        // With nothing in the scene, a choice of 0 ends in the redo branch, as a choice of 2 does.
        if (what == 0 && item) {
            rig_.editor()->undoStack()->push(new RemoveItemCommand(rig_.scene(), item));
            note(QStringLiteral("remove"));
        } else if (what == 1) {
            rig_.editor()->undo();
            note(QStringLiteral("undo"));
        } else {
            rig_.editor()->redo();
            note(QStringLiteral("redo"));
        }
    }

    void picture()
    {
        const int seed = 1 + in_.pick(5);
        // The new picture keeps the size of the old one, so area_, worked out once in the
        // constructor, still fits.
        const QImage image = editPicture(rig_.scene()->background().size(), seed);
        rig_.scene()->setBackground(CaptureResult{image, image.rect()}, 1.0);
        note(QStringLiteral("new picture %1").arg(seed));
    }

    void pose()
    {
        static const double zooms[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
        ViewPose pose;
        pose.quarterTurns = in_.pick(4);
        pose.mirrored = in_.pick(2);
        pose.zoom = in_.among(zooms);
        rig_.setPose(pose);
        note(QStringLiteral("view turned %1, %2zoom %3")
                 .arg(pose.quarterTurns * 90)
                 .arg(pose.mirrored ? "mirrored, " : "")
                 .arg(pose.zoom));
    }

    LayerRig& rig_;
    ByteReader in_;
    QRectF area_;
    QStringList steps_;
};

} // namespace

QStringList replayEdits(LayerRig& rig, const QByteArray& bytes)
{
    return Replay(rig, bytes).run();
}

bool LayerCheck::passed() const
{
    // The kept layer may not have a single pixel beyond its tolerance, while the reference,
    // painted along another path, is allowed a few.
    return keptToFresh.pixels == 0 && freshToReference.pixels <= strayAllowed;
}

QString LayerCheck::describe() const
{
    return QStringLiteral("kept layer against a fresh paint: %1\nfresh paint against the reference: %2\nsteps:\n  %3")
        .arg(keptToFresh.describe(), freshToReference.describe(), steps.join(QStringLiteral("\n  ")));
}

// Takes the three pictures and compares them in pairs. If KV_LAYER_DUMP is set, its value is the
// start of the file names for two PNG files that show them.
LayerCheck checkShown(LayerRig& rig)
{
    LayerCheck check;
    // Must come before fresh(), which repaints with the caches off; after that the window no
    // longer shows what the edits left.
    const QImage kept = rig.shown();
    const QImage fresh = rig.fresh();
    const QImage reference = rig.reference();
    const QString dump = qEnvironmentVariable("KV_LAYER_DUMP");
    if (!dump.isEmpty()) {
        // kept, fresh and reference side by side, twice the size.
        // The pixels where the kept layer differs, red, four times the size.
        QImage marks = kept.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < marks.height() && y < fresh.height(); ++y)
            for (int x = 0; x < marks.width() && x < fresh.width(); ++x)
                if (kept.pixel(x, y) != fresh.pixel(x, y))
                    marks.setPixel(x, y, qRgb(255, 0, 0));
        marks.scaled(marks.size() * 4).save(dump + QStringLiteral("-marks.png"));
        QImage all(kept.width() * 3 + 20, kept.height(), QImage::Format_RGB32);
        all.fill(Qt::magenta);
        QPainter p(&all);
        p.drawImage(0, 0, kept);
        p.drawImage(kept.width() + 10, 0, fresh);
        p.drawImage(2 * kept.width() + 20, 0, reference);
        p.end();
        all.scaled(all.size() * 2).save(dump + QStringLiteral(".png"));
    }
    const double r = rig.view()->viewport()->devicePixelRatioF();
    // The allowance is an area, so it grows with the square of the pixel ratio: at ratio 2 it is
    // four times that at 1.
    check.strayAllowed = int(kReferenceStrayPixels * r * r);
    check.keptToFresh = comparePictures(kept, fresh, kKeptTolerance);
    check.freshToReference = comparePictures(fresh, reference, kReferenceTolerance, kReferenceReach);
    return check;
}

// Runs a whole check on a new rig. The window has to be on screen, since the pictures are grabbed
// from there, so failing to show it ends the program.
LayerCheck checkEdits(const QByteArray& bytes, const QSize& picture)
{
    LayerRig rig(picture);
    if (!rig.show())
        qFatal("the rig's window was never shown");
    // Paints at once, before the first edit, so the edits have to update a picture that already
    // exists instead of being drawn into the first one.
    rig.view()->viewport()->repaint();
    const QStringList steps = replayEdits(rig, bytes);
    LayerCheck check = checkShown(rig);
    check.steps = steps;
    return check;
}

} // namespace kv::test
