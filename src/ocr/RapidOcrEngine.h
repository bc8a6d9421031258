#pragma once

#include "ocr/IOcrEngine.h"

#include <memory>

namespace kv {

// The built-in engine: PP-OCR models run with ONNX Runtime on one worker
// thread ("kv-rapidocr-worker"), read from the "ocr-models" folder beside
// the program.
class RapidOcrEngine : public IOcrEngine {
    Q_OBJECT
public:
    // modelsFolder replaces the folder beside the program (tests use it).
    explicit RapidOcrEngine(QObject* parent = nullptr, const QString& modelsFolder = {});
    ~RapidOcrEngine() override;

    bool isAvailable() const override;
    QStringList availableLanguages() override;
    QFuture<Result<OcrResult>> recognize(const QImage& image, const QString& languageTag) override;
    void prepare() override;

    QString modelsFolder() const;
    // Why the engine cannot run (missing files, missing runtime); empty when
    // it can.
    QString unavailableReason() const;

    // How long the engine stays idle after a recognition before its buffers
    // go back to the system: recognitions in a row keep them warm.
    static constexpr int kReleaseAfterIdleMs = 3000;
    // How long the models stay loaded after the last recognition or
    // prepare() before they go back too; the next one loads them again.
    static constexpr int kUnloadAfterIdleMs = 5 * 60 * 1000;
    void setUnloadAfterIdle(int ms);

signals:
    // Emitted from the worker thread once the buffers went back.
    void memoryReleased();
    // Emitted from the worker thread once the models went back.
    void modelsUnloaded();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kv
