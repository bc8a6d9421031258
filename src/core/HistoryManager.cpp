#include "core/HistoryManager.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/DurableFile.h"
#include "core/HistoryDetail.h"
#include "core/Ids.h"
#include "core/Log.h"
#include "core/ScreenGeometry.h"
#include "core/StoreWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPromise>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace kv {

using namespace history_detail;

namespace {

constexpr int kFlushDelayMs = 200;
// A folder that refused a write is asked again after this pause.
constexpr int kRetryDelayMs = 2000;
constexpr qint64 kCacheBudgetKiB = 200 * 1024;

} // namespace

HistoryManager::HistoryManager(const QString& rootDir, Config* config, QObject* parent)
    : QObject(parent)
    , rootDir_(rootDir)
    , config_(config)
{
    qRegisterMetaType<HistoryEntry>();
    qRegisterMetaType<EntryId>("kv::EntryId");
    pool_.setMaxThreadCount(1);
    encodePool_.setMaxThreadCount(kEncodingThreads);
    // Restoring many pinned pictures at start decodes them all at once; more
    // decoders than two on a busy machine only slowed the first picture and
    // the GUI thread down.
    readPool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 1, 2));
    preloadPool_.setMaxThreadCount(1);
    cache_.setMaxCost(kCacheBudgetKiB);
    writer_ = new StoreWriter(rootDir_, kCategory, this);
    connect(writer_, &StoreWriter::writeFailed, this, &HistoryManager::writeFailed);
    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(kFlushDelayMs);
    connect(flushTimer_, &QTimer::timeout, this, &HistoryManager::flush);
    retryTimer_ = new QTimer(this);
    retryTimer_->setSingleShot(true);
    retryTimer_->setInterval(kRetryDelayMs);
    connect(retryTimer_, &QTimer::timeout, this, &HistoryManager::retryWrites);
    if (config_) {
        connect(config_, &Config::changed, this, [this](const QString& key) {
            if (key == QLatin1String(keys::historyMaxEntries))
                markIndexDirty();
        });
    }
    makePrivateDir(rootDir_);
}

HistoryManager::~HistoryManager()
{
    // Pictures the disk refused get a last try (the next start adopts their
    // folders when the index could not list them).
    retryWrites();
    cancelPreload(); // a warm cache is of no use any more
    pool_.waitForDone();
    encodePool_.waitForDone();
    readPool_.waitForDone();
    preloadPool_.waitForDone();
}

EntryId HistoryManager::add(const QImage& image, int kind, const QJsonObject& state, const QRect& selectionPhys)
{
    HistoryEntry e;
    e.id = freshId();
    e.kind = kind;
    e.time = QDateTime::currentDateTime();
    e.imagePath = imagePathIn(entryDir(e.id));
    e.selectionPhys = selectionPhys;
    e.dpr = pictureRatio(image);
    e.state = state;
    e.alive = kind == HistoryEntry::Paste;

    entries_.insert(e.id, e);
    seq_.insert(e.id, ++nextSeq_);
    {
        QMutexLocker lock(&cacheMutex_);
        removedIds_.remove(e.id); // an id drawn again long after its removal
    }
    if (kind == HistoryEntry::Paste)
        cacheImage(e.id, image);
    waitForRoomInQueue();
    pendingImages_.insert(e.id, image);
    queueSave(e, image);

    markIndexDirty();
    emit entryAdded(e);
    return e.id;
}

void HistoryManager::remove(const EntryId& id)
{
    if (entries_.remove(id) == 0)
        return;
    seq_.remove(id);
    stateUnread_.remove(id);
    unsavedPictures_.remove(id);
    unsavedPng_.remove(id);
    pendingImages_.remove(id);
    dirtyIds_.remove(id);
    uncache(id);
    queueDelete(id);
    markIndexDirty();
    emit entryRemoved(id);
}

void HistoryManager::setAlive(const EntryId& id, bool alive)
{
    auto it = entries_.find(id);
    if (it == entries_.end() || it->alive == alive)
        return;
    it->alive = alive;
    markDirty(id);
    markIndexDirty(); // the index lists it too
}

void HistoryManager::setState(const EntryId& id, const QJsonObject& state)
{
    readUnreadState(id);
    auto it = entries_.find(id);
    if (it == entries_.end() || it->state == state)
        return;
    it->state = state;
    markDirty(id);
}

QList<HistoryEntry> HistoryManager::entries(int kind) const
{
    return ordered(kind);
}

std::optional<HistoryEntry> HistoryManager::entry(const EntryId& id)
{
    readUnreadState(id);
    const auto it = entries_.constFind(id);
    if (it == entries_.constEnd())
        return std::nullopt;
    return *it;
}

bool HistoryManager::contains(const EntryId& id) const
{
    return entries_.contains(id);
}

QString HistoryManager::entryDir(const EntryId& id) const
{
    return rootDir_ + QLatin1Char('/') + id;
}

QString HistoryManager::rootDir() const
{
    return rootDir_;
}

QFuture<QImage> HistoryManager::loadImage(const EntryId& id)
{
    const QImage cached = cachedImage(id);
    if (!cached.isNull())
        return QtFuture::makeReadyFuture(cached);
    const auto pending = pendingImages_.constFind(id);
    if (pending != pendingImages_.constEnd())
        return QtFuture::makeReadyFuture(*pending);

    const auto it = entries_.constFind(id);
    const bool known = it != entries_.constEnd();
    const QString path = known ? it->imagePath : imagePathIn(entryDir(id));
    const double dpr = known ? usableRatio(it->dpr) : 1.0;
    if (!isValidId(id) || wasRemoved(id)) {
        // Not one of ours: the path could lead anywhere, so it is not read;
        // or its folder is being deleted.
        logWarning(kCategory, QStringLiteral("cannot load %1").arg(path));
        return QtFuture::makeReadyFuture(QImage());
    }
    // Pictures are replaced whole and a pending one is served above, so a
    // read never waits for the disk thread's writes; the preload steps aside.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> future = promise->future();
    ++waitingReads_;
    readPool_.start([this, promise, id, path, dpr] {
        promise->addResult(readImage(id, path, dpr));
        lastReadMs_ = monotonicMs();
        --waitingReads_;
        promise->finish();
    });
    return future;
}

QFuture<void> HistoryManager::writesDone()
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    pool_.start([promise] { promise->finish(); });
    return future;
}

bool HistoryManager::isCached(const EntryId& id)
{
    QMutexLocker lock(&cacheMutex_);
    return cache_.contains(id);
}

QImage HistoryManager::readImage(const EntryId& id, const QString& path, double dpr)
{
    yieldToInteractiveThreads();
    // The start's preload may have decoded it.
    const QImage cached = cachedImage(id);
    if (!cached.isNull())
        return cached;
    const QImage image = readImageFile(path, dpr);
    if (image.isNull())
        logWarning(kCategory, QStringLiteral("cannot load %1").arg(path));
    else
        cacheImage(id, image);
    return image;
}

QList<HistoryEntry> HistoryManager::ordered(std::optional<int> kind) const
{
    QList<HistoryEntry> out;
    for (const HistoryEntry* e : orderedPointers(kind))
        out.append(*e);
    return out;
}

std::vector<const HistoryEntry*> HistoryManager::orderedPointers(std::optional<int> kind) const
{
    // Store order: later time first; for equal times the entry added later
    // first (an invalid time counts as oldest). Sort keys are computed once per
    // entry: comparing local date-times converts them on every comparison.
    struct Key {
        bool valid;
        qint64 msecs;
        qint64 seq;
        const HistoryEntry* entry;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(entries_.size()));
    for (const HistoryEntry& e : entries_) {
        if (!kind || e.kind == *kind)
            keys.push_back({e.time.isValid(), e.time.isValid() ? e.time.toMSecsSinceEpoch() : 0, seq_.value(e.id), &e});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return std::tie(a.valid, a.msecs, a.seq) > std::tie(b.valid, b.msecs, b.seq);
    });
    std::vector<const HistoryEntry*> out;
    out.reserve(keys.size());
    for (const Key& k : keys)
        out.push_back(k.entry);
    return out;
}

// Drawn again while the id names an entry or a folder left on disk, so a new
// entry never writes into an older one's folder.
EntryId HistoryManager::freshId() const
{
    EntryId id;
    do {
        id = randomId();
    } while (entries_.contains(id) || QFileInfo::exists(entryDir(id)));
    return id;
}

// A count that decides what is deleted: text that is not a number (a
// stray comment after the value) gives the default, logged once per key.
int HistoryManager::setting(const char* key, int def) const
{
    if (!config_)
        return def;
    const QVariant value = config_->value(key, def);
    bool ok = false;
    const double number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    if (ok && std::isfinite(number))
        return int(std::clamp(number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    if (!unreadableSettings_.contains(QLatin1String(key))) {
        unreadableSettings_.insert(QLatin1String(key));
        logWarning(kCategory, QStringLiteral("%1 = \"%2\" is not a number, using %3").arg(QLatin1String(key), value.toString()).arg(def));
    }
    return def;
}

void HistoryManager::flush()
{
    trim();
    flushTimer_->stop();
    // Pictures still to write keep their retry going.
    if (unsavedPictures_.isEmpty())
        retryTimer_->stop();
    const QSet<EntryId> dirty = std::exchange(dirtyIds_, {});
    for (const EntryId& id : dirty) {
        const auto it = entries_.constFind(id);
        // A picture still to write takes its meta.json along when it is.
        if (it != entries_.constEnd() && !unsavedPictures_.contains(id))
            writeMeta(*it);
    }
    if (indexDirty_) {
        indexDirty_ = false;
        writeIndex();
    }
}

void HistoryManager::trim()
{
    const int maxEntries = std::max(0, setting(keys::historyMaxEntries, 100));
    if (entries_.size() <= maxEntries)
        return;
    const QList<HistoryEntry> all = ordered(std::nullopt);
    for (qsizetype i = maxEntries; i < all.size(); ++i) {
        if (!all.at(i).alive)
            remove(all.at(i).id);
    }
}

void HistoryManager::markDirty(const EntryId& id)
{
    readUnreadState(id); // meta.json is written whole, from memory
    dirtyIds_.insert(id);
    startFlushTimer();
}

void HistoryManager::markIndexDirty()
{
    indexDirty_ = true;
    startFlushTimer();
}

// Started by the first change of a burst only: the writes come 200 ms after
// that change, however many follow it.
void HistoryManager::startFlushTimer()
{
    if (!flushTimer_->isActive())
        flushTimer_->start();
}

void HistoryManager::cacheImage(const EntryId& id, const QImage& image)
{
    if (image.isNull())
        return;
    const qint64 cost = std::max<qint64>(1, image.sizeInBytes() / 1024);
    if (cost > kCacheBudgetKiB)
        return;
    QMutexLocker lock(&cacheMutex_);
    if (!removedIds_.contains(id))
        cache_.insert(id, new QImage(image), cost);
}

QImage HistoryManager::cachedImage(const EntryId& id)
{
    QMutexLocker lock(&cacheMutex_);
    const QImage* image = cache_.object(id);
    return image ? *image : QImage();
}

bool HistoryManager::wasRemoved(const EntryId& id)
{
    QMutexLocker lock(&cacheMutex_);
    return removedIds_.contains(id);
}

// For removed entries only: no read finishing later caches the image again.
void HistoryManager::uncache(const EntryId& id)
{
    QMutexLocker lock(&cacheMutex_);
    removedIds_.insert(id);
    cache_.remove(id);
}

} // namespace kv

#include "moc_HistoryManager.cpp"
