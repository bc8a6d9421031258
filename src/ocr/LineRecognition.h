#pragma once

#include "ocr/ModelSession.h"
#include "ocr/OcrTypes.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kv {

struct RapidOcrState;
struct RecognizerModel;
struct TextRegions;

using OcrProgress = std::function<void(const OcrResult& soFar, int done, int total)>;

// Reads every crop with the entry's recogniser: one line (with one word of
// the same box, scaled by scale) per crop whose text is not blank. Up to
// ocrThreadCount() crops are read at once, each on one thread, which also
// asks the classifier about its crop (the verdicts stay in regions for a
// later pass); progress follows every crop in order. Throws OrtError, or
// std::runtime_error for an unusable character list.
OcrResult recognizeLines(RapidOcrState& state, TextRegions& regions, const RecognizerModel& entry, double scale,
                         const OcrProgress& progress);

// The text of one crop, or nothing when the output has another rank.
using LineText = std::optional<QString>;

// Runs read(j) for every j below n on up to `workers` threads of its own and
// hands each result to done(j, text) on the calling thread, in index order,
// as soon as it and every one before it are in. An exception of read(j) is
// rethrown at j's turn; when anything throws, the workers stop after the line
// they are reading.
void readInOrder(int n, int workers, const std::function<LineText(int)>& read,
                 const std::function<void(int, const LineText&)>& done);

// Steps and classes of a recogniser output of rank 3 whose shape fits the
// values it came with; throws OrtError naming the shape otherwise (a broken
// or hostile model file).
std::pair<int, int> recognizerOutputSize(const std::vector<int64_t>& dims, size_t valueCount);

// height x ceil(height * w / h) (at least 16 wide), symmetric, no padding.
OcrTensor recognizerInput(const QImage& crop, int height);

// One decoded entry (or space), the step that emitted it, and the model's
// runner-up over the steps it held: the best other non-blank class and its
// probability (empty when there was none).
struct CtcPiece {
    QString text;
    int step = 0;
    QString other = {};
    float otherProbability = 0;
};

// A character the model held at a step the blank won, with at least
// kHeldBackProbability: a glyph it may have dropped (one of a shape it has
// no class for, or a faint one), for the ink to confirm.
inline constexpr float kHeldBackProbability = 0.05f;
struct HeldBack {
    QString text;
    int step = 0;
    float probability = 0;
};

struct CtcReading {
    std::vector<CtcPiece> pieces;
    std::vector<HeldBack> heldBack; // in step order
    int steps = 0;
    double confidence = 0; // mean best probability of the non-blank steps
    QString text() const;
};

// Greedy CTC with where each piece came from and how sure the model was.
CtcReading ctcDecode(const float* values, int steps, int classes, const QStringList& dictionary);

// Greedy CTC: best class per step (ties to the lowest), repeats merged,
// class 0 blank, class k is entry k-1, class N-1 a space when N = size + 2.
QString ctcGreedyDecode(const float* values, int steps, int classes, const QStringList& dictionary);

} // namespace kv
