#pragma once

#include <QImage>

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
void blankPictures(QImage& gray);

} // namespace kv::tess
