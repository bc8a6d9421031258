#pragma once

#include "core/Result.h"

#include <QList>
#include <QMetaType>
#include <QRectF>
#include <QString>

namespace kv {

// Boxes are in logical pixels of the image handed to recognize(): its pixel
// coordinates divided by its device pixel ratio (0 or less counts as 1).
struct OcrWord {
    QString text;
    QRectF box;
};

struct OcrLine {
    QString text; // the engine's own line text, not rebuilt from the words
    QRectF box;   // null when the line has no words
    QList<OcrWord> words;
};

struct OcrResult {
    QString text;         // line texts joined with '\n', no trailing line feed
    QList<OcrLine> lines; // reading order
    QString language;     // BCP-47 tag the engine actually used
    double textAngle = 0; // degrees; 0 when the engine reports none
};

using OcrOutcome = Result<OcrResult>;

// Registers the records for queued connections across threads; idempotent.
void registerOcrMetaTypes();

} // namespace kv

Q_DECLARE_METATYPE(kv::OcrResult)
Q_DECLARE_METATYPE(kv::Result<kv::OcrResult>)
