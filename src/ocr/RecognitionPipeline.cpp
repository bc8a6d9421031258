/*
 * Turns one picture into recognised text on the calling thread. The picture is flattened and its
 * lines are cut out once; the crops are then read by the recogniser of the tag and, for an empty
 * tag, again by other recognisers until one result scores higher. The stop flag is polled from the
 * callbacks handed to line recognition, which leave by throwing, and the handlers at the end turn
 * what was thrown into a failed Result.
 */
#include "ocr/RecognitionPipeline.h"

#include "core/Log.h"
#include "core/ScreenGeometry.h"
#include "ocr/RapidOcrState.h"
#include "ocr/ScriptScore.h"
#include "ocr/TextDetection.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace kv {
namespace {

// The detail is filled in after the translation, so the lookup key stays the same for every
// failure.
QString recognitionFailedText(const QString& detail)
{
    return QCoreApplication::translate("QObject", "Text recognition failed (%1).").arg(detail);
}

// The second pass: the first candidate whose script score beats the first
// result replaces it.
void secondPass(RapidOcrState& state, TextRegions& regions, const RecognizerModel& first, double scale,
                const QStringList& languages, const OcrProgress& checkStop, OcrResult& result)
{
    for (const QString& candidate : languageCandidates(result.language, result.text, languages)) {
        const RecognizerModel& entry = findRecognizerModel(candidate);
        // Comparing addresses works because the lookup returns references into one table. An
        // unknown tag falls back to the first entry, which is skipped here if it already produced
        // the first result.
        if (&entry == &first || !hasModelFiles(state.modelsFolder, entry))
            continue;
        // The second pass gets checkStop, not report: it can still be stopped, but its partial
        // lines never reach the caller's progress, where they would mix with the first result.
        OcrResult other = recognizeLines(state, regions, entry, scale, checkStop);
        if (isBetterText(other.language, other.text, result.language, result.text)) {
            logInfo("ocr.rapid", QStringLiteral("Auto language: %1 -> %2").arg(result.language, other.language));
            result = std::move(other);
            return;
        }
    }
}

} // namespace

Result<OcrResult> recognizeImage(RapidOcrState& state, const QImage& image, const QString& languageTag,
                                 const QStringList& languages, const OcrProgress& progress,
                                 const std::atomic<bool>* stop)
{
    if (image.isNull())
        return failureResult<OcrResult>(QCoreApplication::translate("QObject", "Nothing to recognize: the image is empty."));
    // A null flag means the recognition can't be stopped.
    auto checkStop = [stop](const OcrResult&, int, int) {
        if (stop && stop->load())
            throw OcrStopped{};
    };
    // The stop check comes first, so progress is not called once a stop has been seen.
    auto report = [&](const OcrResult& soFar, int done, int total) {
        checkStop(soFar, done, total);
        if (progress)
            progress(soFar, done, total);
    };
    try {
        checkStop(OcrResult{}, 0, 0); // queued behind a closing engine
        QElapsedTimer timer;
        timer.start();
        // Read from the original, before the working copy's ratio is reset to 1 below. Recognition
        // gets the inverse as its scale: 0.5 for a ratio of 2.
        const double ratio = kv::pictureRatio(image);
        // Composited over white: dark text on transparency would otherwise
        // turn into black on black.
        QImage work = opaqueImage(image);
        work.setDevicePixelRatio(1.0);
        TextRegions regions = detectText(state, work);
        // Announces the number of crops before the first line is read, and is a chance to stop
        // between detection and recognition.
        report(OcrResult{}, 0, int(regions.crops.size()));
        const RecognizerModel* entry = &findRecognizerModel(languageTag);
        if (!hasModelFiles(state.modelsFolder, *entry))
            entry = &recognizerModelTable().front();
        OcrResult result = recognizeLines(state, regions, *entry, 1.0 / ratio, report);
        // Passes the entry actually used, after any fallback, so the same recogniser isn't run
        // twice.
        if (languageTag.isEmpty())
            secondPass(state, regions, *entry, 1.0 / ratio, languages, checkStop, result);
        logInfo("ocr.rapid", QStringLiteral("%1 lines in %2 ms (%3)")
                                 .arg(result.lines.size())
                                 .arg(timer.elapsed())
                                 .arg(result.language));
        return successResult(std::move(result));
    } catch (const OrtError& e) {
        logError("ocr.rapid", QStringLiteral("ONNX Runtime failed: %1").arg(ortErrorText(e)));
        return failureResult<OcrResult>(recognitionFailedText(ortErrorText(e)));
    } catch (const OcrStopped&) {
        // OcrStopped doesn't derive from std::exception, so without its own handler it would
        // escape the function.
        logWarning("ocr.rapid", QStringLiteral("Recognition stopped: the engine is closing"));
        return failureResult<OcrResult>(recognitionFailedText(
            QCoreApplication::translate("QObject", "the OCR engine was closed before the recognition finished")));
    } catch (const std::exception& e) {
        logError("ocr.rapid", QStringLiteral("Recognition failed: %1").arg(QString::fromUtf8(e.what())));
        return failureResult<OcrResult>(recognitionFailedText(QString::fromUtf8(e.what())));
    }
}

} // namespace kv
