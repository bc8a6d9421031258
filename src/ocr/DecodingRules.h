#pragma once

// The decoding rules that correct the recogniser's reading from the context
// and the ink, each of which can be switched off so that the evaluation can
// measure what it does on every kind of text.

#include <QString>

namespace kv {

enum class DecodingRule : unsigned {
    DashWidth = 1u << 0,       // a hyphen as wide as an en dash becomes "–"
    HeldBack = 1u << 1,        // characters the blank won over, put back by their ink
    Lookalikes = 1u << 2,      // runner-up letters for digits in words, curly quotes, ".." endings
    Shapes = 1u << 3,          // currency signs and ellipses told by their ink
    Brackets = 1u << 4,        // full-width brackets around ASCII made ASCII, pairs of one width
    GapSpaces = 1u << 5,       // spaces put into word gaps the model closed
    WidePunctuation = 1u << 6, // full-width signs away from CJK text made ASCII
    Capitals = 1u << 7,        // capital look-alikes in words of capitals made capitals
    WiderSigns = 1u << 8,      // a "$" the line read again wider holds a yen or drops a pound for
};

bool ruleOn(DecodingRule rule);

// Every rule but those named, comma-separated ("dash,gaps"); the names are
// those of decodingRuleNames(). An empty list switches every rule on.
void switchOffDecodingRules(const QString& names);
QString decodingRuleNames();

} // namespace kv
