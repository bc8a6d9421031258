#include "ocr/RapidOcrEngine.h"

#include "core/Log.h"
#include "core/Paths.h"
#include "ocr/RapidOcrState.h"
#include "ocr/RecognitionPipeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kv {

using Promise = QPromise<Result<OcrResult>>;

struct RapidOcrEngine::Private {
    QString folderOverride;
    QThread* thread = nullptr;
    QObject* worker = nullptr;
    QTimer* releaseTimer = nullptr; // lives on the worker thread
    QTimer* unloadTimer = nullptr;  // the same
    std::atomic<int> unloadAfterMs{kUnloadAfterIdleMs};
    std::unique_ptr<RapidOcrState> state; // worker thread only
    std::atomic<bool> stopping{false};

    // On the worker thread: the state of the folder, made anew when the
    // folder changed. Returns the runtime's error text when it cannot be made.
    QString ensureState(const QString& folder)
    {
        if (state && state->modelsFolder == folder)
            return {};
        state.reset();
        try {
            state = std::make_unique<RapidOcrState>(folder);
        } catch (const OrtError& e) {
            logError("ocr.rapid", QStringLiteral("ONNX Runtime failed: %1").arg(ortErrorText(e)));
            return ortErrorText(e);
        }
        return {};
    }

    // On the worker thread, after each recognition.
    void idleFromNow()
    {
        releaseTimer->start();
        unloadTimer->start(unloadAfterMs.load());
    }
};

namespace {

QFuture<Result<OcrResult>> finished(const std::shared_ptr<Promise>& promise, Result<OcrResult> value)
{
    promise->addResult(std::move(value));
    promise->finish();
    return promise->future();
}

// A dictionary that is empty or cannot be read would make every recognition
// "succeed" with no text; such a folder does not count as usable.
bool usableDictionary(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isReadable() && info.size() > 0;
}

} // namespace

RapidOcrEngine::RapidOcrEngine(QObject* parent, const QString& modelsFolder)
    : IOcrEngine(parent)
    , d(std::make_unique<Private>())
{
    d->folderOverride = modelsFolder;
    d->thread = new QThread;
    d->thread->setObjectName("kv-rapidocr-worker");
    d->worker = new QObject;
    d->releaseTimer = new QTimer(d->worker);
    d->releaseTimer->setSingleShot(true);
    d->releaseTimer->setInterval(kReleaseAfterIdleMs);
    // The arenas grow back at the next recognition, which costs it a few
    // hundred milliseconds; so they go only once the engine is idle.
    connect(d->releaseTimer, &QTimer::timeout, d->worker, [this] {
        if (!d->state)
            return;
        releaseMemory(*d->state);
        emit memoryReleased();
    });
    d->unloadTimer = new QTimer(d->worker);
    d->unloadTimer->setSingleShot(true);
    // About 70 MiB that only a recognition needs: a program left idle
    // gives them back, and the next focus on a snip or pin reads them again.
    connect(d->unloadTimer, &QTimer::timeout, d->worker, [this] {
        if (!d->state)
            return;
        d->releaseTimer->stop();
        d->state.reset();
#ifdef __GLIBC__
        malloc_trim(0);
#endif
        // The runtime's code, about 25 MiB resident, would stay with the
        // idle program as long as the sessions' memory did before.
        ort::pageOutRuntime();
        logInfo("ocr", QStringLiteral("OCR models unloaded after %1 s without recognition").arg(d->unloadAfterMs / 1000.0));
        emit modelsUnloaded();
    });
    d->worker->moveToThread(d->thread);
    d->thread->start(QThread::InheritPriority);
}

RapidOcrEngine::~RapidOcrEngine()
{
    // Requests still queued end with a failure at once; the running one stops
    // after its current model run. Then the state goes, on its own thread.
    d->stopping = true;
    if (d->thread) {
        if (d->thread->isRunning())
            QMetaObject::invokeMethod(
                d->worker,
                [this] {
                    d->releaseTimer->stop();
                    d->unloadTimer->stop();
                    d->state.reset();
                },
                Qt::BlockingQueuedConnection);
        d->thread->quit();
        d->thread->wait();
        delete d->worker;
        delete d->thread;
    }
    d->state.reset();
}

QString RapidOcrEngine::modelsFolder() const
{
    return d->folderOverride.isEmpty() ? appDir() + "/ocr-models" : d->folderOverride;
}

QString RapidOcrEngine::unavailableReason() const
{
    const QString folder = modelsFolder();
    const RecognizerModel& first = recognizerModelTable().front();
    if (!QFileInfo::exists(folder + "/" + rapid::kDetectorFile) || !hasModelFiles(folder, first))
        return "models missing in " + folder;
    if (!usableDictionary(folder + "/" + first.dictionaryFile))
        return "unreadable character list " + folder + "/" + first.dictionaryFile;
    // The runtime itself loads at the first recognition: looking for it
    // here keeps it out of start-up and of the settings dialog.
    return ort::runtimeMissingReason();
}

bool RapidOcrEngine::isAvailable() const
{
    return unavailableReason().isEmpty();
}

QStringList RapidOcrEngine::availableLanguages()
{
    QStringList tags;
    if (!isAvailable())
        return tags;
    const QString folder = modelsFolder();
    for (const RecognizerModel& e : recognizerModelTable())
        if (hasModelFiles(folder, e))
            tags += e.languages;
    return tags;
}

QFuture<Result<OcrResult>> RapidOcrEngine::recognize(const QImage& image, const QString& languageTag)
{
    auto promise = std::make_shared<Promise>();
    promise->start();
    const quint64 requestId = nextRequestId();
    if (!isAvailable())
        return finished(promise, failureResult<OcrResult>(tr(
                                     "The built-in OCR models are missing (folder \"ocr-models\" next to the program).")));
    if (!d->thread || !d->thread->isRunning())
        return finished(promise, failureResult<OcrResult>(tr("The OCR worker thread is not running.")));
    const QStringList languages = availableLanguages();
    const QString folder = modelsFolder();
    QMetaObject::invokeMethod(d->worker, [this, promise, image, languageTag, languages, folder, requestId] {
        const QString error = d->ensureState(folder);
        if (!error.isEmpty()) {
            finished(promise, failureResult<OcrResult>(
                                  QCoreApplication::translate("QObject", "Text recognition failed (%1).").arg(error)));
            return;
        }
        auto progress = [this, requestId](const OcrResult& soFar, int done, int total) {
            emit partialResult(soFar, done, total, requestId);
        };
        Result<OcrResult> result = recognizeImage(*d->state, image, languageTag, languages, progress, &d->stopping);
        finished(promise, std::move(result));
        d->idleFromNow();
    });
    return promise->future();
}

void RapidOcrEngine::prepare()
{
    if (!isAvailable() || !d->thread || !d->thread->isRunning())
        return;
    const QString folder = modelsFolder();
    QMetaObject::invokeMethod(d->worker, [this, folder] {
        if (d->stopping)
            return;
        if (!d->ensureState(folder).isEmpty())
            return;
        // Models read already (ahead or by a recognition) are only kept longer.
        if (!d->state->detector) {
            if (d->stopping)
                return; // a quit came while the models loaded: it need not wait for the warm-up too
            QElapsedTimer timer;
            timer.start();
            try {
                warmUp(*d->state);
                // Not "ocr.rapid": that category's lines each end a recognition.
                logInfo("ocr", QStringLiteral("OCR models read ahead in %1 ms").arg(timer.elapsed()));
            } catch (const std::exception& e) {
                // The first recognition loads them again and reports what fails.
                logWarning("ocr", QStringLiteral("Reading the OCR models ahead failed: %1").arg(QString::fromUtf8(e.what())));
            }
        }
        d->unloadTimer->start(d->unloadAfterMs.load());
    });
}

void RapidOcrEngine::setUnloadAfterIdle(int ms)
{
    d->unloadAfterMs = std::max(0, ms);
}

} // namespace kv

#include "moc_RapidOcrEngine.cpp"
