#include "snip/ScrollStitcher.h"

#include <QHash>

#include <algorithm>
#include <climits>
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

QImage rowsOf(const QImage& image, int from, int count)
{
    return image.copy(0, from, image.width(), count);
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

// The most votes among the candidates more than 2 rows away from offset d.
int bestOtherVotes(const std::vector<Candidate>& candidates, int d)
{
    int best = 0;
    for (const Candidate& o : candidates) {
        if (std::abs(o.d - d) > 2)
            best = std::max(best, o.votes);
    }
    return best;
}

QString halfDrawn(const Comparison& cmp, const QString& where, int moved)
{
    return QStringLiteral("looks half drawn: %1 rows at %2, %3 moved otherwise").arg(cmp.matched).arg(where).arg(moved);
}

QString matchedRows(const Comparison& cmp, int votes)
{
    return QStringLiteral("rows %1% votes %2 bands %3")
        .arg(int(100.0 * cmp.matched / cmp.compared))
        .arg(votes)
        .arg(cmp.bands);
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

// The stitched rows from `from` on, sorted by hash, for a frame that must
// be placed without the last frame's help: each row under its hash now and,
// where a later frame redrew it, under the hash it was first stitched with.
class BodyIndex {
public:
    BodyIndex(const std::vector<quint64>& now, const std::vector<quint64>& first, int from)
        : rows_(int(now.size()))
    {
        byHash_.reserve(now.size() - size_t(from));
        for (int b = from; b < rows_; ++b) {
            byHash_.push_back({now[size_t(b)], b});
            if (first[size_t(b)] != now[size_t(b)])
                byHash_.push_back({first[size_t(b)], b});
        }
        std::sort(byHash_.begin(), byHash_.end());
    }

    // The offsets q (frame row y is stitched row y + q) with the most votes
    // of the band's rows, ties broken by the distance from `near`.
    std::vector<Candidate> candidates(const QList<quint64>& now, int hd, int end, int near) const
    {
        std::vector<int> votes(size_t(rows_ + end - hd), 0); // q + end
        for (int y = hd; y < end; ++y) {
            const auto [lo, hi] = rowsOf(now.at(y));
            if (hi - lo > kMaxOccurrences)
                continue;
            for (auto it = lo; it != hi; ++it)
                ++votes[size_t(it->second - y + end)];
        }
        std::vector<Candidate> all;
        for (size_t i = 0; i < votes.size(); ++i) {
            if (votes[i] > 0)
                all.push_back({votes[i], int(i) - end});
        }
        const auto better = [near](const Candidate& a, const Candidate& b) {
            return a.votes != b.votes ? a.votes > b.votes : std::abs(a.d - near) < std::abs(b.d - near);
        };
        const size_t kept = std::min(all.size(), size_t(kCandidates));
        std::partial_sort(all.begin(), all.begin() + qsizetype(kept), all.end(), better);
        all.resize(kept);
        return all;
    }

    // Whether the hash is a stitched row more than 2 rows away from row b
    // (and not a common one).
    bool elsewhere(quint64 hash, int b) const
    {
        const auto [lo, hi] = rowsOf(hash);
        return hi - lo <= kMaxOccurrences
               && std::any_of(lo, hi, [b](const std::pair<quint64, int>& e) { return std::abs(e.second - b) > 2; });
    }

private:
    using Entry = std::pair<quint64, int>;
    using Range = std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator>;

    Range rowsOf(quint64 hash) const
    {
        const auto lo = std::lower_bound(byHash_.cbegin(), byHash_.cend(), Entry{hash, INT_MIN});
        const auto hi = std::upper_bound(lo, byHash_.cend(), Entry{hash, INT_MAX});
        return {lo, hi};
    }

    int rows_;
    std::vector<Entry> byHash_;
};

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
        appendBody(frame, hashes, 0, frame.height());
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
        placeInBody(frame, hashes, settled, r);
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
        if (!acceptsOffset(overlap, cmp.compared, cmp.matched, c.votes, bestOtherVotes(candidates, c.d), cmp.bands))
            continue;
        const int moved =
            cmp.bands > 0 ? rowsMovedElsewhere(hashes, lastHashes_, index, counts, start, overlap, c.d) : 0;
        // A split that stayed may still be a window starved mid-redraw:
        // where the rows as first stitched place it at another offset, that
        // offset wins, and its redraw puts back what earlier splits took.
        if (moved >= kMinMatched && settled && frameCount_ > 1 && placeInBody(frame, hashes, settled, r))
            return r;
        if (moved >= kMinMatched && !settled) {
            r.status = StitchResult::Waiting;
            r.message = halfDrawn(cmp, QStringLiteral("d=%1").arg(c.d), moved);
            return r;
        }
        r.message = matchedRows(cmp, c.votes);
        m.d = c.d;
        const QList<quint64> last = lastHashes_;
        lastFrame_ = frame;
        lastHashes_ = hashes;
        applyMatch(frame, m, &last, r);
        return r;
    }
    r.message = QStringLiteral("no overlap: best votes %1 at d=%2").arg(candidates.front().votes).arg(candidates.front().d);
    placeInBody(frame, hashes, settled, r);
    return r;
}

// The last frame is no guide: the frame is looked for among the stitched
// rows below the header, by the same votes and checks as against the last
// frame. Leaves r as it is when it fits nowhere.
bool ScrollStitcher::placeInBody(const QImage& frame, const QList<quint64>& now, bool settled, StitchResult& r)
{
    const int k = frame.height();
    const int footerRows = footer_.isNull() ? 0 : int(footer_.height());
    Match m;
    m.hd = headerRows_;
    m.end = k - footerRows;
    m.stillFooter = footerRows;
    if (m.end - m.hd < kMinOverlap || bodyHeight_ - headerRows_ < kMinOverlap)
        return false;
    const BodyIndex index(bodyHashes_, firstHashes_, headerRows_);
    QHash<quint64, int> counts;
    counts.reserve(m.end - m.hd);
    for (int y = m.hd; y < m.end; ++y)
        ++counts[now.at(y)];
    const int here = position_ + headerRows_;
    const std::vector<Candidate> candidates = index.candidates(now, m.hd, m.end, here);
    for (const Candidate& c : candidates) {
        // c.d here: the frame's row y is body row y + c.d.
        const int first = std::max(m.hd, headerRows_ - c.d);
        const int last = std::min(m.end, bodyHeight_ - c.d);
        const int overlap = last - first;
        Comparison cmp;
        bool inMismatch = false;
        int moved = 0;
        for (int y = first; y < last; ++y) {
            if (counts.value(now.at(y)) > kMaxOccurrences)
                continue;
            ++cmp.compared;
            if (now.at(y) == bodyHashes_[size_t(y + c.d)] || now.at(y) == firstHashes_[size_t(y + c.d)]) {
                ++cmp.matched;
                inMismatch = false;
                continue;
            }
            if (!inMismatch)
                ++cmp.bands;
            inMismatch = true;
            if (index.elsewhere(now.at(y), y + c.d))
                ++moved;
        }
        if (!acceptsOffset(overlap, cmp.compared, cmp.matched, c.votes, bestOtherVotes(candidates, c.d), cmp.bands))
            continue;
        if (moved >= kMinMatched && !settled) {
            r.status = StitchResult::Waiting;
            r.message = halfDrawn(cmp, QStringLiteral("stitched row %1").arg(c.d), moved);
            return true;
        }
        r.message = matchedRows(cmp, c.votes) + QStringLiteral(" at stitched row %1").arg(c.d);
        m.d = c.d - here;
        lastFrame_ = frame;
        lastHashes_ = now;
        applyMatch(frame, m, nullptr, r);
        return true;
    }
    return false;
}

// Fixes the header and footer at the second accepted frame, adds the rows
// that scrolled in below the body, or above it under the header, and takes
// from the frame every stitched row it shows otherwise than the last frame.
void ScrollStitcher::applyMatch(const QImage& frame, const Match& m, const QList<quint64>* last, StitchResult& r)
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
        appendBody(frame, lastHashes_, end - n, n);
        added += n;
    }
    const int above = -(m.hd + p);
    if (above > 0) {
        const int m2 = std::min(above, band);
        insertBody(headerRows_, frame, lastHashes_, m.hd, m2);
        p += m2;
        added += m2;
    }
    position_ = p;
    footer_ = footerRows > 0 ? rowsOf(frame, frame.height() - footerRows, footerRows) : QImage();
    if (r.redrawnRows > 0)
        r.message += QStringLiteral(" redrawn %1 rows").arg(r.redrawnRows);
    const int restored = restoreMisplaced(p + headerRows_ + m.hd, p + headerRows_ + end, frame.height());
    if (restored > 0)
        r.message += QStringLiteral(" restored %1 rows").arg(restored);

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
// replaced by this newer one. Without a last frame, every stitched row the
// band covers is compared.
int ScrollStitcher::redrawRows(const QImage& frame, const QList<quint64>& now, const QList<quint64>* last,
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
        if (at < headerRows_ || at >= bodyHeight_)
            continue;
        if (last ? was < 0 || was >= int(last->size()) || now.at(y) == last->at(was) : now.at(y) == bodyHashes_[size_t(at)])
            continue;
        while (at >= chunkTop + body_[chunk].used)
            chunkTop += body_[chunk++].used;
        uchar* line = body_[chunk].rows.scanLine(at - chunkTop);
        if (bodyHashes_[size_t(at)] == firstHashes_[size_t(at)])
            firstPixels_.emplace(at, QImage(line, frame.width(), 1, int(bytes), QImage::Format_RGB32).copy());
        std::memcpy(line, frame.constScanLine(y), size_t(bytes));
        bodyHashes_[size_t(at)] = now.at(y);
        if (now.at(y) == firstHashes_[size_t(at)])
            firstPixels_.erase(at);
        ++redrawn;
    }
    return redrawn;
}

// A row redrawn by an earlier frame, now outside the newest frame's band,
// whose picture is a row first stitched close by while its first picture is
// no such row: a frame caught between two pieces of a redraw and taken as a
// split view put it there, and the frames since placed that picture where
// it belongs. Its first picture comes back.
int ScrollStitcher::restoreMisplaced(int from, int to, int frameHeight)
{
    // Rows further from the band were looked at while the band passed them.
    const int lo = std::max(headerRows_, from - frameHeight);
    const int hi = std::min(bodyHeight_, to + frameHeight);
    std::vector<int> rows;
    for (auto it = firstPixels_.lower_bound(lo); it != firstPixels_.end() && it->first < hi; ++it) {
        if (it->first < from || it->first >= to)
            rows.push_back(it->first);
    }
    if (rows.empty())
        return 0;
    std::vector<std::pair<quint64, int>> near; // first hashes within a frame of those rows
    for (int b = std::max(headerRows_, lo - frameHeight); b < std::min(bodyHeight_, hi + frameHeight); ++b)
        near.push_back({firstHashes_[size_t(b)], b});
    std::sort(near.begin(), near.end());
    const auto firstStitchedNear = [&](quint64 hash, int row) {
        const auto first = std::lower_bound(near.cbegin(), near.cend(), std::pair<quint64, int>{hash, INT_MIN});
        for (auto it = first; it != near.cend() && it->first == hash; ++it) {
            if (it->second != row && std::abs(it->second - row) <= frameHeight)
                return true;
        }
        return false;
    };
    int restored = 0;
    for (const int row : rows) {
        if (!firstStitchedNear(bodyHashes_[size_t(row)], row) || firstStitchedNear(firstHashes_[size_t(row)], row))
            continue;
        const auto it = firstPixels_.find(row);
        std::memcpy(bodyLine(row), it->second.constBits(), size_t(it->second.bytesPerLine()));
        bodyHashes_[size_t(row)] = firstHashes_[size_t(row)];
        firstPixels_.erase(it);
        ++restored;
    }
    return restored;
}

} // namespace kv
