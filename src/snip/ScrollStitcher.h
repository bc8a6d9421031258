#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <map>
#include <vector>

namespace kv {

// What one frame did to the stitch.
struct StitchResult {
    // Waiting: the frame looks half drawn and is not taken until it has
    // stayed on the screen (see addFrame).
    enum Status : int { First = 0, Added = 1, Unchanged = 2, Matched = 3, Rejected = 4, Waiting = 5 };

    int status = Rejected;
    int offset = 0;    // d: the new frame's row r shows the last frame's row r + d
    int addedRows = 0; // above and below together
    int header = 0;    // fixed rows found at the top between this frame and the last
    int footer = 0;    // and at the bottom
    int redrawnRows = 0; // stitched rows this frame showed otherwise, taken from it
    QString message;   // diagnostic, for the log
};

// The rows at the top (hd) and the bottom (ft) whose hashes equal between
// two frames of one height; both 0 when together they make half or more.
struct FixedBands {
    int header = 0;
    int footer = 0;
};

// Stitches equally sized frames of a scrolling area into one tall image. Each
// frame is matched against the last accepted one by 64-bit row hashes; rows
// that scrolled into view are added below (or above, under the fixed header,
// when the content scrolled back), and a fixed header and footer are kept
// once. The body lives in chunks of rows, so adding rows never copies what
// is already stitched: a frame costs the same at 1,000 rows as at 20,000.
// The newest picture wins: a stitched row that a later matching frame shows
// otherwise is taken from that frame, so rows of a frame grabbed while the
// window was still drawing are mended by the next whole one. A frame that
// does not follow the last one (the capture fell behind, or that frame was
// caught mid-redraw) is looked for among all the stitched rows, so the
// stitch goes on from wherever the window shows a part of it again.
class ScrollStitcher {
public:
    // A frame that matches at one offset while a part of it matches the last
    // frame at another looks like a window caught between two pieces of its
    // redraw: it is taken only when `settled` says it stayed on the screen
    // (a split view that really shows two offsets), else it waits. Nothing
    // it would overwrite may have scrolled out of view by the time the
    // window finishes drawing.
    StitchResult addFrame(const QImage& frame, bool settled = false);
    void reset();

    // The body with the footer under it, RGB32 at ratio 1; null before the
    // first frame. Builds the whole image: for a preview use resultBottom.
    QImage result() const;
    int resultHeight() const;
    // The last rows of result() (all of it when it has fewer), built from
    // those rows only.
    QImage resultBottom(int rows) const;
    // Row y of result() (0 <= y < resultHeight()) where it lives, without
    // building the result.
    const uint* resultRow(int y) const;
    // 1 after the first frame, then one more per frame that added rows.
    int frameCount() const { return frameCount_; }

    static QList<quint64> rowHashes(const QImage& image);
    // Every second pixel from the first, the top 6 bits of each channel.
    static quint64 rowHash(const uint* pixels, int count);
    static QImage stackImages(const QImage& top, const QImage& bottom);
    static QImage insertRows(const QImage& image, int y, const QImage& rows);

private:
    struct Chunk {
        QImage rows; // full width, RGB32; its height is the capacity
        int used = 0;
    };

    // The hashes are those of src's rows.
    void appendBody(const QImage& src, const QList<quint64>& hashes, int from, int count);
    void insertBody(int at, const QImage& src, const QList<quint64>& hashes, int from, int count);
    void truncateBody(int rows);
    size_t splitChunkAt(int row);
    void copyBodyRows(int from, int count, QImage& dst, int dstRow) const;
    struct Match {
        int d = 0;
        int hd = 0;        // the band's first row
        int end = 0;       // and its exclusive end
        FixedBands pair;   // the header and footer this pair of frames shows
        int stillFooter = 0; // trailing rows equal in both frames, never zeroed
    };
    bool placeInBody(const QImage& frame, const QList<quint64>& now, bool settled, StitchResult& r);
    // last: the hashes of the frame matched against, or null when the frame
    // was placed among the stitched rows (they are what it is compared with).
    void applyMatch(const QImage& frame, const Match& m, const QList<quint64>* last, StitchResult& r);
    void fixBandsOnce(const Match& m, int frameHeight);
    int footerRowsAfter(const Match& m) const;
    int redrawRows(const QImage& frame, const QList<quint64>& now, const QList<quint64>* last, const Match& m,
                   int p);
    int restoreMisplaced(int from, int to, int frameHeight);
    uchar* bodyLine(int row);

    std::vector<Chunk> body_;
    std::vector<quint64> bodyHashes_;  // one per body row, of its pixels now
    std::vector<quint64> firstHashes_; // and as it was first stitched
    std::map<int, QImage> firstPixels_; // the first picture of each row redrawn since
    int bodyHeight_ = 0;
    QImage footer_;
    QImage lastFrame_;
    QList<quint64> lastHashes_;
    int frameCount_ = 0;
    int headerRows_ = 0;
    int position_ = 0;
};

FixedBands fixedBands(const QList<quint64>& now, const QList<quint64>& last);
// The rows at the bottom whose hashes equal between two frames of one height.
int equalTrailingRows(const QList<quint64>& now, const QList<quint64>& last, int atMost);

// Whether a candidate offset is accepted: x = matched / compared at least
// 0.8, or at least 0.5 with twice the votes of every offset more than 2 away
// and at most 4 mismatch bands; never with an overlap below 24, fewer than
// 16 compared rows or fewer than 12 matched.
bool acceptsOffset(int overlap, int compared, int matched, int votes, int bestOther, int bands);

} // namespace kv
