#pragma once

#include <QString>

namespace kv {

// Clipboard HTML bounded where Qt's HTML parser itself is the cost, before
// it is given the text: the parser's work grows with the square of the
// nesting depth, of a list's items and of the pictures in a paragraph,
// with every tag and every line of preformatted text, and with the columns
// a table spans (a cell can declare ten thousand in a few bytes); nested
// tables multiply the layout's work. Elements nested past a depth keep
// their text without their tags, tables nested past a depth lose their rows
// and cells (the cells' text stays, apart), a row's columns are capped, a
// list's items past a count are lines, the pictures past a count (blank
// stand-ins all) are left out, and the text is cut once its tags and lines
// pass a count far beyond what a card shows.
QString boundCardHtml(const QString& html);

// The bounds, for tests.
inline constexpr int kMaxCardHtmlDepth = 64;
inline constexpr int kMaxCardTableDepth = 6;
inline constexpr int kMaxCardTableColumns = 64;
inline constexpr int kMaxCardHtmlTags = 30000;
inline constexpr int kMaxCardHtmlLines = 20000;
inline constexpr int kMaxCardListItems = 2048;
inline constexpr int kMaxCardHtmlPictures = 1000;

} // namespace kv
