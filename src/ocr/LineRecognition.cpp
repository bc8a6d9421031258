#include "ocr/LineRecognition.h"

#include "core/Log.h"
#include "ocr/RapidOcrState.h"
#include "ocr/TextDetection.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace kv {

OcrTensor recognizerInput(const QImage& crop, int height)
{
    const QImage opaque = opaqueImage(crop);
    const double aspect = double(opaque.width()) / std::max(opaque.height(), 1);
    const int tw = std::max(16, int(std::ceil(height * aspect)));
    const QImage scaled = opaque.scaled(tw, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return imageToTensor(scaled, tw, height, Normalization::Symmetric);
}

QString ctcGreedyDecode(const float* values, int steps, int classes, const QStringList& dictionary)
{
    QString text;
    if (!values || steps < 1 || classes < 2)
        return text;
    const bool spaceClass = classes == dictionary.size() + 2;
    int previous = 0;
    for (int t = 0; t < steps; ++t) {
        const float* row = values + size_t(t) * classes;
        int best = 0;
        for (int k = 1; k < classes; ++k)
            if (row[k] > row[best])
                best = k;
        if (best != 0 && best != previous) {
            if (best - 1 < dictionary.size())
                text += dictionary[best - 1];
            else if (spaceClass && best == classes - 1)
                text += QLatin1Char(' ');
        }
        previous = best;
    }
    return text;
}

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
                slot.error = std::current_exception();
            }
            {
                const std::lock_guard lock(mutex);
                results[size_t(j)] = std::move(slot);
            }
            arrived.notify_one();
        }
    };
    std::vector<std::jthread> threads; // stopped and joined before the results go
    for (int w = 0; w < std::min(workers, n); ++w)
        threads.emplace_back(work);
    for (int j = 0; j < n; ++j) {
        std::unique_lock lock(mutex);
        arrived.wait(lock, [&] { return results[size_t(j)].ready; });
        const Slot slot = std::move(results[size_t(j)]);
        lock.unlock();
        if (slot.error)
            std::rethrow_exception(slot.error);
        done(j, slot.text);
    }
}

OcrResult recognizeLines(RapidOcrState& state, const TextRegions& regions, const RecognizerModel& entry, double scale,
                         const OcrProgress& progress)
{
    OcrResult result;
    result.language = entry.languages.value(0);
    ModelSession& session = recognizerSession(state, entry);
    const QStringList& dictionary = dictionaryFor(state, entry);
    std::atomic<bool> warned{false};
    auto read = [&](int j) -> LineText {
        const ModelOutput out = runModel(session, recognizerInput(regions.crops[size_t(j)], 48));
        if (out.dims.size() != 3 || out.values.size() < size_t(std::max<int64_t>(out.dims[1] * out.dims[2], 0))) {
            logWarning("ocr.rapid", QStringLiteral("Recognizer output has %1 dimensions, not 3").arg(out.dims.size()));
            return std::nullopt;
        }
        const int classes = int(out.dims[2]);
        if (classes != dictionary.size() + 1 && classes != dictionary.size() + 2 && !warned.exchange(true))
            logWarning("ocr.rapid", QStringLiteral("%1 has %2 classes for %3 characters of %4")
                                        .arg(entry.modelFile)
                                        .arg(classes)
                                        .arg(dictionary.size())
                                        .arg(entry.dictionaryFile));
        return ctcGreedyDecode(out.values.data(), int(out.dims[1]), classes, dictionary).trimmed();
    };
    QStringList texts;
    const int n = int(regions.crops.size());
    auto done = [&](int j, const LineText& text) {
        if (text && !text->isEmpty()) {
            const QRect& b = regions.boxes[size_t(j)];
            const QRectF box(b.x() * scale, b.y() * scale, b.width() * scale, b.height() * scale);
            result.lines.append(OcrLine{*text, box, {OcrWord{*text, box}}});
            texts.append(*text);
        }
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
