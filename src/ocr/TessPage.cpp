#include "ocr/TessPage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

namespace kv::tess {
namespace {

// The most frequent grey level of rows [y0, y1): their ground.
int groundOf(const QImage& gray, int y0, int y1)
{
    int histogram[256] = {};
    for (int y = y0; y < y1; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x)
            ++histogram[row[x]];
    }
    return int(std::max_element(std::begin(histogram), std::end(histogram)) - histogram);
}

// The columns [first, last] of rows [y0, y1) whose first and last rows lie
// on the ground: a highlight spans its rows' height, its text does not, and
// what stands beside it (a label, the white of a field) is not on its
// ground. {0, -1} when there are none.
std::pair<int, int> groundSpan(const QImage& gray, int y0, int y1, int ground, int tolerance)
{
    const uchar* top = gray.constScanLine(y0);
    const uchar* bottom = gray.constScanLine(y1 - 1);
    int first = -1, last = -1;
    for (int x = 0; x < gray.width(); ++x) {
        if (std::abs(top[x] - ground) <= tolerance && std::abs(bottom[x] - ground) <= tolerance) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return first < 0 ? std::pair{0, -1} : std::pair{first, last};
}

// Whether the pixels of the rectangle (inside the image) lie within the
// tolerance of each other: a frame line.
bool evenLine(const QImage& gray, const QRect& r, int tolerance)
{
    const QRect in = r & gray.rect();
    if (in.isEmpty() || in != r)
        return false;
    int low = 255, high = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x) {
            low = std::min<int>(low, gray.constScanLine(y)[x]);
            high = std::max<int>(high, gray.constScanLine(y)[x]);
        }
    return high - low <= tolerance;
}

// The highlight with each side grown by one pixel where an even line runs
// along it there (the outline a style draws around a highlight; twice for
// one drawn at a ratio of 2).
QRect framed(const QImage& gray, const QRect& r, int tolerance)
{
    QRect out = r;
    if (evenLine(gray, QRect(r.left(), r.top() - 1, r.width(), 1), tolerance))
        out.setTop(r.top() - 1);
    if (evenLine(gray, QRect(r.left(), r.bottom() + 1, r.width(), 1), tolerance))
        out.setBottom(r.bottom() + 1);
    if (evenLine(gray, QRect(r.left() - 1, out.top(), 1, out.height()), tolerance))
        out.setLeft(r.left() - 1);
    if (evenLine(gray, QRect(r.right() + 1, out.top(), 1, out.height()), tolerance))
        out.setRight(r.right() + 1);
    return out;
}

} // namespace

// On a light page, turns the highlight of each band of rows whose text is
// lighter than its ground (a highlighted menu item, a selected row or field)
// into dark text on a light ground. Tesseract binarises the page with one
// threshold: a light-on-dark band becomes a black bar that swallows its text
// and the line next to it. A band is a run of rows on the same ground; the
// highlight is the part of it on that ground, and the larger share of ink
// (pixels clearly off the ground) there decides its polarity. Only the
// highlight is turned, its ground to white: a field's white around it or a
// label beside it stays as it is. Bands thinner than a line of text are
// frame lines. A dark page is left to Tesseract, which reads it inverted as
// a whole.
void darkTextOnLight(QImage& gray)
{
    constexpr int kInk = 48, kSameGround = 8, kMinBand = 6;
    const int h = gray.height();
    if (groundOf(gray, 0, h) < 128)
        return;
    for (int y0 = 0, y1 = 0; y0 < h; y0 = y1) {
        const int ground = groundOf(gray, y0, y0 + 1);
        for (y1 = y0 + 1; y1 < h && std::abs(groundOf(gray, y1, y1 + 1) - ground) <= kSameGround;)
            ++y1;
        if (y1 - y0 < kMinBand)
            continue;
        const auto [first, last] = groundSpan(gray, y0, y1, ground, kSameGround);
        long lighter = 0, darker = 0;
        for (int y = y0; y < y1; ++y) {
            const uchar* row = gray.constScanLine(y);
            for (int x = first; x <= last; ++x) {
                lighter += row[x] > ground + kInk;
                darker += row[x] < ground - kInk;
            }
        }
        if (lighter <= darker)
            continue;
        // The ground becomes white, the lightest text black, and a frame of
        // one even line around the highlight (darker than it) white too.
        const QRect frame =
            framed(gray, framed(gray, QRect(QPoint(first, y0), QPoint(last, y1 - 1)), kSameGround), kSameGround);
        const int range = std::max(1, 255 - ground);
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            uchar* row = gray.scanLine(y);
            for (int x = frame.left(); x <= frame.right(); ++x)
                row[x] = uchar(std::clamp(255 - (row[x] - ground) * 255 / range, 0, 255));
        }
    }
}

namespace {

// One 8-connected run of ink: its box and its pixel count.
struct Blob {
    int left = 0, top = 0, right = 0, bottom = 0;
    long pixels = 0;
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
};

// Labels every pixel clearly off the ground with its blob (0 for none).
std::vector<Blob> inkBlobs(const QImage& gray, int ground, std::vector<int>& labels)
{
    constexpr int kInk = 48;
    const int w = gray.width(), h = gray.height();
    std::vector<uint8_t> ink(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < w; ++x)
            ink[size_t(y) * w + x] = std::abs(row[x] - ground) > kInk;
    }
    labels.assign(size_t(w) * h, 0);
    std::vector<Blob> blobs(1); // label 0: no blob
    std::vector<int> stack;
    for (size_t start = 0; start < ink.size(); ++start) {
        if (!ink[start] || labels[start] != 0)
            continue;
        const int label = int(blobs.size());
        Blob b{int(start % w), int(start / w), int(start % w), int(start / w), 0};
        labels[start] = label;
        stack.push_back(int(start));
        while (!stack.empty()) {
            const int at = stack.back();
            stack.pop_back();
            const int px = at % w, py = at / w;
            ++b.pixels;
            b.left = std::min(b.left, px);
            b.right = std::max(b.right, px);
            b.top = std::min(b.top, py);
            b.bottom = std::max(b.bottom, py);
            for (int ny = std::max(py - 1, 0); ny <= std::min(py + 1, h - 1); ++ny)
                for (int nx = std::max(px - 1, 0); nx <= std::min(px + 1, w - 1); ++nx) {
                    const int n = ny * w + nx;
                    if (ink[size_t(n)] && labels[size_t(n)] == 0) {
                        labels[size_t(n)] = label;
                        stack.push_back(n);
                    }
                }
        }
        blobs.push_back(b);
    }
    return blobs;
}

// The most frequent grey level of the page.
int pageGround(const QImage& gray)
{
    return groundOf(gray, 0, gray.height());
}

bool inside(const Blob& inner, const Blob& outer)
{
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// The height of the page's text: the blob height that three in four blobs
// do not exceed (letters, or the strokes of CJK letters), 0 with too few.
int textHeight(const std::vector<Blob>& blobs)
{
    std::vector<int> heights;
    for (size_t i = 1; i < blobs.size(); ++i)
        if (blobs[i].pixels >= 3)
            heights.push_back(blobs[i].height());
    if (heights.size() < 3)
        return 0;
    const auto at = heights.begin() + std::ptrdiff_t(heights.size() * 3 / 4);
    std::nth_element(heights.begin(), at, heights.end());
    return *at;
}

} // namespace

double enlargementFor(int textHeight, QSize size, int limit)
{
    if (textHeight < 1 || textHeight >= kSmallTextHeight || size.isEmpty())
        return 1.0;
    // Under half as large again is not worth its time.
    const double room = double(limit) / std::max(size.width(), size.height());
    return room >= 1.5 ? std::min(room, 2.0) : 1.0;
}

namespace {

constexpr double kMostBlobPairs = 2e7;

bool thinBar(const Blob& b)
{
    return b.width() <= std::max(2, b.height() / 6);
}

// What is to be blanked of blob i: nothing, the blob, or the blob with what
// lies inside its box; a panel is read on its own.
enum class Blank { None, Blob, WithInside, Panel };

// The pixels of blob i and of its holes (pixels of other labels,
// 4-connected, that stay off its box's border), box-sized; glyphs counts
// the text-sized holes. A light window on a dark ground (or a dark one on a
// light ground) is one blob whose letters are such holes; an icon holds one
// or two (a cross, "!").
std::vector<uint8_t> withHoles(const std::vector<int>& labels, int w, const Blob& b, int label, int text, int& glyphs)
{
    const int bw = b.width(), bh = b.height();
    const auto labelAt = [&](int x, int y) { return labels[size_t(b.top + y) * w + b.left + x]; };
    std::vector<uint8_t> mask(size_t(bw) * bh, 0);
    std::vector<uint8_t> seen(size_t(bw) * bh, 0);
    std::vector<int> stack, hole;
    glyphs = 0;
    for (int y0 = 0; y0 < bh; ++y0)
        for (int x0 = 0; x0 < bw; ++x0) {
            const size_t start = size_t(y0) * bw + x0;
            if (labelAt(x0, y0) == label)
                mask[start] = 1;
            if (seen[start] || mask[start])
                continue;
            Blob box{x0, y0, x0, y0, 0};
            bool border = false;
            hole.clear();
            seen[start] = 1;
            stack.push_back(int(start));
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                hole.push_back(at);
                const int px = at % bw, py = at / bw;
                box.left = std::min(box.left, px);
                box.right = std::max(box.right, px);
                box.top = std::min(box.top, py);
                box.bottom = std::max(box.bottom, py);
                border = border || px == 0 || py == 0 || px == bw - 1 || py == bh - 1;
                const int next[4][2] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
                for (const auto& [nx, ny] : next) {
                    if (nx < 0 || ny < 0 || nx >= bw || ny >= bh)
                        continue;
                    const size_t n = size_t(ny) * bw + nx;
                    if (!seen[n] && labelAt(nx, ny) != label) {
                        seen[n] = 1;
                        stack.push_back(int(n));
                    }
                }
            }
            if (border)
                continue;
            for (const int at : hole)
                mask[size_t(at)] = 1;
            glyphs += hole.size() >= 3 && box.height() <= kFrameOverText * text;
        }
    return mask;
}

// A panel holds at least this many text-sized holes and is this many text
// heights wide, besides being as high as a picture.
constexpr int kPanelGlyphs = 4;
constexpr int kPanelWidthOverText = 4;

Blank blankOf(const std::vector<Blob>& blobs, const std::vector<int>& labels, int w, size_t i, int text)
{
    const Blob& b = blobs[i];
    if (b.height() < kFrameOverText * text || b.height() < 12)
        return Blank::None;
    if (b.height() >= kPictureOverText * text && b.width() >= kPanelWidthOverText * text && !thinBar(b)) {
        int glyphs = 0;
        (void)withHoles(labels, w, b, int(i), text, glyphs);
        if (glyphs >= kPanelGlyphs)
            return Blank::Panel;
    }
    bool encloses = false;
    for (size_t j = 1; j < blobs.size(); ++j) {
        const Blob& o = blobs[j];
        if (j == i || thinBar(o))
            continue;
        if (inside(o, b)) {
            encloses = true;
            continue;
        }
        // Glyphs about as high beside it: it is text (a heading's letters).
        const int overlap = std::min(o.bottom, b.bottom) - std::max(o.top, b.top) + 1;
        if (o.height() >= 0.6 * b.height() && overlap >= b.height() / 2)
            return Blank::None;
    }
    const double fill = double(b.pixels) / (double(b.width()) * b.height());
    if (fill >= 0.4 && b.height() >= kPictureOverText * text)
        return Blank::WithInside;
    if (thinBar(b) || (fill < 0.25 && encloses))
        return Blank::Blob;
    return Blank::None;
}

} // namespace

namespace {

// The most frequent grey of the pixels the mask holds inside the box.
int groundUnder(const QImage& gray, const QRect& box, const std::vector<uint8_t>& mask)
{
    int histogram[256] = {};
    for (int y = 0; y < box.height(); ++y) {
        const uchar* row = gray.constScanLine(box.top() + y) + box.left();
        for (int x = 0; x < box.width(); ++x)
            histogram[row[x]] += mask[size_t(y) * box.width() + x];
    }
    return int(std::max_element(std::begin(histogram), std::end(histogram)) - histogram);
}

} // namespace

void blankPictures(QImage& gray, std::vector<Panel>* panels, int* measured)
{
    const int w = gray.width(), h = gray.height();
    if (w < 1 || h < 1)
        return;
    const int ground = pageGround(gray);
    std::vector<int> labels;
    const std::vector<Blob> blobs = inkBlobs(gray, ground, labels);
    const int text = textHeight(blobs);
    if (measured)
        *measured = text;
    if (text < 1)
        return;
    // Each tall blob is weighed against every other: a page with very many
    // (a photograph) is no dialog and is left as it is.
    const auto tall = std::count_if(blobs.begin() + 1, blobs.end(),
                                    [&](const Blob& b) { return b.height() >= kFrameOverText * text; });
    if (double(tall) * double(blobs.size()) > kMostBlobPairs)
        return;
    std::vector<Blank> what(blobs.size(), Blank::None);
    for (size_t i = 1; i < blobs.size(); ++i)
        what[i] = blankOf(blobs, labels, w, i, text);
    // What lies in a panel is the panel's own: its frames, icons and inner
    // panels are weighed against its ground, when it is read.
    for (size_t i = 1; i < blobs.size(); ++i) {
        if (what[i] != Blank::Panel)
            continue;
        for (size_t j = 1; j < blobs.size(); ++j)
            if (j != i && inside(blobs[j], blobs[i]))
                what[j] = Blank::None;
    }
    for (size_t i = 1; i < blobs.size(); ++i) {
        if (what[i] == Blank::Panel && panels) {
            const Blob& b = blobs[i];
            Panel p;
            p.box = QRect(b.left, b.top, b.width(), b.height());
            int glyphs = 0;
            p.mask = withHoles(labels, w, b, int(i), text, glyphs);
            std::vector<uint8_t> own(p.mask.size());
            for (int y = 0; y < b.height(); ++y)
                for (int x = 0; x < b.width(); ++x)
                    own[size_t(y) * b.width() + x] = labels[size_t(b.top + y) * w + b.left + x] == int(i);
            p.ground = groundUnder(gray, p.box, own);
            panels->push_back(std::move(p));
        }
    }
    std::vector<bool> blank(blobs.size(), false);
    bool any = false;
    for (size_t i = 1; i < blobs.size(); ++i) {
        if (what[i] == Blank::None || what[i] == Blank::Panel)
            continue;
        blank[i] = any = true;
        if (what[i] == Blank::WithInside)
            for (size_t j = 1; j < blobs.size(); ++j)
                blank[j] = blank[j] || (inside(blobs[j], blobs[i]) && what[j] != Blank::Panel);
    }
    if (!any)
        return;
    for (int y = 0; y < h; ++y) {
        uchar* row = gray.scanLine(y);
        for (int x = 0; x < w; ++x)
            if (blank[size_t(labels[size_t(y) * w + x])])
                row[x] = uchar(ground);
    }
}

std::vector<PagePart> pageParts(QImage gray, int* measured)
{
    if (measured)
        *measured = 0;
    std::vector<PagePart> parts;
    darkTextOnLight(gray);
    std::vector<Panel> panels;
    blankPictures(gray, &panels, measured);
    const int ground = pageGround(gray);
    for (const Panel& p : panels) {
        // The panel alone on its own ground; on the page, the page's ground.
        QImage crop = gray.copy(p.box);
        for (int y = 0; y < p.box.height(); ++y) {
            uchar* part = crop.scanLine(y);
            uchar* page = gray.scanLine(p.box.top() + y) + p.box.left();
            for (int x = 0; x < p.box.width(); ++x) {
                if (p.mask[size_t(y) * p.box.width() + x])
                    page[x] = uchar(ground);
                else
                    part[x] = uchar(p.ground);
            }
        }
        darkTextOnLight(crop);
        blankPictures(crop);
        parts.push_back({std::move(crop), p.box.topLeft()});
    }
    parts.insert(parts.begin(), PagePart{std::move(gray), QPoint()});
    return parts;
}

} // namespace kv::tess
