#include "snip/ScrollStitcher.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace kv {

namespace {

constexpr quint64 kSeed = 0x14650FB0739D0383ULL;
constexpr quint64 kGolden = 0x9E3779B97F4A7C15ULL;
constexpr int kMaxOccurrences = 8; // a hash seen more often (blank lines) neither votes nor counts
constexpr int kCandidates = 6;
constexpr int kMinOverlap = 24;
constexpr int kMinCompared = 16;
constexpr int kMinMatched = 12;
constexpr int kChunkRows = 256;

QImage rowsOf(const QImage& image, int from, int count)
{
    return image.copy(0, from, image.width(), count);
}

void copyRows(const QImage& src, int from, int count, QImage& dst, int dstRow)
{
    const qsizetype bytes = qsizetype(src.width()) * 4;
    for (int i = 0; i < count; ++i)
        std::memcpy(dst.scanLine(dstRow + i), src.constScanLine(from + i), size_t(bytes));
}

struct Candidate {
    int votes = 0;
    int d = 0;
};

using RowIndex = QHash<quint64, QList<int>>; // a row hash of the last band, and where it is

RowIndex indexRows(const QList<quint64>& last, int hd, int end)
{
    RowIndex index;
    index.reserve(end - hd);
    for (int r = hd; r < end; ++r)
        index[last.at(r)].append(r);
    return index;
}

// The vote of step "offsets": every row of the new band whose hash appears at
// most 8 times in the last band votes d = o - r for each of those rows o.
std::vector<Candidate> bestCandidates(const QList<quint64>& now, const RowIndex& index, int hd, int end)
{
    const int band = end - hd;
    std::vector<int> votes(size_t(2 * band), 0); // d + band
    for (int r = hd; r < end; ++r) {
        const auto it = index.constFind(now.at(r));
        if (it == index.constEnd() || it->size() > kMaxOccurrences)
            continue;
        for (int o : *it)
            ++votes[size_t(o - r + band)];
    }

    std::vector<Candidate> all;
    for (size_t i = 0; i < votes.size(); ++i) {
        if (votes[i] > 0)
            all.push_back({votes[i], int(i) - band});
    }
    const auto better = [](const Candidate& a, const Candidate& b) {
        return a.votes != b.votes ? a.votes > b.votes : std::abs(a.d) < std::abs(b.d);
    };
    const size_t kept = std::min(all.size(), size_t(kCandidates));
    std::partial_sort(all.begin(), all.begin() + qsizetype(kept), all.end(), better);
    all.resize(kept);
    return all;
}

struct Comparison {
    int compared = 0;
    int matched = 0;
    int bands = 0;
};

// Row by row over the overlap of candidate d, skipping hashes that are too
// common in the new band; a run of mismatches counts as one band.
Comparison compareRows(const QList<quint64>& now, const QList<quint64>& last, const QHash<quint64, int>& counts,
                       int start, int overlap, int d)
{
    Comparison c;
    bool inMismatch = false;
    for (int k = start; k < start + overlap; ++k) {
        if (counts.value(now.at(k)) > kMaxOccurrences)
            continue;
        ++c.compared;
        if (now.at(k) == last.at(k + d)) {
            ++c.matched;
            inMismatch = false;
        } else if (!inMismatch) {
            ++c.bands;
            inMismatch = true;
        }
    }
    return c;
}

// Rows of the overlap that differ from the last frame at offset d but show
// one of its rows at another offset: a part of the window moved and the rest
// did not yet (or the other way round). Rows that differ because they are
// new, such as the rest of a redraw finished since, show nothing of it.
int rowsMovedElsewhere(const QList<quint64>& now, const QList<quint64>& last, const RowIndex& index,
                       const QHash<quint64, int>& counts, int start, int overlap, int d)
{
    int moved = 0;
    for (int k = start; k < start + overlap; ++k) {
        if (now.at(k) == last.at(k + d) || counts.value(now.at(k)) > kMaxOccurrences)
            continue;
        const auto it = index.constFind(now.at(k));
        if (it == index.constEnd() || it->size() > kMaxOccurrences)
            continue;
        if (std::any_of(it->cbegin(), it->cend(), [&](int o) { return std::abs(o - k - d) > 2; }))
            ++moved;
    }
    return moved;
}

} // namespace

int equalTrailingRows(const QList<quint64>& now, const QList<quint64>& last, int atMost)
{
    const int k = int(now.size());
    int n = 0;
    while (n < atMost && now.at(k - 1 - n) == last.at(k - 1 - n))
        ++n;
    return n;
}

FixedBands fixedBands(const QList<quint64>& now, const QList<quint64>& last)
{
    const int k = int(now.size());
    FixedBands b;
    while (b.header < k && now.at(b.header) == last.at(b.header))
        ++b.header;
    b.footer = equalTrailingRows(now, last, k - b.header);
    if (b.header + b.footer >= k / 2)
        b = FixedBands();
    return b;
}

bool acceptsOffset(int overlap, int compared, int matched, int votes, int bestOther, int bands)
{
    if (overlap < kMinOverlap || compared < kMinCompared || matched < kMinMatched)
        return false;
    const double x = double(matched) / compared;
    return x >= 0.8 || (x >= 0.5 && votes >= 2 * bestOther && bands <= 4);
}

quint64 ScrollStitcher::rowHash(const uint* pixels, int count)
{
    quint64 h = kSeed;
    for (int i = 0; i < count; i += 2) {
        const uint v = pixels[i];
        const quint64 q = quint64((v >> 18) & 0x3F) << 12 | quint64((v >> 10) & 0x3F) << 6 | quint64((v >> 2) & 0x3F);
        h ^= (h << 6) + q + kGolden + (h >> 2);
    }
    return h;
}

QList<quint64> ScrollStitcher::rowHashes(const QImage& image)
{
    QList<quint64> out;
    out.reserve(image.height());
    for (int y = 0; y < image.height(); ++y)
        out.append(rowHash(reinterpret_cast<const uint*>(image.constScanLine(y)), image.width()));
    return out;
}

QImage ScrollStitcher::stackImages(const QImage& top, const QImage& bottom)
{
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
    copyRows(src, 0, y, out, 0);
    copyRows(rows.convertToFormat(QImage::Format_RGB32), 0, rows.height(), out, y);
    copyRows(src, y, src.height() - y, out, y + rows.height());
    return out;
}

void ScrollStitcher::reset()
{
    *this = ScrollStitcher();
}

StitchResult ScrollStitcher::addFrame(const QImage& input, bool settled)
{
    StitchResult r;
    if (input.isNull()) {
        r.message = QStringLiteral("null frame");
        return r;
    }
    const QImage frame = input.format() == QImage::Format_RGB32 ? input : input.convertToFormat(QImage::Format_RGB32);
    const QList<quint64> hashes = rowHashes(frame);

    if (lastFrame_.isNull()) {
        appendBody(frame, 0, frame.height());
        lastFrame_ = frame;
        lastHashes_ = hashes;
        frameCount_ = 1;
        r.status = StitchResult::First;
        return r;
    }
    if (frame.size() != lastFrame_.size()) {
        r.message = QStringLiteral("frame size changed");
        return r;
    }
    if (hashes == lastHashes_) {
        r.status = StitchResult::Unchanged;
        return r;
    }

    const int k = frame.height();
    Match m;
    m.pair = fixedBands(hashes, lastHashes_);
    m.stillFooter = equalTrailingRows(hashes, lastHashes_, k);
    // Once fixed, the header and footer stay out of the band, also where a
    // mostly unchanged pair of frames shows neither.
    m.hd = std::max(m.pair.header, headerRows_);
    m.end = k - std::max(m.pair.footer, footer_.isNull() ? 0 : int(footer_.height()));
    const int hd = m.hd;
    const int end = m.end;
    const int band = end - hd;

    const RowIndex index = indexRows(lastHashes_, hd, end);
    const std::vector<Candidate> candidates = bestCandidates(hashes, index, hd, end);
    if (candidates.empty()) {
        r.message = QStringLiteral("no common rows");
        return r;
    }
    QHash<quint64, int> counts;
    counts.reserve(band);
    for (int row = hd; row < end; ++row)
        ++counts[hashes.at(row)];

    for (const Candidate& c : candidates) {
        const int overlap = band - std::abs(c.d);
        if (overlap < kMinOverlap)
            continue;
        const int start = c.d < 0 ? hd - c.d : hd;
        const Comparison cmp = compareRows(hashes, lastHashes_, counts, start, overlap, c.d);
        int bestOther = 0;
        for (const Candidate& o : candidates) {
            if (std::abs(o.d - c.d) > 2)
                bestOther = std::max(bestOther, o.votes);
        }
        if (!acceptsOffset(overlap, cmp.compared, cmp.matched, c.votes, bestOther, cmp.bands))
            continue;
        const int moved = cmp.bands > 0 && !settled
                              ? rowsMovedElsewhere(hashes, lastHashes_, index, counts, start, overlap, c.d)
                              : 0;
        if (moved >= kMinMatched) {
            r.status = StitchResult::Waiting;
            r.message = QStringLiteral("looks half drawn: %1 rows at d=%2, %3 moved otherwise")
                            .arg(cmp.matched)
                            .arg(c.d)
                            .arg(moved);
            return r;
        }
        r.message = QStringLiteral("rows %1% votes %2 bands %3")
                        .arg(int(100.0 * cmp.matched / cmp.compared))
                        .arg(c.votes)
                        .arg(cmp.bands);
        m.d = c.d;
        const QList<quint64> last = lastHashes_;
        lastFrame_ = frame;
        lastHashes_ = hashes;
        applyMatch(frame, m, last, r);
        return r;
    }
    r.message = QStringLiteral("no overlap: best votes %1 at d=%2").arg(candidates.front().votes).arg(candidates.front().d);
    return r;
}

// Fixes the header and footer at the second accepted frame, adds the rows
// that scrolled in below the body, or above it under the header, and takes
// from the frame every stitched row it shows otherwise than the last frame.
void ScrollStitcher::applyMatch(const QImage& frame, const Match& m, const QList<quint64>& last, StitchResult& r)
{
    r.offset = m.d;
    r.header = m.pair.header;
    r.footer = m.pair.footer;
    fixBandsOnce(m, frame.height());
    const int footerRows = footerRowsAfter(m);
    const bool shrunk = !footer_.isNull() && footerRows < footer_.height();
    const int end = shrunk ? std::max(m.end, frame.height() - footerRows) : m.end;

    const int band = end - m.hd;
    int p = position_ + m.d;
    r.redrawnRows = redrawRows(frame, lastHashes_, last, m, p);
    const int excess = p + headerRows_ + end - bodyHeight_;
    int added = 0;
    if (excess >= 1) {
        const int n = std::min(excess, band);
        appendBody(frame, end - n, n);
        added += n;
    }
    const int above = -(m.hd + p);
    if (above > 0) {
        const int m2 = std::min(above, band);
        insertBody(headerRows_, frame, m.hd, m2);
        p += m2;
        added += m2;
    }
    position_ = p;
    footer_ = footerRows > 0 ? rowsOf(frame, frame.height() - footerRows, footerRows) : QImage();
    if (r.redrawnRows > 0)
        r.message += QStringLiteral(" redrawn %1 rows").arg(r.redrawnRows);

    if (added > 0) {
        r.addedRows = added;
        r.message += QStringLiteral(" +%1 rows %2").arg(added).arg(excess >= 1 ? QStringLiteral("below")
                                                                             : QStringLiteral("above"));
        ++frameCount_;
        r.status = StitchResult::Added;
    } else {
        r.status = m.d == 0 ? StitchResult::Unchanged : StitchResult::Matched;
    }
}

void ScrollStitcher::fixBandsOnce(const Match& m, int frameHeight)
{
    const int hd = m.pair.header;
    const int ft = m.pair.footer;
    if (frameCount_ != 1 || headerRows_ != 0 || !footer_.isNull() || (hd == 0 && ft == 0) || bodyHeight_ != frameHeight)
        return;
    headerRows_ = hd;
    position_ = -hd;
    if (ft >= 1) {
        footer_ = resultBottom(ft);
        truncateBody(frameHeight - ft);
    }
}

// The footer is the newest frame's last rows. A frame that moved while fewer
// rows stayed put at the bottom shows that the footer was taken too tall (from
// a frame grabbed mid-redraw): it shrinks, and its former rows join the
// band. It never grows: rows that stay put below a fixed footer are a window
// still drawing, not a footer.
int ScrollStitcher::footerRowsAfter(const Match& m) const
{
    const int rows = footer_.isNull() ? 0 : int(footer_.height());
    return m.d != 0 && m.stillFooter < rows ? m.stillFooter : rows;
}

// Rows of the band that matched rows of the last frame in place but differ
// from them: the body holds the last frame's picture there, which is
// replaced by this newer one.
int ScrollStitcher::redrawRows(const QImage& frame, const QList<quint64>& now, const QList<quint64>& last,
                               const Match& m, int p)
{
    const qsizetype bytes = qsizetype(frame.width()) * 4;
    int redrawn = 0;
    // The rows asked for rise with y: one walk over the chunks serves them all.
    size_t chunk = 0;
    int chunkTop = 0;
    for (int y = m.hd; y < m.end; ++y) {
        const int was = y + m.d;
        const int at = y + p + headerRows_;
        if (was < 0 || was >= int(last.size()) || now.at(y) == last.at(was) || at < headerRows_ || at >= bodyHeight_)
            continue;
        while (at >= chunkTop + body_[chunk].used)
            chunkTop += body_[chunk++].used;
        std::memcpy(body_[chunk].rows.scanLine(at - chunkTop), frame.constScanLine(y), size_t(bytes));
        ++redrawn;
    }
    return redrawn;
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
    const int fromFooter = std::min(rows, footerRows);
    const int fromBody = rows - fromFooter;
    copyBodyRows(bodyHeight_ - fromBody, fromBody, out, 0);
    copyRows(footer_, footerRows - fromFooter, fromFooter, out, fromBody);
    return out;
}

void ScrollStitcher::appendBody(const QImage& src, int from, int count)
{
    while (count > 0) {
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
void ScrollStitcher::insertBody(int at, const QImage& src, int from, int count)
{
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
        if (row == top)
            return i;
        if (row < top + c.used) {
            const int keep = row - top;
            Chunk tail{QImage(c.rows.width(), c.used - keep, QImage::Format_RGB32), c.used - keep};
            copyRows(c.rows, keep, tail.used, tail.rows, 0);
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
    for (; keep < body_.size() && top < rows; ++keep) {
        Chunk& c = body_[keep];
        c.used = std::min(c.used, rows - top);
        top += c.used;
    }
    body_.resize(keep);
    bodyHeight_ = top;
}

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
            from += n;
            dstRow += n;
            count -= n;
        }
        top += c.used;
    }
}

} // namespace kv
