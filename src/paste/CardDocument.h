#pragma once

class QTextDocument;

namespace kv {

// Caps the font sizes of a document from outside (clipboard HTML) before
// it is laid out on a card: a few bytes of HTML can ask for 1000 pt type,
// whose lines the layout takes seconds each to break, and no card shows.
void capFontSizes(QTextDocument& document);

} // namespace kv
