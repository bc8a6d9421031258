#pragma once

#include "ocr/LineRecognition.h"
#include "ocr/OcrTypes.h"

#include <QImage>
#include <QStringList>

#include <atomic>

namespace kv {

struct RapidOcrState;

// Thrown by a progress callback when the engine is being destroyed; the
// recognition then ends with a failure instead of running to its end.
struct OcrStopped {};

// One recognition of the built-in engine on its worker thread: detection,
// the recogniser of the tag (the first entry when its files are missing),
// and for an empty tag the automatic second pass. Never throws.
Result<OcrResult> recognizeImage(RapidOcrState& state, const QImage& image, const QString& languageTag,
                                 const QStringList& languages, const OcrProgress& progress,
                                 const std::atomic<bool>* stop = nullptr);

} // namespace kv
