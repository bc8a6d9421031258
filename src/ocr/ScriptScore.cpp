/*
 * Judges how well a text fits a language tag by counting its characters per script and weighting
 * the counts. After a first result, languageCandidates picks the tags worth trying, and
 * isBetterText then compares each new text with the old one.
 */
#include "ocr/ScriptScore.h"

#include "ocr/RapidOcrState.h"

#include <initializer_list>
#include <utility>

namespace kv {
namespace {

using Range = std::pair<char16_t, char16_t>;

// Both ends of a range belong to it.
bool inRanges(QChar c, std::initializer_list<Range> ranges)
{
    const char16_t u = c.unicode();
    for (const Range& r : ranges)
        if (u >= r.first && u <= r.second)
            return true;
    return false;
}

int countOf(const QString& text, bool (*is)(QChar))
{
    int n = 0;
    for (const QChar c : text)
        n += is(c);
    return n;
}

} // namespace

bool isLatinScript(QChar c)
{
    return inRanges(c, {{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}, {0xC0, 0x24F}, {0x370, 0x52F}});
}

// The second range ends before U+30FB and U+30FC, so the middle dot and the long vowel mark count
// as no kana.
bool isKana(QChar c)
{
    return inRanges(c, {{0x3041, 0x309F}, {0x30A1, 0x30FA}, {0x31F0, 0x31FF}, {0xFF66, 0xFF9D}});
}

bool isHan(QChar c)
{
    return inRanges(c, {{0x4E00, 0x9FFF}, {0x3400, 0x4DBF}, {0xF900, 0xFAFF}});
}

bool isHangul(QChar c)
{
    return inRanges(c, {{0xAC00, 0xD7AF}, {0x1100, 0x11FF}, {0x3130, 0x318F}});
}

int countLatin(const QString& text)
{
    return countOf(text, isLatinScript);
}

int countKana(const QString& text)
{
    return countOf(text, isKana);
}

int countHan(const QString& text)
{
    return countOf(text, isHan);
}

int countHangul(const QString& text)
{
    return countOf(text, isHangul);
}

QString cjkFamily(const QString& tag)
{
    const QString p = primaryLanguage(tag);
    return (p == "ja" || p == "zh" || p == "ko") ? p : QString();
}

// The sum is not divided by the length, so more recognised characters raise the score. Two kana
// and one Han character give 4 * 2 + 1 = 9 under "ja" but 2 under "zh", which ignores kana.
int scriptScore(const QString& tag, const QString& text)
{
    const int latin = countLatin(text);
    const int kana = countKana(text);
    const int han = countHan(text);
    const int hangul = countHangul(text);
    const QString family = cjkFamily(tag);
    if (family == "ja")
        return latin + 4 * kana + han;
    if (family == "ko")
        return latin + 4 * hangul + han;
    if (family == "zh")
        return latin + 2 * han;
    // Latin counts double here and once under the CJK tags: "abc" scores 6 for "en" and 3 for
    // "ja".
    return han + 2 * latin + hangul + kana;
}

bool isBetterText(const QString& newTag, const QString& newText, const QString& oldTag, const QString& oldText)
{
    return scriptScore(newTag, newText) > scriptScore(oldTag, oldText);
}

QStringList languageCandidates(const QString& currentTag, const QString& text, const QStringList& languages)
{
    const bool blank = text.trimmed().isEmpty();
    const int cjk = countHan(text) + countKana(text) + countHangul(text);
    // A CJK first result goes on even when its text is all Latin, since the wrong recogniser may
    // have read it.
    if (cjk <= 1 && !blank && cjkFamily(currentTag).isEmpty())
        return {};
    // Starting with the current language keeps its regional variants out: after "zh-Hant", "zh-CN"
    // is skipped.
    QStringList seen{primaryLanguage(currentTag)};
    QStringList out;
    for (const QString& tag : languages) {
        const QString key = primaryLanguage(tag);
        // After a non-blank "zh" result, the list "en", "ko-KR", "ko", "ja" yields "ko-KR" and
        // "ja"; a blank one lets "en" in too. List order decides which tag is tried first.
        if (seen.contains(key) || (!blank && cjkFamily(tag).isEmpty()))
            continue;
        out.append(tag);
        seen.append(key);
    }
    return out;
}

} // namespace kv
