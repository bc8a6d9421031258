#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <vector>

// What the system engine does to a grey page before Tesseract reads it.
namespace kv::tess {

// On a light page, turns each highlighted band whose text is lighter than
// its ground (a selected menu item or field) into dark text on white: under
// Tesseract's one threshold it would become a black bar that swallows its
// text and the line beside it.
void darkTextOnLight(QImage& gray);

// Blanks, to the page's ground, what stands beside the text but is no text:
// a picture (an icon beside a message: a solid blob at least
// kPictureOverText times as high as the text, alone in its rows, with
// whatever it holds) and the sides of frames (a field's or a button's
// outline, kFrameOverText times the text's height). Tesseract reads one
// block with one line height, and an icon as high as two lines of text made
// it lose the second one, and a frame's sides read as brackets and bars.
// Letters as high (a heading's) are left alone.
inline constexpr double kPictureOverText = 2.5;
inline constexpr double kFrameOverText = 1.6;

// A window or panel on the page: a blob at least as high as a picture
// that holds text-sized holes (its letters, of the page's ground). Blanked
// as a picture, a light dialog on a dark ground went with all its text.
struct Panel {
    QRect box;
    std::vector<uint8_t> mask; // box-sized: the panel's pixels and its holes
    int ground = 0;            // its own most frequent grey
};
// Panels are left as they are, and what lies inside them; with panels
// given, they are listed there.
// The page's text height (0 when unknown) goes to textHeight when given.
void blankPictures(QImage& gray, std::vector<Panel>* panels = nullptr, int* textHeight = nullptr);

// How much larger a page of the given size is best read: Tesseract's
// thresholding thins the strokes of small screen text away (a 10 px date's
// hyphens read as dots, "14:05" as "1405"), so a page whose letters stand
// under kSmallTextHeight pixels (textHeight, as pageParts measures it) is
// read at twice its size, as far as limit lets its longer side grow. 1 for
// a page of larger text, or of none.
inline constexpr int kSmallTextHeight = 12;
double enlargementFor(int textHeight, QSize size, int limit);

// A part of the page read on its own, at its place on the page.
struct PagePart {
    QImage gray;
    QPoint offset;
    double enlarge = 1.0; // read at this many times its size
};
// The page as Tesseract reads it: first the page without its panels, then
// each panel alone on its own ground (one block with one line height reads
// the lines of two windows side by side as one), each with its highlights
// turned and its pictures and frames blanked.
// The page's text height (the blob height three in four of its blobs do
// not exceed; 0 when unknown) goes to textHeight when given.
std::vector<PagePart> pageParts(QImage gray, int* textHeight = nullptr);

} // namespace kv::tess
