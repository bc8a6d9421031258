#pragma once

#include "ocr/IOcrEngine.h"

#include <memory>

namespace kv {

// The system engine: Tesseract with the language packs installed on the
// machine (tesseract-ocr-<code>), on one worker thread ("kv-ocr-worker").
// Its stored engine id is "windows", kept so existing settings stay valid.
class TessOcrEngine : public IOcrEngine {
    Q_OBJECT
public:
    explicit TessOcrEngine(QObject* parent = nullptr);
    ~TessOcrEngine() override;

    bool isAvailable() const override;
    // Asked of the worker once, then cached for the engine's lifetime.
    QStringList availableLanguages() override;
    QFuture<Result<OcrResult>> recognize(const QImage& image, const QString& languageTag) override;

    // True for texts that say no language pack is installed.
    static bool isMissingLanguagePackError(const QString& message);
    static QString missingLanguagePackText();

    // Images are scaled down to fit this many pixels on either side.
    static constexpr int kMaxDimension = 4096;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv
