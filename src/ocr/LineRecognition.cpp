#include "ocr/LineRecognition.h"

#include "core/Log.h"
#include "ocr/RapidOcrState.h"
#include "ocr/TextDetection.h"

#include <algorithm>
#include <cmath>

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

OcrResult recognizeLines(RapidOcrState& state, const TextRegions& regions, const RecognizerModel& entry, double scale,
                         const OcrProgress& progress)
{
    OcrResult result;
    result.language = entry.languages.value(0);
    ModelSession& session = recognizerSession(state, entry);
    const QStringList& dictionary = dictionaryFor(state, entry);
    QStringList texts;
    const int n = int(regions.crops.size());
    bool warned = false;
    for (int j = 0; j < n; ++j) {
        const ModelOutput out = runModel(session, recognizerInput(regions.crops[size_t(j)], 48));
        if (out.dims.size() == 3 && out.values.size() >= size_t(std::max<int64_t>(out.dims[1] * out.dims[2], 0))) {
            const int classes = int(out.dims[2]);
            if (!warned && classes != dictionary.size() + 1 && classes != dictionary.size() + 2) {
                warned = true;
                logWarning("ocr.rapid", QStringLiteral("%1 has %2 classes for %3 characters of %4")
                                            .arg(entry.modelFile)
                                            .arg(classes)
                                            .arg(dictionary.size())
                                            .arg(entry.dictionaryFile));
            }
            const QString text =
                ctcGreedyDecode(out.values.data(), int(out.dims[1]), classes, dictionary).trimmed();
            if (!text.isEmpty()) {
                const QRect& b = regions.boxes[size_t(j)];
                const QRectF box(b.x() * scale, b.y() * scale, b.width() * scale, b.height() * scale);
                result.lines.append(OcrLine{text, box, {OcrWord{text, box}}});
                texts.append(text);
            }
        } else {
            logWarning("ocr.rapid", QStringLiteral("Recognizer output has %1 dimensions, not 3").arg(out.dims.size()));
        }
        if (progress) {
            result.text = texts.join('\n');
            progress(result, j + 1, n);
        }
    }
    result.text = texts.join('\n');
    return result;
}

} // namespace kv
