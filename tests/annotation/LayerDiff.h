#pragma once

// The annotation view's kept layer against a fresh paint and against a
// reference made without the view: random edit sequences (from bytes, so a
// fuzzer can drive them) replayed on a scene shown by a transparent view
// over a grey host. Shared by the ordinary test and the fuzz target.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QMetaType>
#include <QWidget>

#include <memory>

namespace kv {
class AnnotationEditor;
class AnnotationItem;
class AnnotationScene;
class AnnotationView;
} // namespace kv

namespace kv::test {

// How the view shows the picture: quarter turns clockwise, mirrored left
// to right, then zoomed.
struct ViewPose {
    int quarterTurns = 0;
    bool mirrored = false;
    double zoom = 1.0;
};

// Where two pictures of one size differ by more than tolerance in a
// channel; with reach, a pixel counts only when no pixel within reach of
// its place in the other picture is that near to it, either way round.
struct PixelDifference {
    int pixels = 0;    // pixels off by more than the tolerance
    int worst = 0;     // the largest difference of one channel
    QRect where;
    QString describe() const;
};
PixelDifference comparePictures(const QImage& a, const QImage& b, int tolerance, int reach = 0);

// A scene on a picture, an editor, and a transparent annotation view over
// a grey host window.
class LayerRig {
public:
    explicit LayerRig(const QSize& picture = QSize(160, 120), const QSize& viewport = QSize(220, 180));
    ~LayerRig();

    AnnotationScene* scene() const;
    AnnotationView* view() const;
    AnnotationEditor* editor() const;
    QWidget* host() const { return host_.get(); }
    bool show();

    void setPose(const ViewPose& pose);
    // Adds item with a style of color and width, on top.
    AnnotationItem* add(AnnotationItem* item, const QColor& color, int width);
    // Lets the view paint what changed, as it does on its own.
    static void settle();

    // What the window shows, the view's paints as they were flushed.
    QImage shown();
    // The view painted afresh: no kept layer, no kept pixels per item, no
    // effect tiles shared between strokes.
    QImage fresh();
    // The annotations painted upright at the view's scale without the view
    // (the output render's path), turned and mirrored pixel for pixel into
    // the view's place, over the host's grey.
    QImage reference();

private:
    std::unique_ptr<QWidget> host_;
    std::unique_ptr<AnnotationScene> scene_;
    std::unique_ptr<AnnotationEditor> editor_;
    AnnotationView* view_ = nullptr;
};

// Replays bytes as a sequence of edits (adding each kind of annotation,
// drawing strokes point by point, moving, scaling, turning, restyling,
// selecting, hiding, raising, removing and undoing, a new picture, a new
// view pose), painting between some of them. The steps, one per line,
// for messages.
QStringList replayEdits(LayerRig& rig, const QByteArray& bytes);

// The outcome of one sequence: the kept layer against a fresh paint, and
// the fresh paint against the reference.
struct LayerCheck {
    PixelDifference keptToFresh;
    PixelDifference freshToReference;
    QStringList steps;
    int strayAllowed = 0; // reference pixels that may differ
    bool passed() const;
    QString describe() const;
};
// The kept layer paints what a fresh paint does, but for one level where
// an annotation is laid from its kept pixels: they were blended over
// transparent pixels and are blended over the layer once more, and 8-bit
// premultiplied rounding of two blends can differ by one from that of one
// blend where the annotation is translucent over another. The reference is
// painted on the pixel grid turned back, where an antialiased edge, a
// glyph or a nearest-pixel sample of an effect may land a pixel over.
constexpr int kKeptTolerance = 1;
constexpr int kReferenceTolerance = 48;
constexpr int kReferenceReach = 1;
// A lost or stray annotation differs in hundreds of pixels; antialiased
// edges, glyphs and effect samples on the turned grid in up to about a
// hundred (times the ratio squared).
constexpr int kReferenceStrayPixels = 160;
// What rig shows now against a fresh paint and the reference.
LayerCheck checkShown(LayerRig& rig);
LayerCheck checkEdits(const QByteArray& bytes, const QSize& picture = QSize(160, 120));

// A picture with gradients and a pattern, so effects show.
QImage editPicture(const QSize& size, int seed = 0);

} // namespace kv::test

Q_DECLARE_METATYPE(kv::test::ViewPose)
