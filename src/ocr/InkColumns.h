#pragma once

#include <QImage>

#include <vector>

namespace kv {

// Which columns of a line crop hold ink (pixels well apart from the
// background), how high the inked rows reach, and the first and last inked
// row of each column (-1 where it has none). Rows inked almost from edge to
// edge (a frame or an underline) are left out. Empty when the crop has no
// contrast.
struct InkColumns {
    std::vector<bool> ink;
    std::vector<bool> trace; // any ink, faint too (a light stem of a small hinted font)
    std::vector<int> top;
    std::vector<int> bottom;
    int height = 0; // first to last inked row
    int background = 0; // grey level of the crop's border
    int contrast = 0;   // largest grey difference from it
};
InkColumns inkColumns(const QImage& crop);

// How far from the background a grey level must be to count as ink.
inline int inkLimit(int contrast)
{
    return contrast * 2 / 5;
}

// How far it must be to close a word gap: a faint stem still parts two words.
inline int traceLimit(int contrast)
{
    return contrast / 5;
}

// The cells of a monospace line, in crop columns: their pitch and the
// middle of the first; pitch 0 when the line's glyphs stand on no grid.
// The glyphs' middles (runs of inked columns) must fall on a grid of a
// pitch between kGridLeastPitch and kGridMostPitch ink heights with a fit
// (the mean of their places' unit vectors on a circle of the pitch's
// length) of at least kGridLeastFit; at least kGridLeastGlyphs of them.
struct CellGrid {
    double pitch = 0;
    double phase = 0;
};
inline constexpr int kGridLeastGlyphs = 8;
inline constexpr double kGridLeastPitch = 0.35;
inline constexpr double kGridMostPitch = 1.6;
inline constexpr double kGridLeastFit = 0.85;
CellGrid cellGrid(const InkColumns& columns);
// Whether a cell of the grid whose middle lies in [from, to] is blank in
// ink but for kGridCellMargin of the pitch on either side
// (antialiasing and overhangs of its neighbours); true without a grid.
inline constexpr double kGridCellMargin = 0.15;
bool wholeEmptyCell(const CellGrid& grid, const std::vector<bool>& ink, int from, int to);

} // namespace kv
