/*
 * Runs Tesseract on one worker thread and delivers each result through a future.
 * TessOcrEngine::recognize copies the image and posts a job; there TessWorker prepares a gray
 * page, splits it into parts, picks an instance by language and reads them. Without a language
 * tag, further readings may replace lines or the whole result. The worker's list of codes must be
 * filled before a job runs, which recognize sees to through isAvailable. The threads share the
 * atomic stopping flag, set by the destructor and polled during recognition.
 */
#include "ocr/TessOcrEngine.h"

#include "core/Log.h"
#include "core/ScreenGeometry.h"
#include "ocr/ModelSession.h"
#include "ocr/ScriptScore.h"
#include "ocr/TessBinding.h"
#include "ocr/TessLanguages.h"
#include "ocr/TessPage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QPromise>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>

namespace kv {

using Promise = QPromise<Result<OcrResult>>;

namespace {

// The free functions and TessWorker have no tr() of their own, so their texts are looked up in the
// "QObject" context.
QString qobjectText(const char* text)
{
    return QCoreApplication::translate("QObject", text);
}

QString failedText(const QString& detail)
{
    return qobjectText("Text recognition failed (%1).").arg(detail);
}

// A line as read, in the pixels of its part of the page, and how sure
// Tesseract was of it: the mean of its words' confidences (0-100).
struct PartLine {
    QRect box;
    float confidence = 0;
};

// A line read less surely than this under a Latin-led set of packs is read
// again with the CJK pack (Chinese read as Latin scored 55-81, English lines
// 86-97).
constexpr float kPoorLine = 90;

QString closedText()
{
    return failedText(qobjectText("the OCR engine was closed before the recognition finished"));
}

// Deletes what the library made through the library's own functions.
struct TessDeleter {
    // unique_ptr calls its deleter only for a non-null pointer, so a null t does no harm in an
    // empty TessPtr.
    const tessapi::Api* t = nullptr;
    void operator()(TessBaseAPI* p) const { t->destroy(p); }
    void operator()(TessResultIterator* p) const { t->iteratorDelete(p); }
    void operator()(ETEXT_DESC* p) const { t->monitorDelete(p); }
    void operator()(char* p) const { t->deleteText(p); }
};
template <typename T>
using TessPtr = std::unique_ptr<T, TessDeleter>;

// The worker's Tesseract instances, one per language set; used and deleted
// only on the worker thread.
struct TessWorker {
    QString folder;
    // Filled on the worker thread by availableLanguages; an empty list leaves a recognition with
    // no pack to choose.
    QStringList codes;
    const tessapi::Api* t = nullptr; // loaded at the first recognition
    // The key is the joined string as given, so "eng" and "eng+chi_sim" are separate instances.
    // Each one stays until the engine is destroyed, which spares later requests the loading of its
    // packs.
    std::map<QString, TessPtr<TessBaseAPI>> apis;
    const std::atomic<bool>* stopping = nullptr;

    // The library, loaded on this thread at its first use; OpenMP regions
    // it opens from here then run on this thread alone, as
    // OMP_THREAD_LIMIT=1 would: the worker is one thread.
    bool loadLibrary(QString& error)
    {
        // Only success is remembered here: after a failure t is still null, and the next
        // recognition asks loadApi again.
        if (t)
            return true;
        QString why;
        t = tessapi::loadApi(&why);
        if (!t) {
            logError("ocr", QStringLiteral("Tesseract is not available: %1").arg(why));
            error = failedText(why);
            return false;
        }
        if (t->ompSetMaxActiveLevels)
            t->ompSetMaxActiveLevels(0);
        return true;
    }

    TessBaseAPI* api(const QString& codesJoined)
    {
        auto it = apis.find(codesJoined);
        if (it != apis.end())
            return it->second.get();
        TessPtr<TessBaseAPI> api(t->create(), TessDeleter{t});
        // A failed init leaves nothing in the map: the local pointer deletes the instance, and a
        // later request for the same set tries again.
        if (t->init(api.get(), folder.toLocal8Bit().constData(), codesJoined.toLatin1().constData(),
                    tesseract::OEM_LSTM_ONLY) != 0)
            return nullptr;
        // One block: rows of a window (a label and its value) stay one line;
        // page layout analysis would read them as two columns.
        t->setPageSegMode(api.get(), tesseract::PSM_SINGLE_BLOCK);
        return apis.emplace(codesJoined, std::move(api)).first->second.get();
    }

    // The instance for a requested tag, else for automaticCodes.
    TessBaseAPI* createRecognizer(const QString& tag, QString& codesUsed, QString& error)
    {
        // A tag that cannot be served is no error. It is logged, and the automatic set below is
        // used instead.
        if (!tag.isEmpty()) {
            const QString code = tess::codeForTag(tag, codes);
            if (tess::isIllFormedTag(tag))
                logWarning("ocr", QStringLiteral("Invalid OCR language '%1' (%2), falling back").arg(tag, "unknown language tag"));
            else if (code.isEmpty())
                logWarning("ocr", QStringLiteral("OCR language '%1' is not installed, falling back").arg(tag));
            else if (TessBaseAPI* a = api(code)) {
                // Set only once the instance is open, because the first of codesUsed later names
                // the language of the result.
                codesUsed = code;
                return a;
            } else
                logWarning("ocr", QStringLiteral("OCR language '%1' is not installed, falling back").arg(tag));
        }
        codesUsed = tess::automaticCodes(QLocale::system().uiLanguages(), codes);
        // With no usable pack codesUsed is empty and no instance is created; the caller then gets
        // the missing-pack message.
        TessBaseAPI* a = codesUsed.isEmpty() ? nullptr : api(codesUsed);
        if (!a)
            error = TessOcrEngine::missingLanguagePackText();
        return a;
    }

    // Tesseract calls this while it recognizes, with the pointer given to monitorSetCancelThis;
    // returning true ends the recognition early. It is static to fit a plain C function pointer.
    static bool cancelled(void* self, int)
    {
        const auto* w = static_cast<const TessWorker*>(self);
        return w->stopping && w->stopping->load();
    }

    // One pass over each part of the prepared page, its lines after the
    // lines of the parts before; boxes scaled back by scale. With a CJK
    // pack given, lines read poorly are read again with it alone.
    bool runRecognition(TessBaseAPI* api, const QString& codesUsed, const std::vector<tess::PagePart>& parts,
                        double scale, OcrResult& out, QString& error, const QString& cjkCode = {})
    {
        QStringList texts;
        for (size_t i = 0; i < parts.size(); ++i) {
            OcrResult one;
            std::vector<PartLine> where;
            if (!readPart(api, codesUsed, parts[i], scale, one, error, &where))
                return false;
            if (!cjkCode.isEmpty())
                readPoorLinesAgain(cjkCode, parts[i], scale, where, one);
            // Asked again although readPart has checked it: readPoorLinesAgain drops its errors,
            // so a shutdown during the rereading would otherwise go unnoticed.
            if (stopping && stopping->load()) {
                error = closedText();
                return false;
            }
            // Language and angle are those of the first part; later parts add only lines and text.
            if (i == 0) {
                out.language = one.language;
                out.textAngle = one.textAngle;
            }
            out.lines.append(one.lines);
            // A part without text is left out, or the join would put a blank line in its place.
            if (!one.text.isEmpty())
                texts.append(one.text);
        }
        out.text = texts.join('\n');
        return true;
    }

    // Under a Latin-led set of packs, Tesseract reads a Chinese line as
    // Latin letters it is unsure of ("今天 14:05 · 已读" as "SR 14:05 -
    // Bik"), with no CJK letter left to ask for a second pass. Such a line
    // is read again with the CJK pack alone and replaced when that reading
    // holds CJK letters and Tesseract is surer of it.
    void readPoorLinesAgain(const QString& cjkCode, const tess::PagePart& part, double scale,
                            const std::vector<PartLine>& where, OcrResult& one)
    {
        TessBaseAPI* cjk = api(cjkCode);
        if (!cjk)
            return;
        bool changed = false;
        // where[i] describes one.lines[i]: readPart appends to both lists together, and a
        // replacement below keeps the count.
        for (size_t i = 0; i < where.size(); ++i) {
            // An empty box leaves nothing to crop, as for a line none of whose words had a box.
            if (where[i].confidence >= kPoorLine || where[i].box.isEmpty())
                continue;
            const int margin = std::max(2, where[i].box.height() / 2);
            const QRect around = where[i].box.adjusted(-margin, -margin, margin, margin) & part.gray.rect();
            // The crop becomes a small part of its own. With its place added to the offset,
            // readPart returns boxes in the same coordinates as the first reading: a part at (0,
            // 300) cropped from (12, 40) is offset by (12, 340).
            const tess::PagePart line{part.gray.copy(around), part.offset + around.topLeft(), part.enlarge};
            OcrResult again;
            std::vector<PartLine> againWhere;
            QString error;
            // A failed or empty rereading is dropped with its error, and the first reading of the
            // line stands.
            if (!readPart(cjk, cjkCode, line, scale, again, error, &againWhere) || again.lines.isEmpty())
                continue;
            float sure = 0;
            for (const PartLine& l : againWhere)
                sure += l.confidence / float(againWhere.size());
            // The crop may come back as several lines. They are merged into one, so that line i
            // stays one line and the indices after it still match where.
            OcrLine merged;
            QStringList texts;
            for (const OcrLine& l : again.lines) {
                texts.append(l.text);
                merged.words.append(l.words);
                merged.box = merged.box.isNull() ? l.box : merged.box.united(l.box);
            }
            merged.text = texts.join(' ');
            // Two CJK letters are needed at least, and equal confidence keeps the first reading.
            if (countHan(merged.text) + countKana(merged.text) + countHangul(merged.text) < 2 ||
                sure <= where[i].confidence)
                continue;
            one.lines[qsizetype(i)] = merged;
            changed = true;
        }
        if (!changed)
            return;
        // The text is rebuilt from the lines, or it would still hold the wording that was
        // replaced.
        QStringList texts;
        for (const OcrLine& l : one.lines)
            texts.append(l.text);
        one.text = texts.join('\n');
    }

    static QImage enlarged(const tess::PagePart& part)
    {
        if (part.enlarge <= 1.0)
            return part.gray;
        const QSize target(qRound(part.gray.width() * part.enlarge), qRound(part.gray.height() * part.enlarge));
        const QImage larger = part.gray.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // If scaling fails, the part is read at its own size; readPart takes its factor from the
        // image it gets, so the boxes still fit.
        return larger.isNull() ? part.gray : larger;
    }

    bool readPart(TessBaseAPI* api, const QString& codesUsed, const tess::PagePart& part, double scale,
                  OcrResult& out, QString& error, std::vector<PartLine>* where = nullptr)
    {
        const QImage gray = enlarged(part);
        // Measured from the real widths, not taken from part.enlarge, since rounding shifts it:
        // 101 px enlarged 1.5 times become 152 px, a factor of about 1.505.
        const double k = part.gray.width() > 0 ? double(gray.width()) / part.gray.width() : 1.0;
        const int dx = part.offset.x(), dy = part.offset.y();
        // One byte per pixel. The row stride is passed apart from the width because QImage pads
        // rows to four bytes: a gray row of 101 px takes 104.
        t->setImage(api, gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
        // Tesseract wants the resolution set after the image.
        t->setSourceResolution(api, 96);
        TessPtr<ETEXT_DESC> monitor(t->monitorCreate(), TessDeleter{t});
        t->monitorSetCancelFunc(monitor.get(), &TessWorker::cancelled);
        t->monitorSetCancelThis(monitor.get(), this);
        const int rc = t->recognize(api, monitor.get());
        // Asked before rc, so that a shutdown is reported as the engine closing and not as a
        // recognizer failure.
        if (stopping && stopping->load()) {
            // Drops this page's image and results but keeps the loaded packs, so the cached
            // instance can be used again.
            t->clear(api);
            error = closedText();
            return false;
        }
        if (rc != 0) {
            t->clear(api);
            error = qobjectText("The recognizer returned no result.");
            return false;
        }
        // The leading pack names the language: "eng+chi_sim" gives "en-US", whatever script the
        // text is in.
        out.language = tess::tagForCode(codesUsed.section('+', 0, 0));
        TessPtr<TessResultIterator> it(t->getIterator(api), TessDeleter{t});
        QStringList texts;
        // Without an iterator the part counts as read, with no lines and an empty text.
        if (it) {
            // The same iterator seen through its page interface: it moves along with it and must
            // not be deleted separately.
            TessPageIterator* page = t->pageIterator(it.get());
            tesseract::Orientation orientation;
            tesseract::WritingDirection direction;
            tesseract::TextlineOrder order;
            float deskew = 0;
            t->orientation(page, &orientation, &direction, &order, &deskew);
            // Tesseract gives the angle in radians; textAngle is in degrees.
            out.textAngle = deskew * 180.0 / M_PI;
            do {
                const TessPtr<char> lineText(t->utf8Text(it.get(), tesseract::RIL_TEXTLINE), TessDeleter{t});
                OcrLine line;
                line.text = QString::fromUtf8(lineText.get()).trimmed();
                PartLine at;
                int words = 0;
                // Walks the words of one line. The test for the last word comes before next, so
                // the iterator stops on that word and the outer loop's step reaches the following
                // line; a step further here would make the outer loop skip a line.
                do {
                    const TessPtr<char> wordText(t->utf8Text(it.get(), tesseract::RIL_WORD), TessDeleter{t});
                    int l = 0, top = 0, r = 0, b = 0;
                    // A word without text or box adds nothing to the word list, the boxes or the
                    // confidence, though the line's text comes from Tesseract as a whole.
                    if (wordText && t->boundingBox(page, tesseract::RIL_WORD, &l, &top, &r, &b)) {
                        // Undoes the enlargement first, then adds the part's offset, then scales
                        // to the caller's units. With k = 2, dx = 10 and scale = 0.5, a left edge
                        // at 40 becomes 20, then 30, then 15.
                        const QRectF inPart(l / k, top / k, (r - l) / k, (b - top) / k);
                        const QRectF box((inPart.x() + dx) * scale, (inPart.y() + dy) * scale,
                                         inPart.width() * scale, inPart.height() * scale);
                        line.words.append(OcrWord{QString::fromUtf8(wordText.get()), box});
                        line.box = line.box.isNull() ? box : line.box.united(box);
                        // Kept in the part's own pixels, without offset or scale and rounded
                        // outwards, because readPoorLinesAgain crops part.gray with it.
                        at.box = at.box.isNull() ? inPart.toAlignedRect() : at.box.united(inPart.toAlignedRect());
                        // A sum for now; it is divided by the number of words after the loop.
                        at.confidence += t->confidence(it.get(), tesseract::RIL_WORD);
                        ++words;
                    }
                } while (!t->isAtFinalElement(page, tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                         t->next(it.get(), tesseract::RIL_WORD));
                // In a do-while, continue goes to the condition, so the iterator still moves on.
                // The blank line is left out of both lists, which keeps them in step.
                if (line.text.isEmpty())
                    continue;
                at.confidence = words > 0 ? at.confidence / float(words) : 0;
                texts.append(line.text);
                out.lines.append(line);
                if (where)
                    where->push_back(at);
            } while (t->next(it.get(), tesseract::RIL_TEXTLINE));
        }
        out.text = texts.join('\n');
        t->clear(api);
        return true;
    }

    Result<OcrResult> recognize(const QImage& image, const QString& tag)
    {
        if (image.isNull())
            return failureResult<OcrResult>(qobjectText("Nothing to recognize: the image is empty."));
        // Requests still queued at shutdown end here, before any work on their image.
        if (stopping && stopping->load())
            return failureResult<OcrResult>(closedText());
        const double ratio = kv::pictureRatio(image);
        // Composited over white (dark text on transparency), then gray:
        // Tesseract reads one byte per pixel without channel-order doubts.
        QImage work = opaqueImage(image);
        double factor = 1.0;
        const int limit = TessOcrEngine::kMaxDimension;
        if (work.width() > limit || work.height() > limit) {
            const QSize target = work.size().scaled(limit, limit, Qt::KeepAspectRatio);
            // Less than 1 only for a picture over the limit: one twice as wide as the limit, and
            // no higher than wide, gets 0.5.
            factor = double(target.width()) / work.width();
            logInfo("ocr", QStringLiteral("Downscaled %1x%2 -> %3x%4 for the %5 px OCR limit")
                               .arg(work.width())
                               .arg(work.height())
                               .arg(target.width())
                               .arg(target.height())
                               .arg(limit));
            work = work.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        const QImage page = work.convertToFormat(QImage::Format_Grayscale8);
        if (page.isNull() || page.width() < 1 || page.height() < 1)
            return failureResult<OcrResult>(qobjectText("The image could not be prepared for recognition."));
        int textHeight = 0;
        std::vector<tess::PagePart> gray = tess::pageParts(page, &textHeight);
        // Prepared at the page's own size (the blanking's measures are
        // tuned there), read larger where its text is small.
        const double up = factor == 1.0 ? tess::enlargementFor(textHeight, page.size(), limit) : 1.0;
        for (tess::PagePart& part : gray)
            part.enlarge = up;
        QString codesUsed, error;
        // Loaded only once the page is ready, so an image that fails above does not bring the
        // library into memory.
        if (!loadLibrary(error))
            return failureResult<OcrResult>(error);
        TessBaseAPI* api = createRecognizer(tag, codesUsed, error);
        if (!api)
            return failureResult<OcrResult>(error);
        // Turns page pixels into the caller's units. At factor 1 and ratio 2 the scale is 0.5, so
        // an edge at 200 px lands at 100; a shrink to half would bring it back to 1.
        const double scale = 1.0 / (factor * ratio);
        OcrResult result;
        // With a tag, the requested language alone decides: no rereading of poor lines here and no
        // further passes below.
        const QString cjkCode = tag.isEmpty() ? tess::cjkCodeAfterLatin(codesUsed) : QString();
        if (!runRecognition(api, codesUsed, gray, scale, result, error, cjkCode))
            return failureResult<OcrResult>(error);
        if (tag.isEmpty()) {
            // The order matters: ledByScript may replace the result, and secondPass then takes its
            // candidates from whatever is left and compares against that.
            ledByScript(gray, scale, codesUsed, result);
            secondPass(gray, scale, result);
        }
        return successResult(std::move(result));
    }

    // A further reading with the code's pack alone; the warning names what
    // was asked for (a tag or a code).
    std::optional<OcrResult> readAgain(const QString& code, const QString& asked,
                                       const std::vector<tess::PagePart>& gray, double scale)
    {
        // An empty code means there is nothing to read again; callers may pass one on without
        // checking.
        TessBaseAPI* a = code.isEmpty() ? nullptr : api(code);
        if (!a)
            return std::nullopt;
        OcrResult other;
        QString error;
        // No CJK code is passed, so a further reading does not reread single lines in its turn.
        if (!runRecognition(a, code, gray, scale, other, error)) {
            // The failure is only logged: the caller keeps the result it already has.
            logWarning("ocr", QStringLiteral("Second pass with %1 failed: %2").arg(asked, error));
            return std::nullopt;
        }
        return other;
    }

    void take(OcrResult& result, OcrResult&& other)
    {
        // Logged before the move, which overwrites the old language.
        logInfo("ocr", QStringLiteral("Auto language: %1 -> %2").arg(result.language, other.language));
        result = std::move(other);
    }

    // Reads the image again with the pack of the text's CJK script alone
    // when another pack led the first reading (the locale's, or English
    // under the C locale): what a request in that language reads.
    void ledByScript(const std::vector<tess::PagePart>& gray, double scale, const QString& codesUsed, OcrResult& result)
    {
        const QString code = tess::scriptCode(result.text, codesUsed);
        // Taken without comparing the two texts, unlike in secondPass: the script found in the
        // first reading is reason enough.
        if (std::optional<OcrResult> other = readAgain(code, code, gray, scale))
            take(result, std::move(*other));
    }

    void secondPass(const std::vector<tess::PagePart>& gray, double scale, OcrResult& result)
    {
        QStringList tags;
        for (const QString& code : codes)
            tags.append(tess::tagForCode(code));
        // The candidates are worked out once, from the result as it stands here. The first better
        // reading wins and ends the search, so the later ones cost no time.
        for (const QString& candidate : languageCandidates(result.language, result.text, tags)) {
            std::optional<OcrResult> other = readAgain(tess::codeForTag(candidate, codes), candidate, gray, scale);
            if (other && isBetterText(other->language, other->text, result.language, result.text)) {
                take(result, std::move(*other));
                return;
            }
        }
    }
};

} // namespace

struct TessOcrEngine::Private {
    // Thread and worker have no parent; the destructor deletes both.
    QThread* thread = nullptr;
    QObject* worker = nullptr;
    QStringList languages;
    // A flag apart from the list, so that finding no packs is remembered too. Packs installed
    // later are not seen by this engine.
    bool languagesCached = false;
    std::atomic<bool> stopping{false};
    TessWorker tess; // worker thread only
};

TessOcrEngine::TessOcrEngine(QObject* parent)
    : IOcrEngine(parent)
    , d(std::make_unique<Private>())
{
    // The pointer stays valid for the worker, because the destructor waits for the thread before
    // Private goes away.
    d->tess.stopping = &d->stopping;
    d->tess.folder = tess::tessdataFolder();
    d->thread = new QThread;
    d->thread->setObjectName("kv-ocr-worker");
    d->worker = new QObject;
    // The worker object does nothing itself. It lives on the thread so that calls queued to it run
    // there, one after another.
    d->worker->moveToThread(d->thread);
    d->thread->start(QThread::InheritPriority);
}

TessOcrEngine::~TessOcrEngine()
{
    // Queued requests end with a failure at once and the running one is
    // cancelled; the Tesseract instances are deleted on their own thread.
    d->stopping = true;
    // Queued behind the jobs already posted, so the call returns only after each of them has
    // finished its promise. It needs a running thread: a blocking call to a stopped one would
    // never return.
    if (d->thread->isRunning())
        QMetaObject::invokeMethod(d->worker, [this] { d->tess.apis.clear(); }, Qt::BlockingQueuedConnection);
    d->thread->quit();
    // The thread must have ended before the worker object and the thread object are deleted.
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
    // Equality covers the text in the current translation; the fragments also catch messages
    // worded otherwise.
    return message == missingLanguagePackText() || message.contains("language pack", Qt::CaseInsensitive) ||
           message.contains("language feature", Qt::CaseInsensitive) || message.contains(QString::fromUtf8("语言包"));
}

QStringList TessOcrEngine::availableLanguages()
{
    if (!d->languagesCached) {
        QStringList codes;
        // A blocking call from the worker thread to itself would deadlock, hence the second
        // condition.
        if (d->thread->isRunning() && QThread::currentThread() != d->thread)
            QMetaObject::invokeMethod(
                d->worker,
                [this] {
                    // Assigned on the worker thread, where recognitions read it; the caller gets
                    // its own copy through the return value.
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
    // availableLanguages is not const because its first call fills the cache.
    return !const_cast<TessOcrEngine*>(this)->availableLanguages().isEmpty();
}

QFuture<Result<OcrResult>> TessOcrEngine::recognize(const QImage& image, const QString& languageTag)
{
    // A QPromise can be moved but not copied. The shared pointer lets the lambdas hold it and
    // keeps it alive until the job is done.
    auto promise = std::make_shared<Promise>();
    promise->start();
    nextRequestId();
    // For failures known before anything is posted: the future returned is already finished.
    auto finish = [promise](Result<OcrResult> r) {
        promise->addResult(std::move(r));
        promise->finish();
        return promise->future();
    };
    if (!d->thread->isRunning())
        return finish(failureResult<OcrResult>(tr("The OCR worker thread is not running.")));
    // Also has the worker's list of codes filled before the first job can read it.
    if (!isAvailable())
        return finish(failureResult<OcrResult>(missingLanguagePackText()));
    // A deep copy, so the caller may change or free its pixels while the job waits. The pixel
    // ratio is set on it explicitly, since the boxes are scaled by the picture's ratio.
    QImage copy = image.copy();
    copy.setDevicePixelRatio(image.devicePixelRatio());
    // Capturing this is sound because the destructor lets the queue run out before it frees
    // anything.
    QMetaObject::invokeMethod(d->worker, [this, promise, copy, languageTag] {
        QElapsedTimer clock;
        clock.start();
        Result<OcrResult> r;
        // An exception must not escape into the thread's event loop; caught here, it becomes a
        // failed result and the future still finishes.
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
        // Reached after success and failure alike, so whoever waits on the future gets an answer.
        promise->addResult(std::move(r));
        promise->finish();
    });
    return promise->future();
}

} // namespace kv

#include "moc_TessOcrEngine.cpp"
