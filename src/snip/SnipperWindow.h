#pragma once

#include "annotation/AnnotationStyle.h"
#include "annotation/AnnotationToolBar.h"
#include "annotation/AnnotationTypes.h"
#include "platform/PlatformInterfaces.h"
#include "platform/WindowBackdrop.h"
#include "input/IMouseHook.h"
#include "snip/OverlayGeometry.h"
#include "snip/SelectionModel.h"
#include "snip/SnipTypes.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <memory>

class QPainter;
class QTimer;

namespace kv {
namespace snip {
struct OverlayPicture;

// Return or Enter: both end a selection or a long screenshot.
inline bool isReturnKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// What one snip sets in the overlay, all of it back to these values before
// the window serves the next snip.
struct OverlaySession {
    CaptureResult capture_;
    QList<ScreenInfo> screens_;
    SnipRequest request_;
    double dpr_ = 1.0;
    OverlayMapping mapping_;
    QRect selectionInOverlay_;
    QRect hoverRect_;
    QPoint lastMousePos_;
    QColor borderColor_;
    bool autoDetectWindow_ = true;
    bool detectControls_ = false;
    bool showMagnifier_ = true;
    bool showHints_ = true;
    bool askConfirmOnEsc_ = false;
    bool hexColor_ = true;
    int keyRepeat_ = 0;
    bool syncingStyle_ = false;
    int defaultTool_ = 0;
    bool defaultToolApplied_ = false;
    QSet<int> styledTools_;
    bool quickDrag_ = false;
    bool quickDragDone_ = false;
    QPoint quickDragPos_;
    bool scrolling_ = false;
    int hookListenerId_ = -1;
    bool hookPressSwallowed_ = false;
    QImage scrollPreview_;
    QImage scrollResult_;
    QRect scrollResultRect_;
    bool ended_ = false;
    int grabTries_ = 0;
    // A left drag the hook saw before the overlay could take the mouse.
    int heldListenerId_ = -1;
    bool heldPressSeen_ = false;
    bool heldReleaseSeen_ = false;
    bool heldDragOpen_ = false; // applied, the button still down
    QPoint heldPress_;
    QPoint heldRelease_;
};
} // namespace snip

class AnnotationEditor;
class AnnotationHost;
class AnnotationScene;
class AnnotationView;
class Config;
class CursorFollower;
class IMouseHook;
class Magnifier;
class ScrollCapture;
class SelectionHistory;
class SizeLabel;
class SnipHints;
namespace ui {
class PixelAlignedEffect;
}

// The full-screen overlay of one snip: the frozen desktop, dimmed, with the
// window under the cursor offered, the selection, its handles and the
// annotation tool bar. A snip ends exactly once, with `finished` or
// `cancelled`; whoever made the window hides it, and then deletes it or
// keeps it for a later snip (`reset`, then `restart`): a full-screen window
// and its backing store are slow to make.
class SnipperWindow : public QWidget, private snip::OverlaySession {
    Q_OBJECT
public:
    SnipperWindow(const CaptureResult& capture, const QList<ScreenInfo>& screens, IWindowDetector* detector,
                  Config* config, const SnipRequest& request, QWidget* parent = nullptr);
    ~SnipperWindow() override;

    void setCaptureAndHook(IScreenCapture* capture, IMouseHook* hook);

    // Drops everything of the snip (its capture, drawings, selection and
    // child widgets); the hidden window keeps only itself.
    void reset();
    // Serves a new snip as a new window would.
    void restart(const CaptureResult& capture, const QList<ScreenInfo>& screens, const SnipRequest& request);

    // The Win + left drag that opened this overlay was released.
    void finishQuickDrag();
    // Ends with the selection as a pinned image.
    void pasteSelection();

    // For the controller and tests.
    const snip::OverlayMapping& mapping() const { return mapping_; }
    SelectionModel* selectionModel() const { return selection_.get(); }
    AnnotationEditor* editor() const;
    AnnotationScene* scene() const;
    AnnotationView* annotationView() const;
    AnnotationToolBar* toolBar() const;
    Magnifier* magnifier() const { return magnifier_; }
    SizeLabel* sizeLabel() const { return sizeLabel_; }
    SnipHints* hints() const { return hints_; }
    double sceneRatio() const { return dpr_; }
    QColor borderColor() const { return borderColor_; }
    bool detectsControls() const { return detectControls_; }
    bool hexColor() const { return hexColor_; }
    int defaultTool() const { return defaultTool_; }
    bool isScrolling() const { return scrolling_; }
    ScrollCapture* scrollCapture() const { return scrollCapture_.get(); }
    const QImage& scrollPreview() const { return scrollPreview_; }
    const QImage& scrollResult() const { return scrollResult_; }

signals:
    void finished(kv::SnipResult result);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void setVisible(bool visible) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Set-up and picture (SnipperWindow.cpp).
    void begin(const CaptureResult& capture, const QList<ScreenInfo>& screens, const SnipRequest& request);
    void makeChildren();
    void readSettings();
    void makeConnections();
    void onRectChanged(const QRect& rect);
    void onStateChanged(SelectionModel::State state);
    void detectAt(QPoint physical);
    void placeMagnifier(QPoint overlayPos);
    void placeSizeLabel();
    void placeHints();
    void placeToolBar();
    void placeWidgets();
    void takeKeyboard();
    void releaseKeyboard();
    snip::OverlayPicture picture() const;
    void showBackdrop();

    // Input and finishing (SnipperInput.cpp).
    void updateCursor(QPoint overlayPos);
    bool handleKey(QKeyEvent* event);
    void moveCursorBy(int dx, int dy, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void nudgeSelection(int dx, int dy, Qt::KeyboardModifiers modifiers, bool autoRepeat);
    void selectScreenOrDesktop();
    void recallSelection(bool older);
    void openExactSize();
    void copyColorText();
    void startQuickDrag(QPoint physical);
    void onToolBarAction(AnnotationToolBar::Action action);
    void finish(int dest);
    void cancelSession();
    SnipResult buildResult(int dest) const;
    bool confirmDiscard(const QString& text);
    bool isOnToolBar(QPoint overlayPos) const;

    // Drags made before the overlay could take the mouse (SnipperHeldDrag.cpp).
    void holdEarlyDrag();
    void applyHeldDrag();
    void stopHoldingDrag();
    bool onHeldDragEvent(const MouseHookEvent& event);
    void endHeldDrag(QPoint release);

    // Long screenshots (SnipperLongShot.cpp).
    void startLongScreenshot();
    void stopLongScreenshot();
    void leaveLongScreenshot();
    void discardLongResult();
    void onScrollProgress();
    bool longShotKey(QKeyEvent* event);
    bool longShotWheel(QWheelEvent* event);
    bool onHookEvent(const MouseHookEvent& event, const QRect& area);
    void showAllActions(bool all);
    int scrollMaxHeight() const;
    QRect scrollGrabRect() const;
    void paintLongShotPanel(QPainter& painter);

    // Annotation mode (SnipperAnnotation.cpp).
    void beginAnnotation();
    void endAnnotation();
    void clearAnnotations(bool clearItems);
    void fitAnnotationView();
    bool hasAnnotations() const;
    void onToolChanged(ToolKind tool);
    void onStyleChanged(const Style& style);
    void applyRememberedStyle();
    void applyDefaultTool();

    IWindowDetector* detector_;
    Config* config_;
    std::unique_ptr<SelectionModel> selection_;
    // The frozen desktop's scene, editor, view and tool bar.
    std::unique_ptr<AnnotationHost> annotation_;
    Magnifier* magnifier_ = nullptr;
    SizeLabel* sizeLabel_ = nullptr;
    ui::PixelAlignedEffect* sizeLabelEffect_ = nullptr;
    SnipHints* hints_ = nullptr;
    std::unique_ptr<SelectionHistory> recent_;
    // The cursor while the quick drag's button, or a held drag's, is down.
    CursorFollower* quickDragFollower_;
    CursorFollower* heldDragFollower_;
    IScreenCapture* screenCapture_ = nullptr;
    IMouseHook* mouseHook_ = nullptr;
    // The capture may end from inside its own frame grab: it goes later.
    struct DeleteLater {
        void operator()(QObject* o) const;
    };
    std::unique_ptr<ScrollCapture, DeleteLater> scrollCapture_;
    bool keyboardTaken_ = false;
    NativeWindow focusBefore_ = 0;
    // The picture the window shows from the moment it is mapped.
    win::WindowBackdrop backdrop_;
};

} // namespace kv
