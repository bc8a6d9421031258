#include "core/HistoryManager.h"

#include "core/DurableFile.h"
#include "core/HistoryDetail.h"
#include "core/ImageForm.h"
#include "core/Log.h"
#include "core/ScreenGeometry.h"
#include "core/StoreWriter.h"
#include "core/WorkerPriority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMultiHash>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <sched.h>
#include <unistd.h>

// The history store's disk work: saves, deletions and JSON writes on the
// disk thread, and the start's preload beside it.

namespace kv {

using namespace history_detail;

namespace {
constexpr int kPreloadStepAsideMs = 20;
// The restore of pinned pictures follows its reads with painting and
// opening windows: the preload waits this long after the last read.
constexpr qint64 kPreloadQuietMs = 2000;
// Pictures queued for the disk at most (each may be a whole desktop), and
// how long an add waits for room before it queues one more anyway.
constexpr int kMaxQueuedPictures = 8;
constexpr int kRoomWaitMs = 10000;
// How long a lone picture lets the GUI thread go first, and how often it
// looks whether one more was queued behind it meanwhile.
constexpr int kGiveWayMs = 500;
constexpr int kGiveWayStepMs = 20;

// The open pins' picture files. A pin made from a snip stores the very
// bytes of the snip's picture (both are kept without unused alpha), so a
// file of the same bytes is a picture a pinned window shows already.
class PinnedFiles {
public:
    explicit PinnedFiles(const QStringList& paths)
    {
        for (const QString& path : paths)
            bySize_.insert(QFileInfo(path).size(), path);
    }
    bool holds(const QString& path)
    {
        const QList<QString> sameSize = bySize_.values(QFileInfo(path).size());
        if (sameSize.isEmpty())
            return false;
        const QByteArray bytes = bytesOf(path);
        return !bytes.isEmpty() && std::any_of(sameSize.cbegin(), sameSize.cend(), [&](const QString& pin) {
                   return pinBytes(pin) == bytes;
               });
    }

private:
    static QByteArray bytesOf(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Each pin's file is read once, however many candidates share its size.
    const QByteArray& pinBytes(const QString& pin)
    {
        auto it = pinBytes_.find(pin);
        if (it == pinBytes_.end())
            it = pinBytes_.insert(pin, bytesOf(pin));
        return *it;
    }
    QMultiHash<qint64, QString> bySize_;
    QHash<QString, QByteArray> pinBytes_;
};
} // namespace

// At exit a preload is not waited for: told to stop, its read fails at the
// decoder's next call, and its thread runs at normal priority again (where
// allowed), so a loaded machine does not keep it from getting there.
void HistoryManager::cancelPreload()
{
    closing_ = true;
    preloadPool_.clear();
    QMutexLocker lock(&preloadThreadMutex_);
    if (preloadThread_ == 0)
        return;
    sched_param param {};
    if (::sched_setscheduler(preloadThread_, SCHED_OTHER, &param) != 0)
        logInfo(kCategory, QStringLiteral("the stopped preload keeps its idle priority: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

void HistoryManager::writeMeta(const HistoryEntry& e)
{
    const QString path = metaPathIn(entryDir(e.id));
    const QJsonDocument doc(entryMetaJson(e));
    const EntryId id = e.id;
    pool_.start([this, path, doc, id] {
        if (!writeJsonFile(path, doc, writer_))
            QMetaObject::invokeMethod(this, [this, id] { retryMeta(id); }, Qt::QueuedConnection);
    });
}

void HistoryManager::writeIndex()
{
    // Only the order is taken here; the JSON is built and written on the
    // disk thread, as it grows with the history.
    std::vector<HistoryEntry> rows;
    rows.reserve(size_t(entries_.size()));
    for (const HistoryEntry* e : orderedPointers(std::nullopt)) {
        if (unsavedPictures_.contains(e->id))
            continue; // not recorded before its picture is on disk
        rows.push_back(*e);
        rows.back().state = QJsonObject(); // not listed
    }
    const QString path = rootDir_ + QStringLiteral("/index.json");
    pool_.start([this, path, rows = std::move(rows)] {
        QJsonArray items;
        for (const HistoryEntry& r : rows)
            items.append(entryIndexJson(r));
        const QJsonDocument doc(QJsonObject{{QStringLiteral("entries"), items}, {QStringLiteral("version"), 1}});
        if (!writeJsonFile(path, doc, writer_))
            QMetaObject::invokeMethod(this, [this] { retryIndex(); }, Qt::QueuedConnection);
    });
}

// The write is done again from memory, which by then may hold newer state.
void HistoryManager::retryMeta(const EntryId& id)
{
    if (!entries_.contains(id))
        return;
    dirtyIds_.insert(id);
    startRetryTimer();
}

void HistoryManager::retryIndex()
{
    indexDirty_ = true;
    startRetryTimer();
}

// A full disk is not asked again at every change: the marks wait for the
// retry, or for a flush that comes first.
void HistoryManager::startRetryTimer()
{
    if (!retryTimer_->isActive() && !flushTimer_->isActive())
        retryTimer_->start();
}

// A snip whose picture could not be written is dropped. A pinned picture
// stays on screen: it is kept, and written again with the other retries
// until the folder takes it; the index lists it only from then on.
void HistoryManager::pictureNotSaved(const EntryId& id, const QByteArray& png)
{
    const auto it = entries_.constFind(id);
    if (it == entries_.constEnd() || it->kind != HistoryEntry::Paste) {
        pendingImages_.remove(id);
        dropUnsaved(id);
        return;
    }
    // Kept for the retries, which on a disk that stays full come every
    // few seconds: encoding a large picture takes a core for a while.
    if (!png.isEmpty())
        unsavedPng_.insert(id, png);
    if (!unsavedPictures_.contains(id)) {
        unsavedPictures_.insert(id);
        logWarning(kCategory, QStringLiteral("picture of entry %1 not written: it is tried again until the folder takes it").arg(id));
    }
    if (!retryTimer_->isActive())
        retryTimer_->start();
}

void HistoryManager::pictureSaved(const EntryId& id)
{
    pendingImages_.remove(id);
    unsavedPng_.remove(id);
    if (!unsavedPictures_.remove(id) || !entries_.contains(id))
        return;
    logInfo(kCategory, QStringLiteral("picture of entry %1 written after all").arg(id));
    // Listed from now on, with the state it has now.
    markDirty(id);
    markIndexDirty();
}

// The retry timer's turn: pictures still to write, then what is marked.
void HistoryManager::retryWrites()
{
    for (const EntryId& id : std::as_const(unsavedPictures_)) {
        const auto e = entries_.constFind(id);
        const auto image = pendingImages_.constFind(id);
        if (e != entries_.constEnd() && image != pendingImages_.constEnd())
            queueSave(*e, *image, unsavedPng_.value(id));
    }
    flush();
}

void HistoryManager::dropUnsaved(const EntryId& id)
{
    if (!entries_.contains(id))
        return;
    logWarning(kCategory, QStringLiteral("entry %1 not recorded: its picture could not be written").arg(id));
    remove(id);
}

void HistoryManager::queueSave(const HistoryEntry& e, const QImage& image, const QByteArray& png)
{
    const QString dir = entryDir(e.id);
    const QString imagePath = e.imagePath;
    const QJsonDocument meta(entryMetaJson(e));
    const EntryId id = e.id;
    ++queuedPictures_;
    // Encoded beside the disk thread, several at once while pictures wait:
    // under load a burst gets more than one thread's share of a core. The
    // disk thread takes them in order (and encodes one itself that no
    // encoder has started yet).
    QFuture<QByteArray> encoding = png.isEmpty() ? QtConcurrent::run(&encodePool_, [this, picture = image] {
        giveWayToGuiThread();
        // Pictures waiting behind this one, or a quit: the quickest
        // encoding (larger files), so the queue and the quit stay short.
        return encodePng(withoutUnusedAlphaView(picture), closing_ || queuedPictures_.load() > kEncodingThreads);
    })
                                                 : QtFuture::makeReadyFuture(png);
    pool_.start([this, dir, imagePath, encoding, meta, id]() mutable {
        const QByteArray encoded = encoding.result();
        encoding = QFuture<QByteArray>();
        bool written = false;
        if (encoded.isEmpty())
            logError(kCategory, QStringLiteral("cannot encode %1").arg(imagePath)); // not the disk's fault
        else
            written = writer_->makeDir(dir) && writer_->write(imagePath, encoded);
        pictureLeftQueue();
        // No record of a picture that is not on disk: the folder goes.
        if (!written) {
            removeEntryFolder(rootDir_, dir);
            QMetaObject::invokeMethod(this, [this, id, encoded] { pictureNotSaved(id, encoded); }, Qt::QueuedConnection);
            return;
        }
        if (!writeJsonFile(metaPathIn(dir), meta, writer_))
            QMetaObject::invokeMethod(this, [this, id] { retryMeta(id); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(this, [this, id] { pictureSaved(id); }, Qt::QueuedConnection);
    });
}

// Called by add only: a retry of a picture the disk refused never waits.
// The pictures written meanwhile are let go here too (their completions
// wait in the event queue, which a burst of adds does not get back to).
void HistoryManager::waitForRoomInQueue()
{
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    QDeadlineTimer deadline(kRoomWaitMs);
    while (queuedPictures_.load() >= kMaxQueuedPictures && !deadline.hasExpired()) {
        {
            QMutexLocker lock(&queueMutex_);
            if (queuedPictures_.load() >= kMaxQueuedPictures)
                pictureLeft_.wait(&queueMutex_, deadline);
        }
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
    if (queuedPictures_.load() >= kMaxQueuedPictures && !roomWaitLogged_) {
        roomWaitLogged_ = true; // a disk that hangs: said once
        logWarning(kCategory, QStringLiteral("%1 pictures still wait for the disk after %2 s; more are queued")
                                  .arg(queuedPictures_.load())
                                  .arg(kRoomWaitMs / 1000));
    }
}

void HistoryManager::pictureLeftQueue()
{
    QMutexLocker lock(&queueMutex_);
    --queuedPictures_;
    pictureLeft_.wakeAll();
}

// A snip's PNG takes a core for a while; the GUI thread, which has just
// taken the overlay away or shows a dialog, goes first: the encoding waits
// until its event loop comes round. Only a lone picture waits, and not
// long: under load a thread kept below the others got so little of a core
// that pictures reached the disk minutes late and a quit waited for them.
void HistoryManager::giveWayToGuiThread()
{
    if (closing_ || queuedPictures_.load() > 1)
        return;
    auto turn = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(this, [turn] { turn->release(); }, Qt::QueuedConnection);
    QDeadlineTimer deadline(kGiveWayMs);
    while (!turn->tryAcquire(1, kGiveWayStepMs) && !deadline.hasExpired() && !closing_ && queuedPictures_.load() <= 1) {
    }
}

void HistoryManager::queueDelete(const EntryId& id)
{
    const QString root = rootDir_;
    const QString dir = entryDir(id);
    pool_.start([this, root, dir, id] {
        if (!removeEntryFolder(root, dir))
            logWarning(kCategory, QStringLiteral("cannot remove history directory %1").arg(dir));
        // A load that finished meanwhile may have cached the image again.
        uncache(id);
    });
}

// One picture at a time on a thread of its own that runs only on an idle
// processor, and not while a restore or the browser waits for a picture or
// shortly after: the preload never holds back a restore or a write. A
// picture that an open pin shows already (the snip it was made from) is
// not read a second time.
void HistoryManager::queuePreload(const QList<EntryId>& ids, const QList<EntryId>& pinned, int count)
{
    lastReadMs_ = monotonicMs(); // the start's restore asks right after
    if (ids.isEmpty() || count <= 0)
        return;
    std::vector<PreloadItem> items;
    for (const EntryId& id : ids)
        items.push_back({id, imagePathIn(entryDir(id)), usableRatio(entries_.value(id).dpr)});
    QStringList pinnedPaths;
    for (const EntryId& id : pinned)
        pinnedPaths.append(imagePathIn(entryDir(id)));
    preloadPool_.start([this, items = std::move(items), pinnedPaths, count] {
        runOnlyWhenIdle();
        setPreloadThread(int(::gettid()));
        PinnedFiles pins(pinnedPaths);
        int taken = 0;
        for (auto item = items.cbegin(); item != items.cend() && taken < count && !closing_; ++item) {
            waitUntilQuiet();
            if (closing_ || pins.holds(item->path))
                continue;
            ++taken;
            if (cachedImage(item->id).isNull()) {
                const QImage image = readImageFile(item->path, item->dpr, &closing_);
                if (!closing_)
                    cacheImage(item->id, image);
            }
        }
        setPreloadThread(0);
    });
}

void HistoryManager::setPreloadThread(int tid)
{
    QMutexLocker lock(&preloadThreadMutex_);
    preloadThread_ = tid;
}

// While anyone waits for a picture, and for a while after the last read.
void HistoryManager::waitUntilQuiet() const
{
    while (!closing_ && (waitingReads_.load() > 0 || monotonicMs() - lastReadMs_.load() < kPreloadQuietMs))
        QThread::msleep(kPreloadStepAsideMs);
}

} // namespace kv
