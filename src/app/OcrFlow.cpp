#include "app/OcrFlow.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/Log.h"
#include "ocr/IOcrEngine.h"
#include "ocr/OcrResultDialog.h"
#include "ocr/RapidOcrEngine.h"
#include "ui/DialogStacking.h"

#include <QCoreApplication>
#include <QLocale>

#include <memory>

namespace kv {
namespace {

constexpr const char* kTranslatePage = "translate";

// The user's texts of this flow belong to the application's translations;
// each is marked where it stands so lupdate finds it.
QString flowTr(const char* text)
{
    return QCoreApplication::translate("kv::Application", text);
}

QString noEngineText()
{
    return flowTr(QT_TRANSLATE_NOOP("kv::Application", "No OCR language pack is installed. Install a Tesseract "
                                                       "language package (for example tesseract-ocr-eng)."));
}

// A request that ended without any result leaves no empty dialog behind.
void closeIfEmpty(OcrResultDialog* dialog)
{
    if (dialog && dialog->result().text.isEmpty())
        dialog->close();
}

} // namespace

OcrFlow::OcrFlow(Config* config, EngineSource engine, TranslatorSource translator, QObject* parent)
    : QObject(parent)
    , config_(config)
    , engine_(std::move(engine))
    , translator_(std::move(translator))
{
    registerOcrMetaTypes();
}

void OcrFlow::runOcr(const QImage& image)
{
    IOcrEngine* engine = engine_();
    if (!engine || !engine->isAvailable()) {
        OcrResultDialog::showRecognitionError(noEngineText(), nullptr);
        return;
    }
    startOcr(image, config_->get<QString>(keys::ocrLanguage), nullptr);
}

OcrResultDialog* OcrFlow::createDialog(const QImage& image, IOcrEngine* engine)
{
    auto* dialog = new OcrResultDialog(OcrResult{}, nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    ui::keepAbovePins(dialog);
    dialog->setLanguages(engine->availableLanguages(), config_->get<QString>(keys::ocrLanguage));
    // Only the system engine's languages come as packages the user can add.
    dialog->setLanguagePackHintEnabled(!qobject_cast<RapidOcrEngine*>(engine));
    // The connection keeps its own copy of the image: the dialog can read it
    // again in another language as long as it lives.
    connect(dialog, &OcrResultDialog::languageChanged, this, [this, image, dialog](const QString& tag) {
        config_->setValue(keys::ocrLanguage, tag);
        startOcr(image, tag, dialog);
    });
    if (ITranslator* translator = translator_())
        dialog->setTranslateTargets(translator->targetLanguages(), translationTarget());
    connect(dialog, &OcrResultDialog::translateRequested, this,
            [this, dialog](const QString& target) { translate(dialog, target); });
    dialog->show();
    return dialog;
}

void OcrFlow::startOcr(const QImage& image, const QString& tag, OcrResultDialog* given)
{
    IOcrEngine* engine = engine_();
    if (!engine) {
        OcrResultDialog::showRecognitionError(noEngineText(), given);
        return;
    }
    QPointer<OcrResultDialog> dialog(given);
    if (!dialog)
        dialog = createDialog(image, engine);
    dialog->setBusy(true);

    // Progress comes queued from the engine's worker, so the id below is set
    // before the first partial result is handled. The engine has one worker
    // and queues requests: only this request's progress reaches this dialog.
    auto requestId = std::make_shared<quint64>(0);
    const QMetaObject::Connection partial = connect(
        engine, &IOcrEngine::partialResult, this,
        [dialog, requestId](const OcrResult& soFar, int done, int total, quint64 id) {
            if (id != *requestId || !dialog)
                return;
            dialog->showProgress(done, total);
            if (!soFar.lines.isEmpty())
                dialog->setResult(soFar);
        });
    auto* watcher = new OcrWatcher(this);
    connect(watcher, &OcrWatcher::finished, this,
            [this, watcher, dialog, partial] { onOcrFinished(watcher, dialog, partial); });
    watcher->setFuture(engine->recognize(image, tag));
    *requestId = engine->lastRequestId();
}

void OcrFlow::onOcrFinished(OcrWatcher* watcher, const QPointer<OcrResultDialog>& dialog,
                            const QMetaObject::Connection& partial)
{
    disconnect(partial);
    watcher->deleteLater();
    const QFuture<OcrOutcome> future = watcher->future();
    if (future.resultCount() == 0) {
        // Only a cancelled request has none; there is no message to show.
        logInfo("app", QStringLiteral("Text recognition ended without a result"));
        if (dialog) {
            dialog->setBusy(false);
            closeIfEmpty(dialog);
        }
        return;
    }
    const OcrOutcome outcome = future.result();
    if (!dialog)
        return;
    dialog->setBusy(false);
    if (outcome.ok) {
        dialog->setResult(outcome.value);
        return;
    }
    OcrResultDialog::showRecognitionError(outcome.error, dialog);
    // A failed first run leaves no empty dialog; a failed re-run in another
    // language keeps the text already shown.
    closeIfEmpty(dialog);
}

QString OcrFlow::translationTarget() const
{
    ITranslator* translator = translator_();
    if (!translator)
        return {};
    const QString stored = config_->get<QString>(keys::translateTarget);
    if (!stored.isEmpty() && translator->targetLanguages().contains(stored))
        return stored;
    return translator->defaultTarget(QLocale());
}

void OcrFlow::translate(OcrResultDialog* dialog, const QString& target)
{
    ITranslator* translator = translator_();
    if (!dialog || !translator)
        return;
    if (translator->needsKey()) {
        // Only DeepL's used-up shared key has a key and still needs one.
        const char* text =
            translator->hasKey()
                ? QT_TRANSLATE_NOOP("kv::Application", "The shared trial credit of this build is used up. Enter your "
                                                       "own free DeepL API key in Preferences.")
                : QT_TRANSLATE_NOOP("kv::Application", "Enter the translation service key in Preferences first.");
        dialog->showTranslationError(flowTr(text));
        Q_EMIT settingsPageRequested(QLatin1String(kTranslatePage));
        return;
    }
    config_->setValue(keys::translateTarget, target);
    const QStringList paragraphs = splitParagraphs(dialog->text());
    if (paragraphs.isEmpty()) {
        dialog->showTranslationError(flowTr(QT_TRANSLATE_NOOP("kv::Application", "There is nothing to translate.")));
        return;
    }
    dialog->setTranslating(true);
    auto* watcher = new TranslationWatcher(this);
    QPointer<OcrResultDialog> guard(dialog);
    connect(watcher, &TranslationWatcher::finished, this,
            [this, watcher, guard] { onTranslateFinished(watcher, guard); });
    watcher->setFuture(translator->translate(paragraphs, target, QString()));
}

void OcrFlow::onTranslateFinished(TranslationWatcher* watcher, const QPointer<OcrResultDialog>& dialog)
{
    watcher->deleteLater();
    const QFuture<Result<Translation>> future = watcher->future();
    if (!dialog)
        return;
    dialog->setTranslating(false);
    if (future.resultCount() == 0) {
        // The translator was replaced while the request ran.
        logInfo("app", QStringLiteral("Translation ended without a result"));
        return;
    }
    const Result<Translation> outcome = future.result();
    if (outcome.ok) {
        dialog->showTranslation(joinParagraphs(outcome.value.texts), outcome.value.detectedLanguage);
        return;
    }
    dialog->showTranslationError(outcome.error);
    ITranslator* translator = translator_();
    if (translator && translator->needsKey())
        Q_EMIT settingsPageRequested(QLatin1String(kTranslatePage));
}

} // namespace kv

#include "moc_OcrFlow.cpp"
