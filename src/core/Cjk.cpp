#include "core/Cjk.h"

#include <array>

namespace kv {

namespace {

struct Range {
    char16_t from;
    char16_t to;
};

constexpr std::array<Range, 8> kCjkRanges{{
    {0x1100, 0x11FF}, // Hangul Jamo
    {0x2E80, 0x30FF}, // radicals, CJK symbols and punctuation, Hiragana, Katakana
    {0x3400, 0x4DBF}, // unified ideographs extension A
    {0x4E00, 0x9FFF}, // unified ideographs
    {0xAC00, 0xD7AF}, // Hangul syllables
    {0xF900, 0xFAFF}, // compatibility ideographs
    {0xFF00, 0xFF60}, // full-width forms
    {0xFFE0, 0xFFE6}, // full-width signs
}};

} // namespace

bool isCjk(QChar c)
{
    const char16_t u = c.unicode();
    for (const Range& r : kCjkRanges) {
        if (u >= r.from && u <= r.to)
            return true;
    }
    return false;
}

} // namespace kv
