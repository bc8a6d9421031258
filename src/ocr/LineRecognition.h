#pragma once

#include "ocr/ModelSession.h"
#include "ocr/OcrTypes.h"

#include <functional>

namespace kv {

struct RapidOcrState;
struct RecognizerModel;
struct TextRegions;

using OcrProgress = std::function<void(const OcrResult& soFar, int done, int total)>;

// Reads every crop with the entry's recogniser: one line (with one word of
// the same box, scaled by scale) per crop whose text is not blank. Up to
// ocrThreadCount() crops are read at once, each on one thread; progress
// follows every crop in order. Throws OrtError, or std::runtime_error for an unusable
// character list.
OcrResult recognizeLines(RapidOcrState& state, const TextRegions& regions, const RecognizerModel& entry, double scale,
                         const OcrProgress& progress);

// height x ceil(height * w / h) (at least 16 wide), symmetric, no padding.
OcrTensor recognizerInput(const QImage& crop, int height);

// Greedy CTC: best class per step (ties to the lowest), repeats merged,
// class 0 blank, class k is entry k-1, class N-1 a space when N = size + 2.
QString ctcGreedyDecode(const float* values, int steps, int classes, const QStringList& dictionary);

} // namespace kv
