#include "snip/ScrollCapture.h"

#include "core/Log.h"
#include "platform/PlatformInterfaces.h"

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <vector>

namespace kv {

namespace {

constexpr char kCategory[] = "snipper";
constexpr int kChunkSlack = 256; // rows the stitcher may hold beyond the stitched height

} // namespace

int cappedScrollHeight(int maxHeight, int width, int frameHeight)
{
    const qint64 rowBytes = qint64(std::max(width, 1)) * 4;
    const qint64 cap = ScrollCapture::kMaxBytes / rowBytes - std::max(frameHeight, 0) - kChunkSlack;
    const qint64 limit = maxHeight > 0 ? std::min<qint64>(maxHeight, cap) : cap;
    return int(std::clamp<qint64>(limit, 1, INT_MAX));
}

ScrollCapture::ScrollCapture(IScreenCapture* capture, QObject* parent)
    : QObject(parent)
    , capture_(capture)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ScrollCapture::grabFrame);
}

void ScrollCapture::start(const QRect& rect, int maxHeight, int intervalMs)
{
    rect_ = rect;
    maxHeight_ = cappedScrollHeight(maxHeight, rect.width(), rect.height());
    rejectedTotal_ = 0;
    rejectedInRow_ = 0;
    account_ = Account();
    stitcher_.reset();
    running_ = true;
    logInfo(kCategory, QStringLiteral("long screenshot started: %1,%2 %3x%4 max %5")
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height())
                           .arg(maxHeight_));
    settling_ = QImage();
    agreeing_ = 0;
    // The first frame too must be seen by two grabs an interval apart: two
    // grabs at once would agree on a window caught mid-redraw.
    grabFrame();
    if (running_)
        timer_.start(intervalMs);
}

void ScrollCapture::stop()
{
    timer_.stop();
    if (!running_)
        return;
    logInfo(kCategory, QStringLiteral("long screenshot stopped: %1 frames, %2 px, %3 rejected")
                           .arg(stitcher_.frameCount())
                           .arg(stitchedHeight())
                           .arg(rejectedTotal_));
    logInfo(kCategory, QStringLiteral("long screenshot account: %1 grabs, %2 still changing, %3 stitched, %4 "
                                      "rejected, %5 rows added, %6 rows redrawn")
                           .arg(account_.grabs)
                           .arg(account_.changing)
                           .arg(account_.stitched)
                           .arg(rejectedTotal_)
                           .arg(account_.addedRows)
                           .arg(account_.redrawnRows));
    running_ = false;
}

void ScrollCapture::finish()
{
    grabFrame();
    grabFrame();
    stop();
}

// Smooth scaling of every row that fits the overlay (some 10,000 rows of a
// full-HD frame) would cost far more than a tick; the rows are sampled to
// twice the preview's size first, straight from the stitched rows.
QImage ScrollCapture::preview(int width, double height) const
{
    const int total = stitcher_.resultHeight();
    const int sourceWidth = rect_.width();
    if (total <= 0 || width < 1 || sourceWidth < 1)
        return QImage();
    const auto rows = int(std::clamp<qint64>(qint64(height * sourceWidth / width), 1, total));
    const int outHeight = std::max(1, int(qint64(rows) * width / sourceWidth));
    const int midWidth = std::min(sourceWidth, 2 * width);
    const int midHeight = std::min(rows, 2 * outHeight);
    QImage mid(midWidth, midHeight, QImage::Format_RGB32);
    std::vector<int> columns(static_cast<size_t>(midWidth));
    for (int x = 0; x < midWidth; ++x)
        columns[size_t(x)] = int((2 * qint64(x) + 1) * sourceWidth / (2 * qint64(midWidth)));
    for (int y = 0; y < midHeight; ++y) {
        const int row = total - rows + int((2 * qint64(y) + 1) * rows / (2 * qint64(midHeight)));
        const uint* source = stitcher_.resultRow(row);
        auto* line = reinterpret_cast<uint*>(mid.scanLine(y));
        for (int x = 0; x < midWidth; ++x)
            line[x] = source[columns[size_t(x)]];
    }
    return mid.scaled(width, outHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void ScrollCapture::grabFrame()
{
    if (!running_)
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    const QImage image = capture_ ? capture_->captureRegion(rect_).image : QImage();
    if (image.isNull()) {
        logWarning(kCategory, QStringLiteral("long screenshot: capture failed"));
        return;
    }
    ++account_.grabs;
    // A window redraws a scrolled area in pieces (a terminal band by band),
    // and a grab between two pieces would be stitched as a torn page: a
    // frame is taken only once the next grab shows the very same pixels.
    if (image != settling_) {
        settling_ = image;
        agreeing_ = 1;
        ++account_.changing;
        return;
    }
    ++agreeing_;
    const StitchResult r = stitcher_.addFrame(image, agreeing_ >= kSettledGrabs);
    if (r.status == StitchResult::Waiting) {
        ++account_.changing;
        return;
    }
    const bool wasLost = isLost();
    if (r.status != StitchResult::Rejected) {
        ++account_.stitched;
        account_.addedRows += r.addedRows;
        account_.redrawnRows += r.redrawnRows;
        if (wasLost)
            logInfo(kCategory, QStringLiteral("long screenshot: back on the stitch after %1 rejected frames")
                                   .arg(rejectedInRow_));
        rejectedInRow_ = 0;
    }
    switch (r.status) {
    case StitchResult::First:
        logInfo(kCategory, QStringLiteral("long screenshot: first frame %1x%2").arg(image.width()).arg(image.height()));
        break;
    case StitchResult::Added:
        logInfo(kCategory, QStringLiteral("long screenshot: +%1 rows (header %2, footer %3, %4) %5 ms")
                               .arg(r.addedRows)
                               .arg(r.header)
                               .arg(r.footer)
                               .arg(r.message)
                               .arg(elapsed.elapsed()));
        break;
    case StitchResult::Unchanged:
        if (r.message.isEmpty() && !wasLost)
            return; // the very same picture as the last frame
        break;
    case StitchResult::Rejected:
        ++rejectedTotal_;
        ++rejectedInRow_;
        logInfo(kCategory, QStringLiteral("long screenshot: frame rejected (%1)").arg(r.message));
        if (rejectedInRow_ == kSettledGrabs)
            logInfo(kCategory, QStringLiteral("long screenshot: lost, no frame overlaps the stitch"));
        break;
    default:
        break;
    }
    if (stitchedHeight() < maxHeight_) {
        emit progress();
        return;
    }
    stop();
    emit progress();
    emit limitReached();
}

} // namespace kv

#include "moc_ScrollCapture.cpp"
