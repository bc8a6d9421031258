/*
 * Turns line crops into text: a crop is scaled into a tensor, run through the recogniser, its
 * per-step class scores are decoded greedily into pieces, and the pieces are then corrected by
 * rules that look at the crop's ink. recognizeLines drives this and readInOrder spreads the crops
 * over threads, handing results back by index on the calling thread. A piece keeps the step it was
 * emitted at, which the ink rules turn into a place in the image, so a reading has to stay paired
 * with the image it was decoded from.
 */
#include "ocr/LineRecognition.h"
#include "ocr/CurrencyInk.h"
#include "ocr/DecodingRules.h"
#include "ocr/InkShapes.h"
#include "ocr/LineSpacing.h"
#include "ocr/Lookalikes.h"
#include "ocr/WideForms.h"
#include "ocr/WiderReading.h"

#include "core/Log.h"
#include "ocr/RapidOcrState.h"
#include "ocr/TextDetection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace kv {

OcrTensor recognizerInput(const QImage& crop, int height)
{
    const QImage opaque = opaqueImage(crop);
    const double aspect = double(opaque.width()) / std::max(opaque.height(), 1);
    // The width follows the crop's aspect: 200 by 20 at height 48 becomes 480. A 5 by 20 crop
    // would come to 12 and is stretched to 16.
    const int tw = std::max(16, int(std::ceil(height * aspect)));
    const QImage scaled = opaque.scaled(tw, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return imageToTensor(scaled, tw, height, Normalization::Symmetric);
}

// Returns {steps, classes}, the second and third dimensions. Throws when the values are too few
// for them, as the decoder indexes the buffer by these two numbers unchecked: {1, 40, 100} needs
// at least 4000 values.
std::pair<int, int> recognizerOutputSize(const std::vector<int64_t>& dims, size_t valueCount)
{
    const auto fits = [&] {
        if (dims.size() != 3)
            return false;
        for (int64_t d : dims)
            if (d < 0 || d > std::numeric_limits<int>::max())
                return false;
        // Each factor is below 2^31, so the product cannot overflow.
        return uint64_t(dims[1]) * uint64_t(dims[2]) <= valueCount;
    };
    if (!fits()) {
        QStringList shape;
        for (int64_t d : dims)
            shape << QString::number(d);
        const QString text = QStringLiteral("recognizer output shape [%1] does not fit its %2 values")
                                 .arg(shape.join(", "))
                                 .arg(valueCount);
        logWarning("ocr.rapid", text);
        throw OrtError(text.toStdString(), 2);
    }
    return {int(dims[1]), int(dims[2])};
}

namespace {

// The best character other than the blank and the space at a step the blank
// won, when the model held it at all.
void noteHeldBack(CtcReading& reading, const float* row, int classes, int spaceIndex, const auto& textOf, int step)
{
    // 0 stands for "none yet": class 0 is the blank, which is no candidate here.
    int best = 0;
    for (int k = 1; k < classes; ++k)
        if (k != spaceIndex && (best == 0 || row[k] > row[best]))
            best = k;
    if (best != 0 && row[best] >= kHeldBackProbability && !textOf(best).isEmpty())
        reading.heldBack.push_back({textOf(best), step, row[best]});
}

// The rules every reading of a crop goes through; spaces first: they tell
// where words end.
void settleReading(CtcReading& reading, const QImage& crop)
{
    // The ink rules place step s at (s + 0.5) * columns / steps: with 480 columns and 60 steps,
    // step 10 lies at column 84. Columns of another image would point at the wrong glyphs.
    const InkColumns columns = inkColumns(crop);
    settleWideForms(reading, columns);
    if (ruleOn(DecodingRule::GapSpaces))
        addGapSpaces(reading, columns);
    settleLookalikes(reading, columns, crop);
    settleByInk(reading, crop, columns);
}

} // namespace

// Greedy CTC decoding of a row-major steps by classes buffer, class 0 being the blank. A class
// repeated on adjacent steps is one piece, placed at the first of them; a blank between parts
// them: a, a, blank, a gives "aa" at steps 0 and 3.
CtcReading ctcDecode(const float* values, int steps, int classes, const QStringList& dictionary)
{
    CtcReading reading;
    if (!values || steps < 1 || classes < 2)
        return reading;
    reading.steps = steps;
    // One class beyond the blank and the dictionary is the space, the last one: with 100 entries
    // and 102 classes, class 101.
    const bool spaceClass = classes == dictionary.size() + 2;
    int previous = 0;
    double sure = 0;
    int counted = 0;
    const auto textOf = [&](int k) {
        if (k >= 1 && k - 1 < dictionary.size())
            return dictionary[k - 1];
        return spaceClass && k == classes - 1 ? QStringLiteral(" ") : QString();
    };
    bool open = false; // the last piece still holds its steps
    for (int t = 0; t < steps; ++t) {
        const float* row = values + size_t(t) * classes;
        int best = 0;
        for (int k = 1; k < classes; ++k)
            if (row[k] > row[best])
                best = k;
        if (best != 0) {
            sure += row[best];
            ++counted;
        } else {
            // Without a space class the index is -1, which matches no class.
            noteHeldBack(reading, row, classes, spaceClass ? classes - 1 : -1, textOf, t);
        }
        if (best != 0 && best != previous) {
            const QString text = textOf(best);
            // A class without text adds no piece and closes the last one, so its runner-up is not
            // booked on the piece before it.
            open = !text.isEmpty();
            if (open)
                reading.pieces.push_back({text, t});
        } else if (best != previous) {
            open = false;
        }
        if (open && best != 0) {
            // The strongest runner-up over all steps of the piece is kept, the blank left out: "l"
            // at 0.1, then at 0.3, leaves 0.3.
            int second = 0;
            for (int k = 1; k < classes; ++k)
                if (k != best && (second == 0 || row[k] > row[second]))
                    second = k;
            CtcPiece& piece = reading.pieces.back();
            if (second != 0 && row[second] > piece.otherProbability) {
                piece.other = textOf(second);
                piece.otherProbability = row[second];
            }
        }
        previous = best;
    }
    // The mean winning score over non-blank steps, repeats included: 0.9 and 0.7 give 0.8.
    reading.confidence = counted > 0 ? sure / counted : 0.0;
    return reading;
}

QString CtcReading::text() const
{
    QString out;
    for (const CtcPiece& p : pieces)
        out += p.text;
    return out;
}

QString ctcGreedyDecode(const float* values, int steps, int classes, const QStringList& dictionary)
{
    return ctcDecode(values, steps, classes, dictionary).text();
}

// Calls read on several threads at once, so it must bear that; done runs on the calling thread, in
// index order. With n above 0, workers must be at least 1: the calling thread reads nothing itself
// and would wait forever.
void readInOrder(int n, int workers, const std::function<LineText(int)>& read,
                 const std::function<void(int, const LineText&)>& done)
{
    struct Slot {
        bool ready = false;
        LineText text;
        std::exception_ptr error;
    };
    std::vector<Slot> results(size_t(std::max(n, 0)));
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<int> next{0};
    auto work = [&](std::stop_token stop) {
        for (int j = next++; j < n && !stop.stop_requested(); j = next++) {
            Slot slot{true, {}, {}};
            try {
                slot.text = read(j);
            } catch (...) {
                // An exception leaving a thread's function would end the program, so it travels in
                // the slot and is rethrown at its index.
                slot.error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                results[size_t(j)] = std::move(slot);
            }
            // One wake-up is enough: the calling thread is the sole waiter.
            arrived.notify_one();
        }
    };
    std::vector<std::jthread> threads; // stopped and joined before the results go
    for (int w = 0; w < std::min(workers, n); ++w)
        threads.emplace_back(work);
    // Leaving this loop by an exception destroys the threads, which asks them to stop and joins
    // them: a read under way is finished, no further one begins.
    for (int j = 0; j < n; ++j) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return results[size_t(j)].ready; });
        const Slot slot = std::move(results[size_t(j)]);
        // Unlocked before done, so a slow callback does not keep workers from storing their
        // results.
        lock.unlock();
        if (slot.error)
            std::rethrow_exception(slot.error);
        done(j, slot.text);
    }
}

OcrResult recognizeLines(RapidOcrState& state, TextRegions& regions, const RecognizerModel& entry, double scale,
                         const OcrProgress& progress)
{
    OcrResult result;
    result.language = entry.languages.value(0);
    ModelSession& session = recognizerSession(state, entry);
    const QStringList& dictionary = dictionaryFor(state, entry);
    std::atomic<bool> warned{false};
    auto readCrop = [&](const QImage& crop) -> std::optional<CtcReading> {
        const ModelOutput out = runModel(session, recognizerInput(crop, 48));
        if (out.dims.size() != 3) {
            logWarning("ocr.rapid", QStringLiteral("Recognizer output has %1 dimensions, not 3").arg(out.dims.size()));
            return std::nullopt;
        }
        const auto [steps, classes] = recognizerOutputSize(out.dims, out.values.size());
        // The exchange comes last, so the flag is set by a real mismatch alone and the warning
        // appears once per call, whichever thread meets it.
        if (classes != dictionary.size() + 1 && classes != dictionary.size() + 2 && !warned.exchange(true))
            logWarning("ocr.rapid", QStringLiteral("%1 has %2 classes for %3 characters of %4")
                                        .arg(entry.modelFile)
                                        .arg(classes)
                                        .arg(dictionary.size())
                                        .arg(entry.dictionaryFile));
        return ctcDecode(out.values.data(), steps, classes, dictionary);
    };
    auto read = [&](int j) -> LineText {
        QImage crop = regions.crops[size_t(j)];
        std::optional<CtcReading> reading = readCrop(crop);
        // The classifier errs on screen text; a crop is turned only when it
        // also reads better that way.
        if (classifiedUpsideDown(regions, size_t(j))) {
            // Mirrored both ways is a half turn.
            const QImage turned = crop.mirrored(true, true);
            std::optional<CtcReading> other = readCrop(turned);
            // A tie keeps the upright reading; a failed upright one gives way to whatever the
            // turned crop yields.
            if (other && (!reading || other->confidence > reading->confidence)) {
                reading = std::move(other);
                // The crop must follow its reading, since the ink rules below measure it.
                crop = turned;
            }
        }
        if (!reading)
            return std::nullopt;
        settleReading(*reading, crop);
        // A "$" by an amount may be a narrow yen; read wider, it shows.
        if (ruleOn(DecodingRule::WiderSigns) && holdsDollarAmount(*reading)) {
            const QImage wide = widerCrop(crop);
            if (std::optional<CtcReading> wider = readCrop(wide)) {
                // Settled against the wide image, whose columns its steps refer to.
                settleReading(*wider, wide);
                takeWiderSigns(*reading, *wider, crop);
            }
        }
        settleHeldSigns(*reading);
        return reading->text().trimmed();
    };
    QStringList texts;
    const int n = int(regions.crops.size());
    auto done = [&](int j, const LineText& text) {
        if (text && !text->isEmpty()) {
            const QRect& b = regions.boxes[size_t(j)];
            // Boxes are multiplied by scale: at 2, a box at (10, 5) of 30 by 8 becomes (20, 10) of
            // 60 by 16.
            const QRectF box(b.x() * scale, b.y() * scale, b.width() * scale, b.height() * scale);
            result.lines.append(OcrLine{*text, box, {OcrWord{*text, box}}});
            texts.append(*text);
        }
        // Progress counts lines without text too, so it reaches n even when some add nothing to
        // the result.
        if (progress) {
            result.text = texts.join('\n');
            progress(result, j + 1, n);
        }
    };
    readInOrder(n, ocrThreadCount(), read, done);
    result.text = texts.join('\n');
    return result;
}

} // namespace kv
