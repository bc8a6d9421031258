#pragma once

#include "snip/ScrollStitcher.h"

#include <QObject>
#include <QRect>
#include <QTimer>

namespace kv {

class IScreenCapture;

// Grabs one area of the live screen on a timer and stitches the frames
// into one tall image, until it is stopped or the stitched height reaches
// its maximum.
class ScrollCapture : public QObject {
    Q_OBJECT
public:
    explicit ScrollCapture(IScreenCapture* capture, QObject* parent = nullptr);

    // Grabs now, then every intervalMs; a frame is stitched once two grabs
    // in a row agree, so a window still drawing it is waited for, and one
    // that looks half drawn once kSettledGrabs grabs in a row agree. The
    // maximum height is also capped so that the stitched rows stay under
    // kMaxBytes at the area's width; 0 or less means that cap alone.
    void start(const QRect& rect, int maxHeight, int intervalMs);
    void stop();
    // A last look, then stop: the screen as it is now is stitched when two
    // grabs agree, so the result ends with the page the window finished
    // drawing. May emit limitReached (see there).
    void finish();
    // One grab now; the timer calls it.
    void grabFrame();

    bool isRunning() const { return running_; }
    QRect rect() const { return rect_; }
    int maxHeight() const { return maxHeight_; }
    int frameCount() const { return stitcher_.frameCount(); }
    int rejectedCount() const { return rejectedTotal_; }
    // The window shows nothing the stitch can be placed against (scrolled
    // further than one view between two grabs): every frame of the last
    // kSettledGrabs grabs or more was rejected. Ends with the first frame
    // placed again; progress is sent when it ends.
    bool isLost() const { return rejectedInRow_ >= kSettledGrabs; }
    // What the capture did since start: grabs made, grabs still changing
    // (not stitched), frames the stitcher took, rows it added and rows it
    // took again from a newer frame.
    struct Account {
        int grabs = 0;
        int changing = 0;
        int stitched = 0;
        int addedRows = 0;
        int redrawnRows = 0;
    };
    Account account() const { return account_; }
    int stitchedHeight() const { return stitcher_.resultHeight(); }
    QImage result() const { return stitcher_.result(); }
    // The last rows of result(), built from those rows only.
    QImage resultBottom(int rows) const { return stitcher_.resultBottom(rows); }
    // The bottom of the stitched image scaled to `width`, as many rows as
    // fill `height` at that width: built from those rows only. Null before
    // the first frame.
    QImage preview(int width, double height) const;

    static constexpr qint64 kMaxBytes = qint64(512) << 20;
    // Some 200 ms at the usual interval: longer than a window pauses between
    // two pieces of one redraw, even on a busy machine.
    static constexpr int kSettledGrabs = 6;

signals:
    // A frame was processed (not sent for a failed grab, a frame that is
    // still changing, or an identical frame).
    void progress();
    // The stitched height reached the maximum and the capture stopped itself;
    // sent from inside a frame grab (possibly inside start): a receiver that
    // ends the capture must delete it later, not at once.
    void limitReached();

private:
    IScreenCapture* capture_;
    ScrollStitcher stitcher_;
    QTimer timer_;
    QImage settling_; // the last grab, stitched once the next one agrees
    int agreeing_ = 0; // grabs in a row that showed settling_
    QRect rect_;
    int maxHeight_ = 0;
    int rejectedTotal_ = 0;
    int rejectedInRow_ = 0; // frames rejected since the last one placed
    Account account_;
    bool running_ = false;
};

// The stitched height a capture of frames rect.height() high and width wide
// may reach: maxHeight (0 or less: no limit of its own), capped so that the
// rows, with one more frame and the stitcher's chunk slack, stay within
// kMaxBytes. At least 1.
int cappedScrollHeight(int maxHeight, int width, int frameHeight);

} // namespace kv
