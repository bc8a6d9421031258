#pragma once

class QTextDocument;

// Taming a document from outside (clipboard HTML) before it is laid out on
// a card: what no card can show must not cost the layout minutes.
namespace kv {

// Caps font sizes, declared picture sizes and block margins and indents,
// which a few bytes of HTML can set to anything.
void tameDocument(QTextDocument& document, int cardWidth, int cardHeight);
// Drops every block that starts below cardHeight. The layout runs block by
// block up to the block asked about, so the rest is never laid out.
void dropBlocksBelow(QTextDocument& document, int cardHeight);

} // namespace kv
