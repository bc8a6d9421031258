/*
 * Chooses the text recognition engine: the built-in one is returned only when it reports no reason
 * against running, and every other path ends in the Tesseract engine.
 */
#include "ocr/OcrEngineFactory.h"

#include "core/Log.h"
#include "ocr/RapidOcrEngine.h"
#include "ocr/TessOcrEngine.h"

namespace kv {

std::unique_ptr<IOcrEngine> createOcrEngine(const QString& kind, const QString& modelsFolder)
{
    if (kind.compare(QLatin1String("rapid"), Qt::CaseInsensitive) == 0) {
        auto rapid = std::make_unique<RapidOcrEngine>(nullptr, modelsFolder);
        const QString why = rapid->unavailableReason();
        if (why.isEmpty())
            return rapid;
        logWarning("ocr", QStringLiteral("Built-in OCR engine unavailable (%1), using Tesseract OCR").arg(why));
    }
    return std::make_unique<TessOcrEngine>();
}

QString ocrEngineId(const IOcrEngine& engine)
{
    return dynamic_cast<const RapidOcrEngine*>(&engine) ? QStringLiteral("rapid") : QStringLiteral("windows");
}

QStringList ocrEngineChoices(const QString& modelsFolder)
{
    // The probe is a whole engine, built to answer this one question and destroyed on return, so
    // each call pays for its construction.
    const RapidOcrEngine probe(nullptr, modelsFolder);
    return {probe.isAvailable() ? QStringLiteral("rapid") : QStringLiteral("windows")};
}

} // namespace kv
