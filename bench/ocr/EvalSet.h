#pragma once

// The evaluation set of the text recognition benchmarks: screen text drawn
// the way Qt draws widgets on X11 (Fusion style, light and dark palettes,
// several fonts, sizes and device pixel ratios), each image with the text a
// reader sees in it, and the character error rate that scores a reading.

#include <QImage>

#include "ScreenLine.h"
#include <QString>

#include <vector>

namespace kv::eval {

enum class Layout { SingleLine, MultiLine, FullScreen };

struct Sample {
    QString name;     // what was drawn, e.g. "button-DejaVu Sans-14px-x1.5-dark"
    QString truth;    // the lines of the image, joined with line feeds
    QString tessLang; // the Tesseract languages that fit it ("eng", "chi_sim+eng")
    bool chinese = false;
    Layout layout = Layout::SingleLine;
    QImage image; // device pixels, with the ratio it was drawn at
    QString kind;         // the subset of the wider set ("code", "caps", "xterm"...); empty in the first set
    bool heldOut = false; // kept apart from tuning: judged on at the end only
    QString family = {};  // the font family drawn with (generated set)
};

// Every sample; the full-screen pages only when withScreens (they are slow
// to read).
std::vector<Sample> evaluationSet(bool withScreens);

// Screen text the first set lacks: code and shell lines, capital words and
// labels with digits, prose with dashes and currency signs, in families
// outside the first set (Liberation, Noto, Cantarell, Hack, Fira Code) at
// 9-14 px, greyscale antialiased or fully hinted, light and dark. Every
// fourth text of each kind is held out.
std::vector<Sample> widerSet();

// How a generated line is drawn: device pixel ratio 1 or 2, light or dark,
// greyscale or subpixel (RGB) antialiasing, full or slight hinting.
using GeneratedLook = test::ScreenLook;

// Lines of the kinds people snip (JSON, YAML, shell, hex, hashes, UUIDs,
// kernel logs, keys, versions, dates, prices in four currencies, units,
// capital labels, dialogs, Simplified Chinese with full-width punctuation
// and prices), perKind of each kind at 9-16 px in every look, from a fixed
// seed. The held-out parts use whole font families the tuned part never
// draws with (generatedFamilies); each later held-out group was added after
// the one before had been looked at, to be read once, after the rules changed.
enum class GeneratedPart { Tuned, HeldOut, FreshHeldOut, ThirdHeldOut, FourthHeldOut, FifthHeldOut };
std::vector<Sample> generatedSet(int perKind, GeneratedPart part);
QStringList generatedFamilies(GeneratedPart part);
QImage generatedLine(const QString& text, const GeneratedLook& look);

// The family drawn instead of the one asked for, or empty when it is there.
QString missingFamily(const QString& family);

// Pages of eight lines a font's height apart, 12-19 px, light and dark;
// the held-out ones in other families with other lines.
std::vector<Sample> denseSet();

// Images captured from real X clients by bench/ocr/capture_x.sh: each
// NNN.png with NNN.txt (its text) and NNN.lang (Tesseract languages, name,
// kind, "held" when held out).
std::vector<Sample> capturedSet(const QString& folder);

// Runs of white space (line feeds included) read as one space, none at
// either end: line breaks are layout, a lost or extra space is an error.
QString normalizedText(const QString& text);

// Levenshtein distance over UTF-16 code units.
int editDistance(const QString& a, const QString& b);

// Errors and reference characters summed over readings, by subset.
struct ErrorTally {
    double errors = 0;
    double chars = 0;
    void add(const QString& truth, const QString& read);
    double percent() const { return chars > 0 ? 100.0 * errors / chars : 0.0; }
};

} // namespace kv::eval
