#pragma once

#include "annotation/AnnotationHost.h"
#include "annotation/AnnotationStyle.h"
#include "annotation/AnnotationTypes.h"
#include "core/HistoryEntry.h"
#include "paste/PasterPicture.h"
#include "paste/PasterPlacement.h"
#include "paste/PasterState.h"
#include "paste/WheelAction.h"

#include <QImage>
#include <QList>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class QTimer;
class QVariantAnimation;

namespace kv {

class PasterShadow;

// One pinned image: a frameless, always-on-top tool window showing an
// image with its annotations at a zoom, opacity, rotation and mirroring,
// optionally as a thumbnail, with a glow around it. Its live state is
// reported (throttled) through stateChanged; the manager stores it.
//
// Annotations live in the image's own, untransformed coordinates; rotation
// and mirroring are applied when painting and handing the image out, so a
// turned paster keeps every annotation on the content it was drawn on.
class PasterWindow : public QWidget {
    Q_OBJECT
public:
    using HistoryProvider = std::function<QImage(int step)>;

    PasterWindow(const EntryId& id, const QImage& image, const PasterState& state, QWidget* parent = nullptr);
    ~PasterWindow() override;

    EntryId id() const { return id_; }
    PasterState state() const { return state_; }
    const QImage& image() const { return image_; }
    // MD5 of the ARGB32 bytes followed by "WxH"; empty for a null image.
    static QByteArray imageHash(const QImage& image);
    // An opaque ARGB32 picture, premultiplied or not (a snip), as RGB32:
    // the same pixels, which the painter scales three to five times faster,
    // in an opaque window, stored without alpha so that the picture read
    // back at the next start is already in this form. A picture of more
    // than 8 bits a channel in 8 bits (RGB32 when opaque, else ARGB32). Any
    // other picture as it is.
    static QImage paintable(const QImage& image);
    // The shown image's hash, computed on first use.
    QByteArray hash() const;

    void setBorderVisible(bool on);
    bool borderVisible() const { return borderVisible_; }
    void setZoomStep(double step);
    void setThumbnailSize(int size);
    void setWheelActions(WheelAction plain, WheelAction ctrl, WheelAction shift);
    void setHistoryProvider(HistoryProvider provider);

    // Shown when on and the state's own visible flag is set, else hidden.
    void setManagedVisible(bool on);
    // Clears the window's own hidden flag (the show-all switch).
    void unhide();
    // Shows and raises the window and pulses its glow; without a
    // compositor, which draws no glow, its edge flashes twice instead.
    void showAndPulse();
    // Shows another picture (browsing): the window's drawings are hidden,
    // never dropped, and what is drawn on that picture is not stored.
    void setImage(const QImage& image);
    // Shows the window's own picture again, with its drawings.
    void showOwnPicture();
    bool showsOwnPicture() const { return showsOwn_; }
    // The picture painted ahead for the window's first paints (restoring
    // many large pictures at start); used while it stands for the window.
    void setPaintedPicture(PaintedPicture painted) { painted_ = std::move(painted); }
    const PaintedPicture& paintedPicture() const { return painted_; }

    // View state.
    void zoomTo(double scale, QPoint anchor);
    void stepOpacity(int direction);
    void rotateBy(int degrees);
    void toggleFlipH();
    void toggleFlipV();
    void setThumbnail(bool on);
    void resetZoom();
    void fitToScreen();
    void hidePaster();

    QPoint logicalTopLeft() const;
    void setLogicalPos(QPoint logical);
    QSize logicalImageSize() const;
    QSize displaySize() const;

    // The image with rotation, flips and annotations at its own resolution.
    QImage renderedImage();
    QImage transformedImage() const;
    bool hasAnnotations() const;

    void pulse();
    void raisePaster();
    PasterShadow* shadow() const { return shadow_.get(); }
    void flushSave();

    // Input (the mouse, wheel, keys and menu call these too).
    void browse(int step);
    void closeWith(bool destroy);
    void dragOut();
    // The image as PNG file <folder>/<base>.png plus image data; null when
    // the image is null, the folder empty or the file cannot be written.
    static QMimeData* makeDragMime(const QImage& image, const QString& folder, const QString& baseName);

    // Annotation mode.
    void setAnnotationStyle(const Style& style);
    Style annotationStyle() const { return annotationStyle_; }
    void enterAnnotationMode();
    void exitAnnotationMode();
    bool isAnnotating() const { return annotating_; }
    // Null until the image gets its first annotation or the user starts
    // annotating; its view and tool bar until the user starts annotating.
    AnnotationHost* annotation() const { return annotation_.get(); }
    static ToolKind toolForKey(int key);

Q_SIGNALS:
    void stateChanged(const kv::EntryId& id, const kv::PasterState& state);
    void closed(const kv::EntryId& id, bool destroy);
    void requestOcr(const kv::EntryId& id, const QImage& image);
    void requestCopy(const QImage& image);
    void requestSave(const QImage& image);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyGeometry();
    void nativeMove(bool always = false);
    // A reported place: the window's own, the window manager's first
    // placement, or a move by someone else that becomes the stored place.
    void followReportedPlace();
    void releaseNativeWindow();
    void updateTranslucency();
    void toggleFlip(bool PasterState::*flag);
    void updateShadow();
    void flashBorder();
    void setFlashOn(bool on);
    void paintPicture(QPainter& p, const QPaintEvent* event);
    void scheduleSave();
    void dropComposite();
    // Rotation then mirroring, the one transform of painting and hand-out.
    QTransform viewTransform(double scale) const;
    void applyWheel(WheelAction action, int delta, QPoint globalPos);
    bool annotatingKey(QKeyEvent* event);
    void fillMenu(class QMenu* menu);

    void ensureAnnotationHost();
    void showPicture(const QImage& image, bool own);
    void swapAnnotatedPicture();
    void buildAnnotationWidgets();
    void layoutAnnotation();
    void syncAnnotations();
    void styleTool(ToolKind kind);
    void onToolBarAction(AnnotationToolBar::Action action);

    EntryId id_;
    QImage image_;
    QImage ownImage_; // the entry's picture, kept while browsing shows another
    bool showsOwn_ = true;
    mutable QByteArray hash_;
    PasterState state_;
    QPoint dragOffset_;
    QPoint pressGlobal_;
    quint64 pressTime_ = 0;
    bool pressed_ = false;
    bool moved_ = false;
    bool altDrag_ = false;
    bool borderVisible_ = true;
    std::unique_ptr<PasterShadow> shadow_;
    QVariantAnimation* pulseAnimation_ = nullptr;
    QVariantAnimation* flashAnimation_ = nullptr;
    bool flashOn_ = false;
    bool closing_ = false;
    double zoomStep_ = 1.1;
    int thumbnailSize_ = 96;
    double normalScale_ = 1.0;
    QTimer* saveTimer_ = nullptr;
    HistoryProvider historyProvider_;
    WheelAction wheelPlain_ = WheelAction::Zoom;
    WheelAction wheelCtrl_ = WheelAction::Opacity;
    WheelAction wheelShift_ = WheelAction::Rotate;
    int wheelRemainder_ = 0;
    Style annotationStyle_;
    QList<ToolKind> styledTools_;
    std::unique_ptr<AnnotationHost> annotation_;
    bool annotating_ = false;
    QImage composite_;
    PaintedPicture painted_;
    // Qt repaints a shown window once more, after the exposure has painted
    // it whole; that repaint waits for the X server to take the first one.
    bool showRepaintPending_ = false;
    bool paintedWholeSinceShow_ = false;
    std::unique_ptr<QTemporaryDir> dragDir_;
    PasterPlacement placement_;
};

} // namespace kv
