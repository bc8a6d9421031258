#pragma once

#include "ocr/OcrTypes.h"
#include "translate/Translator.h"

#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>

namespace kv {

class Config;
class IOcrEngine;
class OcrResultDialog;

// Recognition and translation as the user sees them: opens the recognised-
// text dialog, keeps it up to date while the engine works, shows the result
// or the error, recognises again in another language and translates the
// dialog's text. The engine and the translator are asked for at every call,
// because a configuration change may replace either at any time; the
// dialogs are reached only through guarded pointers, because the user may
// close one at any time.
class OcrFlow : public QObject {
    Q_OBJECT
public:
    using EngineSource = std::function<IOcrEngine*()>;
    using TranslatorSource = std::function<ITranslator*()>;

    OcrFlow(Config* config, EngineSource engine, TranslatorSource translator, QObject* parent = nullptr);

    // Recognises the image in a new dialog, or tells why it cannot.
    void runOcr(const QImage& image);
    // One recognition into dialog, or into a new one when it is null or gone.
    void startOcr(const QImage& image, const QString& tag, OcrResultDialog* dialog);
    void translate(OcrResultDialog* dialog, const QString& target);
    // The stored target when the translator offers it, else its default.
    QString translationTarget() const;

Q_SIGNALS:
    // The preferences dialog should open on this page ("translate").
    void settingsPageRequested(const QString& page);

private:
    using OcrWatcher = QFutureWatcher<OcrOutcome>;
    using TranslationWatcher = QFutureWatcher<Result<Translation>>;

    OcrResultDialog* createDialog(const QImage& image, IOcrEngine* engine);
    void onOcrFinished(OcrWatcher* watcher, const QPointer<OcrResultDialog>& dialog,
                       const QMetaObject::Connection& partial);
    void onTranslateFinished(TranslationWatcher* watcher, const QPointer<OcrResultDialog>& dialog);

    Config* config_;
    EngineSource engine_;
    TranslatorSource translator_;
};

} // namespace kv
