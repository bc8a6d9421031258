#include "ocr/InkColumns.h"

#include "ocr/ModelSession.h"
#include "ocr/TextDetection.h"

#include <QRgb>

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

int borderMedian(const std::vector<int>& gray, int w, int h)
{
    std::vector<int> border;
    for (int x = 0; x < w; ++x) {
        border.push_back(gray[size_t(x)]);
        border.push_back(gray[size_t(h - 1) * w + x]);
    }
    for (int y = 0; y < h; ++y) {
        border.push_back(gray[size_t(y) * w]);
        border.push_back(gray[size_t(y) * w + w - 1]);
    }
    std::nth_element(border.begin(), border.begin() + border.size() / 2, border.end());
    return border[border.size() / 2];
}

// The runs of inked columns, one a glyph mostly: their middles and widths.
struct InkRun {
    double middle;
    int width;
};
std::vector<InkRun> inkRuns(const std::vector<bool>& ink)
{
    std::vector<InkRun> runs;
    for (int x = 0, n = int(ink.size()); x < n;) {
        if (!ink[size_t(x)]) {
            ++x;
            continue;
        }
        const int first = x;
        while (x < n && ink[size_t(x)])
            ++x;
        runs.push_back({(first + x - 1) / 2.0, x - first});
    }
    return runs;
}

// How well the runs fall on a grid of the pitch (1: all on it), each
// weighed by its width (the two ticks of a thin quote stand off the
// middle of its cell), and where the grid's first cell has its middle. A
// run as wide as n cells is n glyphs whose ink touches.
std::pair<double, double> onGrid(const std::vector<InkRun>& runs, double pitch)
{
    double re = 0, im = 0, weight = 0;
    for (const InkRun& r : runs) {
        const int n = std::max(1, int(r.width / pitch + 0.5));
        for (int k = 0; k < n; ++k) {
            const double middle = r.middle - r.width / 2.0 + (k + 0.5) * r.width / n;
            const double turn = 2 * M_PI * middle / pitch;
            re += r.width * std::cos(turn) / n;
            im += r.width * std::sin(turn) / n;
        }
        weight += r.width;
    }
    const double phase = std::atan2(im, re) / (2 * M_PI) * pitch;
    return {std::hypot(re, im) / weight, phase < 0 ? phase + pitch : phase};
}

// The grid the runs fit best, and how well (0 when too few to tell).
std::pair<CellGrid, double> bestGrid(const std::vector<InkRun>& runs, int height)
{
    if (int(runs.size()) < kGridLeastGlyphs || height < 1)
        return {};
    const double span = runs.back().middle - runs.front().middle;
    const double least = std::max(3.0, height * kGridLeastPitch), most = height * kGridMostPitch;
    // Steps fine enough that the grid drifts a fortieth of a cell at most
    // over the line.
    std::vector<std::pair<double, double>> fits; // pitch, fit
    for (double p = least; p <= most; p *= 1 + p / (20 * std::max(span, 1.0)))
        fits.emplace_back(p, onGrid(runs, p).first);
    double best = 0;
    for (const auto& f : fits)
        best = std::max(best, f.second);
    if (best < kGridLeastFit)
        return {CellGrid{}, best};
    // A grid also fits at half and a third of its pitch: the cell is the
    // widest pitch that fits about as well, at its own best fit.
    auto k = fits.size();
    while (k > 0 && fits[k - 1].second < std::max(kGridLeastFit, best - 0.05))
        --k;
    while (k > 1 && fits[k - 2].second >= fits[k - 1].second)
        --k;
    const double pitch = fits[k - 1].first;
    return {CellGrid{pitch, onGrid(runs, pitch).second}, best};
}

} // namespace

InkColumns inkColumns(const QImage& crop)
{
    InkColumns out;
    const QImage img = opaqueImage(crop);
    const int w = img.width(), h = img.height();
    if (w < 2 || h < 2)
        return out;
    std::vector<int> gray(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            gray[size_t(y) * w + x] = qGray(line[x]);
    }
    const int background = borderMedian(gray, w, h);
    int contrast = 0;
    for (int g : gray)
        contrast = std::max(contrast, std::abs(g - background));
    if (contrast < 40)
        return out;
    out.background = background;
    out.contrast = contrast;
    const int limit = inkLimit(contrast);
    out.ink.assign(size_t(w), false);
    out.trace.assign(size_t(w), false);
    out.top.assign(size_t(w), -1);
    out.bottom.assign(size_t(w), -1);
    std::vector<int> inkedInRow(size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        int inked = 0;
        for (int x = 0; x < w; ++x)
            inked += std::abs(gray[size_t(y) * w + x] - background) > limit;
        inkedInRow[size_t(y)] = inked == 0 || inked > w * 9 / 10 ? 0 : inked;
    }
    const std::vector<bool> rows = ownRows(inkedInRow);
    int top = h, bottom = -1;
    for (int y = 0; y < h; ++y) {
        if (!rows[size_t(y)])
            continue;
        top = std::min(top, y);
        bottom = y;
        for (int x = 0; x < w; ++x) {
            const int away = std::abs(gray[size_t(y) * w + x] - background);
            if (away > traceLimit(contrast))
                out.trace[size_t(x)] = true;
            if (away <= limit)
                continue;
            if (!out.ink[size_t(x)])
                out.top[size_t(x)] = y;
            out.ink[size_t(x)] = true;
            out.bottom[size_t(x)] = y;
        }
    }
    out.height = bottom >= top ? bottom - top + 1 : 0;
    return out;
}

CellGrid cellGrid(const InkColumns& columns)
{
    // The glyphs of a thin font at a small size fall apart into several
    // runs of ink; their faint ink joins them again (and a bold font's
    // neighbours too, whose ink alone keeps them apart).
    const auto [strong, strongFit] = bestGrid(inkRuns(columns.ink), columns.height);
    const auto [faint, faintFit] = bestGrid(inkRuns(columns.trace), columns.height);
    return faintFit > strongFit ? faint : strong;
}

bool wholeEmptyCell(const CellGrid& grid, const std::vector<bool>& ink, int from, int to)
{
    if (grid.pitch <= 0)
        return true;
    const double margin = grid.pitch * kGridCellMargin;
    for (double middle = grid.phase + std::ceil((from - grid.phase) / grid.pitch) * grid.pitch; middle <= to;
         middle += grid.pitch) {
        const int first = int(std::ceil(middle - grid.pitch / 2 + margin));
        const int last = int(std::floor(middle + grid.pitch / 2 - margin));
        if (first < 0 || last >= int(ink.size()))
            continue;
        bool blank = true;
        for (int x = first; x <= last && blank; ++x)
            blank = !ink[size_t(x)];
        if (blank)
            return true;
    }
    return false;
}

} // namespace kv
