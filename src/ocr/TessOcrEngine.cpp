#include "ocr/TessOcrEngine.h"

#include "core/Log.h"
#include "core/ScreenGeometry.h"
#include "ocr/ModelSession.h"
#include "ocr/ScriptScore.h"
#include "ocr/TessLanguages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPromise>
#include <QThread>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <map>

namespace kv {

using Promise = QPromise<Result<OcrResult>>;

namespace {

QString qobjectText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QString failedText(const QString& detail)
{
    return qobjectText("Text recognition failed (%1).").arg(detail);
}

// The worker's Tesseract instances, one per language set; used and deleted
// only on the worker thread.
struct TessWorker {
    QString folder;
    QStringList codes;
    std::map<QString, std::unique_ptr<tesseract::TessBaseAPI>> apis;
    const std::atomic<bool>* stopping = nullptr;

    tesseract::TessBaseAPI* api(const QString& codesJoined)
    {
        auto it = apis.find(codesJoined);
        if (it != apis.end())
            return it->second.get();
        auto api = std::make_unique<tesseract::TessBaseAPI>();
        if (api->Init(folder.toLocal8Bit().constData(), codesJoined.toLatin1().constData(), tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        // One block: rows of a window (a label and its value) stay one line;
        // page layout analysis would read them as two columns.
        api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
        return apis.emplace(codesJoined, std::move(api)).first->second.get();
    }

    // The instance for a requested tag, else for automaticCodes.
    tesseract::TessBaseAPI* createRecognizer(const QString& tag, QString& codesUsed, QString& error)
    {
        if (!tag.isEmpty()) {
            const QString code = tess::codeForTag(tag, codes);
            if (tess::isIllFormedTag(tag))
                logWarning("ocr", QStringLiteral("Invalid OCR language '%1' (%2), falling back").arg(tag, "unknown language tag"));
            else if (code.isEmpty())
                logWarning("ocr", QStringLiteral("OCR language '%1' is not installed, falling back").arg(tag));
            else if (tesseract::TessBaseAPI* a = api(code)) {
                codesUsed = code;
                return a;
            } else
                logWarning("ocr", QStringLiteral("OCR language '%1' is not installed, falling back").arg(tag));
        }
        codesUsed = tess::automaticCodes(QLocale::system().uiLanguages(), codes);
        tesseract::TessBaseAPI* a = codesUsed.isEmpty() ? nullptr : api(codesUsed);
        if (!a)
            error = TessOcrEngine::missingLanguagePackText();
        return a;
    }

    static bool cancelled(void* self, int)
    {
        const auto* w = static_cast<const TessWorker*>(self);
        return w->stopping && w->stopping->load();
    }

    // One pass over the prepared image; boxes scaled back by scale.
    bool runRecognition(tesseract::TessBaseAPI* api, const QString& codesUsed, const QImage& gray, double scale,
                        OcrResult& out, QString& error)
    {
        api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        api->SetSourceResolution(96);
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = &TessWorker::cancelled;
        monitor.cancel_this = this;
        const int rc = api->Recognize(&monitor);
        if (stopping && stopping->load()) {
            api->Clear();
            error = failedText(qobjectText("the OCR engine was closed before the recognition finished"));
            return false;
        }
        if (rc != 0) {
            api->Clear();
            error = qobjectText("The recognizer returned no result.");
            return false;
        }
        out.language = tess::tagForCode(codesUsed.section('+', 0, 0));
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        QStringList texts;
        if (it) {
            tesseract::Orientation orientation;
            tesseract::WritingDirection direction;
            tesseract::TextlineOrder order;
            float deskew = 0;
            it->Orientation(&orientation, &direction, &order, &deskew);
            out.textAngle = deskew * 180.0 / M_PI;
            do {
                std::unique_ptr<char[]> lineText(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
                OcrLine line;
                line.text = QString::fromUtf8(lineText.get()).trimmed();
                do {
                    std::unique_ptr<char[]> wordText(it->GetUTF8Text(tesseract::RIL_WORD));
                    int l = 0, t = 0, r = 0, b = 0;
                    if (wordText && it->BoundingBox(tesseract::RIL_WORD, &l, &t, &r, &b)) {
                        const QRectF box(l * scale, t * scale, (r - l) * scale, (b - t) * scale);
                        line.words.append(OcrWord{QString::fromUtf8(wordText.get()), box});
                        line.box = line.box.isNull() ? box : line.box.united(box);
                    }
                } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                         it->Next(tesseract::RIL_WORD));
                if (line.text.isEmpty())
                    continue;
                texts.append(line.text);
                out.lines.append(line);
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
        out.text = texts.join('\n');
        api->Clear();
        return true;
    }

    Result<OcrResult> recognize(const QImage& image, const QString& tag)
    {
        if (image.isNull())
            return failureResult<OcrResult>(qobjectText("Nothing to recognize: the image is empty."));
        if (stopping && stopping->load())
            return failureResult<OcrResult>(
                failedText(qobjectText("the OCR engine was closed before the recognition finished")));
        const double ratio = kv::pictureRatio(image);
        // Composited over white (dark text on transparency), then gray:
        // Tesseract reads one byte per pixel without channel-order doubts.
        QImage work = opaqueImage(image);
        double factor = 1.0;
        const int limit = TessOcrEngine::kMaxDimension;
        if (work.width() > limit || work.height() > limit) {
            const QSize target = work.size().scaled(limit, limit, Qt::KeepAspectRatio);
            factor = double(target.width()) / work.width();
            logInfo("ocr", QStringLiteral("Downscaled %1x%2 -> %3x%4 for the %5 px OCR limit")
                               .arg(work.width())
                               .arg(work.height())
                               .arg(target.width())
                               .arg(target.height())
                               .arg(limit));
            work = work.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        const QImage gray = work.convertToFormat(QImage::Format_Grayscale8);
        if (gray.isNull() || gray.width() < 1 || gray.height() < 1)
            return failureResult<OcrResult>(qobjectText("The image could not be prepared for recognition."));
        QString codesUsed, error;
        tesseract::TessBaseAPI* api = createRecognizer(tag, codesUsed, error);
        if (!api)
            return failureResult<OcrResult>(error);
        const double scale = 1.0 / (factor * ratio);
        OcrResult result;
        if (!runRecognition(api, codesUsed, gray, scale, result, error))
            return failureResult<OcrResult>(error);
        if (tag.isEmpty())
            secondPass(gray, scale, result);
        return successResult(std::move(result));
    }

    void secondPass(const QImage& gray, double scale, OcrResult& result)
    {
        QStringList tags;
        for (const QString& code : codes)
            tags.append(tess::tagForCode(code));
        for (const QString& candidate : languageCandidates(result.language, result.text, tags)) {
            const QString code = tess::codeForTag(candidate, codes);
            tesseract::TessBaseAPI* a = code.isEmpty() ? nullptr : api(code);
            if (!a)
                continue;
            OcrResult other;
            QString error;
            if (!runRecognition(a, code, gray, scale, other, error)) {
                logWarning("ocr", QStringLiteral("Second pass with %1 failed: %2").arg(candidate, error));
                continue;
            }
            if (isBetterText(other.language, other.text, result.language, result.text)) {
                logInfo("ocr", QStringLiteral("Auto language: %1 -> %2").arg(result.language, other.language));
                result = std::move(other);
                return;
            }
        }
    }
};

// Makes every OpenMP region Tesseract opens from the calling thread run on
// that thread alone, as OMP_THREAD_LIMIT=1 would: the worker is one thread.
void limitOpenMpToThisThread()
{
    using SetLevels = void (*)(int);
    if (auto set = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels")))
        set(0);
}

} // namespace

struct TessOcrEngine::Private {
    QThread* thread = nullptr;
    QObject* worker = nullptr;
    QStringList languages;
    bool languagesCached = false;
    std::atomic<bool> stopping{false};
    TessWorker tess; // worker thread only
};

TessOcrEngine::TessOcrEngine(QObject* parent)
    : IOcrEngine(parent)
    , d(std::make_unique<Private>())
{
    d->tess.stopping = &d->stopping;
    d->tess.folder = tess::tessdataFolder();
    d->thread = new QThread;
    d->thread->setObjectName("kv-ocr-worker");
    d->worker = new QObject;
    d->worker->moveToThread(d->thread);
    d->thread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(d->worker, [] { limitOpenMpToThisThread(); });
}

TessOcrEngine::~TessOcrEngine()
{
    // Queued requests end with a failure at once and the running one is
    // cancelled; the Tesseract instances are deleted on their own thread.
    d->stopping = true;
    if (d->thread->isRunning())
        QMetaObject::invokeMethod(d->worker, [this] { d->tess.apis.clear(); }, Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
    delete d->worker;
    delete d->thread;
}

QString TessOcrEngine::missingLanguagePackText()
{
    return qobjectText("No OCR language pack is installed. Install a Tesseract language package "
                       "(for example tesseract-ocr-eng).");
}

bool TessOcrEngine::isMissingLanguagePackError(const QString& message)
{
    if (message.isEmpty())
        return false;
    return message == missingLanguagePackText() || message.contains("language pack", Qt::CaseInsensitive) ||
           message.contains("language feature", Qt::CaseInsensitive) || message.contains(QString::fromUtf8("语言包"));
}

QStringList TessOcrEngine::availableLanguages()
{
    if (!d->languagesCached) {
        QStringList codes;
        if (d->thread->isRunning() && QThread::currentThread() != d->thread)
            QMetaObject::invokeMethod(
                d->worker,
                [this] {
                    d->tess.codes = tess::installedCodes(d->tess.folder);
                    return d->tess.codes;
                },
                Qt::BlockingQueuedConnection, &codes);
        for (const QString& code : codes)
            d->languages.append(tess::tagForCode(code));
        d->languagesCached = true;
    }
    return d->languages;
}

bool TessOcrEngine::isAvailable() const
{
    return !const_cast<TessOcrEngine*>(this)->availableLanguages().isEmpty();
}

QFuture<Result<OcrResult>> TessOcrEngine::recognize(const QImage& image, const QString& languageTag)
{
    auto promise = std::make_shared<Promise>();
    promise->start();
    nextRequestId();
    auto finish = [promise](Result<OcrResult> r) {
        promise->addResult(std::move(r));
        promise->finish();
        return promise->future();
    };
    if (!d->thread->isRunning())
        return finish(failureResult<OcrResult>(tr("The OCR worker thread is not running.")));
    if (!isAvailable())
        return finish(failureResult<OcrResult>(missingLanguagePackText()));
    QImage copy = image.copy();
    copy.setDevicePixelRatio(image.devicePixelRatio());
    QMetaObject::invokeMethod(d->worker, [this, promise, copy, languageTag] {
        QElapsedTimer clock;
        clock.start();
        Result<OcrResult> r;
        try {
            r = d->tess.recognize(copy, languageTag);
        } catch (const std::exception& e) {
            logError("ocr", QStringLiteral("Recognition failed: %1").arg(QString::fromUtf8(e.what())));
            r = failureResult<OcrResult>(failedText(QString::fromUtf8(e.what())));
        } catch (...) {
            logError("ocr", QStringLiteral("Recognition failed: unknown error"));
            r = failureResult<OcrResult>(failedText("unknown error"));
        }
        logInfo("ocr", QStringLiteral("recognize %1x%2 lang='%3' -> %4 in %5 ms")
                           .arg(copy.width())
                           .arg(copy.height())
                           .arg(languageTag.isEmpty() ? QStringLiteral("(locale)") : languageTag)
                           .arg(r.ok ? QStringLiteral("ok") : r.error)
                           .arg(clock.elapsed()));
        promise->addResult(std::move(r));
        promise->finish();
    });
    return promise->future();
}

} // namespace kv
