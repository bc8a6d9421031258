// Where the stitched rows live: chunks of rows that grow without copying
// what is already stitched, with one hash per row beside them.
#include "snip/ScrollStitcher.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

// The least capacity of a chunk made by an append. A larger append gets a chunk of exactly its own
// height, and spare rows are filled by later appends.
constexpr int kChunkRows = 256;

// Both images must hold 4 bytes per pixel, and dst must be at least as wide as src. A count of 0
// touches neither image, so resultBottom may pass a null footer.
void copyRows(const QImage& src, int from, int count, QImage& dst, int dstRow)
{
    const qsizetype bytes = qsizetype(src.width()) * 4;
    for (int i = 0; i < count; ++i)
        std::memcpy(dst.scanLine(dstRow + i), src.constScanLine(from + i), size_t(bytes));
}

} // namespace

QImage ScrollStitcher::stackImages(const QImage& top, const QImage& bottom)
{
    // The copy keeps bottom's own format; the path below gives RGB32.
    if (top.isNull())
        return bottom.copy();
    QImage out(top.width(), top.height() + bottom.height(), QImage::Format_RGB32);
    copyRows(top.convertToFormat(QImage::Format_RGB32), 0, top.height(), out, 0);
    copyRows(bottom.convertToFormat(QImage::Format_RGB32), 0, bottom.height(), out, top.height());
    return out;
}

QImage ScrollStitcher::insertRows(const QImage& image, int y, const QImage& rows)
{
    if (image.isNull())
        return rows.copy();
    const QImage src = image.convertToFormat(QImage::Format_RGB32);
    QImage out(src.width(), src.height() + rows.height(), QImage::Format_RGB32);
    // Rows 0 to y - 1 stay, the new rows start at y, and the old row y lands at y + rows.height(),
    // so y may run from 0 to the image's height.
    copyRows(src, 0, y, out, 0);
    copyRows(rows.convertToFormat(QImage::Format_RGB32), 0, rows.height(), out, y);
    copyRows(src, y, src.height() - y, out, y + rows.height());
    return out;
}

int ScrollStitcher::resultHeight() const
{
    return bodyHeight_ + (footer_.isNull() ? 0 : footer_.height());
}

QImage ScrollStitcher::result() const
{
    return resultBottom(resultHeight());
}

QImage ScrollStitcher::resultBottom(int rows) const
{
    if (body_.empty())
        return QImage();
    const int footerRows = footer_.isNull() ? 0 : footer_.height();
    rows = std::clamp(rows, 0, resultHeight());
    QImage out(body_.front().rows.width(), rows, QImage::Format_RGB32);
    // The footer is served first. With 1000 body rows, a footer of 40 and rows = 100, body rows
    // 940 to 999 fill the top 60 and the footer the rest; with rows = 30 only footer rows 10 to 39
    // are used.
    const int fromFooter = std::min(rows, footerRows);
    const int fromBody = rows - fromFooter;
    copyBodyRows(bodyHeight_ - fromBody, fromBody, out, 0);
    copyRows(footer_, footerRows - fromFooter, fromFooter, out, fromBody);
    return out;
}

void ScrollStitcher::appendBody(const QImage& src, const QList<quint64>& hashes, int from, int count)
{
    // Both lists start out equal for a new row. redrawRows reads that equality as "not redrawn
    // yet" and then saves the first picture.
    bodyHashes_.insert(bodyHashes_.end(), hashes.cbegin() + from, hashes.cbegin() + from + count);
    firstHashes_.insert(firstHashes_.end(), hashes.cbegin() + from, hashes.cbegin() + from + count);
    while (count > 0) {
        // A first frame of 600 rows fills a chunk of 600. If truncateBody then cuts it to 560, an
        // append of 100 puts 40 rows into the freed room and 60 into a new chunk of 256.
        if (body_.empty() || body_.back().used == body_.back().rows.height())
            body_.push_back({QImage(src.width(), std::max(kChunkRows, count), QImage::Format_RGB32), 0});
        Chunk& last = body_.back();
        const int n = std::min(count, last.rows.height() - last.used);
        copyRows(src, from, n, last.rows, last.used);
        last.used += n;
        bodyHeight_ += n;
        from += n;
        count -= n;
    }
}

// A chunk of its own at row `at`; only the chunk holding that row, if any,
// is split, so no more than one chunk's rows are copied.
void ScrollStitcher::insertBody(int at, const QImage& src, const QList<quint64>& hashes, int from, int count)
{
    bodyHashes_.insert(bodyHashes_.begin() + at, hashes.cbegin() + from, hashes.cbegin() + from + count);
    // The saved pictures are keyed by body row, so they must move with their rows: with at = 50
    // and count = 10, key 49 stays and key 50 becomes 60.
    std::map<int, QImage> shifted;
    for (auto& [row, pixels] : firstPixels_)
        shifted.emplace(row >= at ? row + count : row, std::move(pixels));
    firstPixels_ = std::move(shifted);
    firstHashes_.insert(firstHashes_.begin() + at, hashes.cbegin() + from, hashes.cbegin() + from + count);
    const size_t i = splitChunkAt(at);
    Chunk rows{QImage(src.width(), count, QImage::Format_RGB32), count};
    copyRows(src, from, count, rows.rows, 0);
    body_.insert(body_.begin() + qsizetype(i), std::move(rows));
    bodyHeight_ += count;
}

// The index of the chunk that starts at `row`, splitting one when the row
// falls inside it; the number of chunks when the row is the end.
size_t ScrollStitcher::splitChunkAt(int row)
{
    int top = 0;
    for (size_t i = 0; i < body_.size(); ++i) {
        Chunk& c = body_[i];
        // Tested before the split, so a row on a chunk boundary copies nothing and leaves no empty
        // chunk.
        if (row == top)
            return i;
        if (row < top + c.used) {
            const int keep = row - top;
            Chunk tail{QImage(c.rows.width(), c.used - keep, QImage::Format_RGB32), c.used - keep};
            copyRows(c.rows, keep, tail.used, tail.rows, 0);
            // Must come before the insert, which may move the chunks and leave c dangling.
            c.used = keep;
            body_.insert(body_.begin() + qsizetype(i) + 1, std::move(tail));
            return i + 1;
        }
        top += c.used;
    }
    return body_.size();
}

void ScrollStitcher::truncateBody(int rows)
{
    int top = 0;
    size_t keep = 0;
    // Only `used` shrinks in the chunk that is cut. When rows exceeds the height, top stops at the
    // real height and nothing is lost.
    for (; keep < body_.size() && top < rows; ++keep) {
        Chunk& c = body_[keep];
        c.used = std::min(c.used, rows - top);
        top += c.used;
    }
    body_.resize(keep);
    bodyHeight_ = top;
    bodyHashes_.resize(size_t(top));
    // A picture left here would pass for that of a row appended later, since redrawRows' emplace
    // does not replace an existing key.
    firstPixels_.erase(firstPixels_.lower_bound(top), firstPixels_.end());
    firstHashes_.resize(size_t(top));
}

// The row counts from the top of the body and must not be negative; past the end the result is
// null.
uchar* ScrollStitcher::bodyLine(int row)
{
    for (Chunk& c : body_) {
        if (row < c.used)
            return c.rows.scanLine(row);
        row -= c.used;
    }
    return nullptr;
}

// The pointer leads into the stitch's own storage, so use it before the next addFrame or reset.
const uint* ScrollStitcher::resultRow(int y) const
{
    if (y >= bodyHeight_)
        return reinterpret_cast<const uint*>(footer_.constScanLine(y - bodyHeight_));
    for (const Chunk& c : body_) {
        if (y < c.used)
            return reinterpret_cast<const uint*>(c.rows.constScanLine(y));
        y -= c.used;
    }
    return nullptr;
}

void ScrollStitcher::copyBodyRows(int from, int count, QImage& dst, int dstRow) const
{
    int top = 0;
    for (const Chunk& c : body_) {
        if (count <= 0)
            break;
        if (from < top + c.used) {
            const int inChunk = from - top;
            const int n = std::min(count, c.used - inChunk);
            copyRows(c.rows, inChunk, n, dst, dstRow);
            // Moves `from` to the next chunk's top, so later chunks are read from their row 0.
            // With chunks of 600 and 30 rows, from = 590 and count = 40 take 10 rows, then 30.
            from += n;
            dstRow += n;
            count -= n;
        }
        top += c.used;
    }
}
} // namespace kv
