#pragma once

class QTextDocument;

namespace kv {

// Caps the sizes a document from outside (clipboard HTML) declares before
// it is laid out on a card: a few bytes of HTML can ask for 1000 pt type
// or a picture millions of pixels wide, whose lines the layout takes
// seconds to minutes to break, and no card shows. Type is capped in every
// run and in each block's own format (an empty line's height, a list
// item's number); a picture's declared width and height each.
void capCardSizes(QTextDocument& document);

} // namespace kv
