#include "core/HistoryManager.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/Ids.h"
#include "core/Log.h"
#include "core/ScreenGeometry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QMutexLocker>
#include <QPromise>
#include <QSaveFile>
#include <sys/resource.h>
#include <unistd.h>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace kv {
namespace {

const char* const kCategory = "history";
constexpr int kFlushDelayMs = 200;
constexpr qint64 kCacheBudgetKiB = 200 * 1024;
// Qt refuses images over 256 MB by default; a long screenshot of a wide
// screen is larger than that and is still our own file.
constexpr int kImageAllocationLimitMiB = 1024;
constexpr int kDecoderNice = 10; // added to the program's own

QString imagePathIn(const QString& entryDir)
{
    return entryDir + QStringLiteral("/image.png");
}

QString metaPathIn(const QString& entryDir)
{
    return entryDir + QStringLiteral("/meta.json");
}

// Decoders give way to the GUI thread and the X server when cores are
// short: a restore's pictures come a little later, never a stalled screen.
void yieldToInteractiveThreads()
{
    static thread_local const bool lowered = [] {
        const id_t thread = id_t(gettid());
        const int nice = std::min(19, getpriority(PRIO_PROCESS, thread) + kDecoderNice);
        return setpriority(PRIO_PROCESS, thread, nice) == 0;
    }();
    Q_UNUSED(lowered);
}

QImage readImageFile(const QString& path, double dpr)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kImageAllocationLimitMiB);
    QImage image = reader.read();
    if (!image.isNull())
        image.setDevicePixelRatio(dpr);
    return image;
}

// Writes the PNG through a save-file so a crash never leaves half an image.
bool writePng(const QString& path, const QImage& image)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
           image.save(&file, "PNG", -1) && file.commit();
}

// Deletes an entry folder only when it is a real folder directly inside the
// history folder: a symbolic link or a path that resolves elsewhere is refused.
bool removeEntryFolder(const QString& root, const QString& dir)
{
    const QFileInfo info(dir);
    if (!info.exists() && !info.isSymLink())
        return true;
    const QString canonical = info.canonicalFilePath();
    const QString canonicalRoot = QDir(root).canonicalPath();
    const bool inside = !canonical.isEmpty() && !canonicalRoot.isEmpty() && info.isDir() && !info.isSymLink() &&
                        QFileInfo(canonical).absolutePath() == canonicalRoot;
    if (!inside) {
        logWarning(kCategory, QStringLiteral("refusing to remove %1: not a folder inside %2").arg(dir, root));
        return false;
    }
    return QDir(canonical).removeRecursively();
}

} // namespace

HistoryManager::HistoryManager(const QString& rootDir, Config* config, QObject* parent)
    : QObject(parent)
    , rootDir_(rootDir)
    , config_(config)
{
    qRegisterMetaType<HistoryEntry>();
    qRegisterMetaType<EntryId>("kv::EntryId");
    pool_.setMaxThreadCount(1);
    // Restoring many pinned pictures at start decodes them all at once; more
    // decoders than two on a busy machine only slowed the first picture and
    // the GUI thread down.
    readPool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 4, 1, 2));
    cache_.setMaxCost(kCacheBudgetKiB);
    flushTimer_ = new QTimer(this);
    flushTimer_->setSingleShot(true);
    flushTimer_->setInterval(kFlushDelayMs);
    connect(flushTimer_, &QTimer::timeout, this, &HistoryManager::flush);
    if (config_) {
        connect(config_, &Config::changed, this, [this](const QString& key) {
            if (key == QLatin1String(keys::historyMaxEntries))
                markIndexDirty();
        });
    }
    QDir().mkpath(rootDir_);
}

HistoryManager::~HistoryManager()
{
    flush();
    pool_.waitForDone(); // it hands reads to the read pool
    readPool_.waitForDone();
}

void HistoryManager::load()
{
    const QJsonArray items = readIndexItems();
    entries_.clear();
    seq_.clear();
    nextSeq_ = items.size();

    QList<EntryId> preload;
    qint64 kept = 0;
    for (const QJsonValue& item : items) {
        const std::optional<HistoryEntry> e = entryFromIndex(item.toObject());
        if (!e)
            continue;
        // Counting kept elements (not distinct ids) keeps the numbers unique
        // even when the index repeats an id.
        seq_.insert(e->id, nextSeq_ - kept);
        ++kept;
        entries_.insert(e->id, *e);
        preload.append(e->id);
    }
    adoptUnindexedFolders();

    trim();

    // Open pinned pictures are read by their own restore right after: a
    // preload of them would decode each twice and hold that restore back.
    preload.removeIf([this](const EntryId& id) {
        const auto e = entries_.constFind(id);
        return e == entries_.constEnd() || (e->kind == HistoryEntry::Paste && e->alive);
    });
    const int preloadCount = setting(keys::historyPreloadCount, 30);
    queuePreload(preload.mid(0, std::max(0, preloadCount)));
    logInfo(kCategory, QStringLiteral("loaded %1 entries from %2").arg(entries_.size()).arg(rootDir_));
}

// The index's elements. A file that exists but is not an index is kept as
// index.json.bad for inspection; the entries are then found in their folders.
QJsonArray HistoryManager::readIndexItems() const
{
    const QString path = rootDir_ + QStringLiteral("/index.json");
    QFile file(path);
    if (!file.exists())
        return {};
    const QJsonDocument doc = readJsonFile(path);
    const QJsonValue entries = doc.object().value(QLatin1String("entries"));
    if (doc.isObject() && entries.isArray())
        return entries.toArray();
    const QString bad = path + QStringLiteral(".bad");
    QFile::remove(bad);
    if (!file.rename(bad))
        logWarning(kCategory, QStringLiteral("cannot keep the damaged index as %1: %2").arg(bad, file.errorString()));
    logWarning(kCategory, QStringLiteral("damaged index %1 kept as %2; rebuilding it from the entry folders").arg(path, bad));
    return {};
}

// Entry folders the index does not name (a damaged index, or a crash before
// the index was written) come back when their meta.json is intact.
void HistoryManager::adoptUnindexedFolders()
{
    const QStringList dirs = QDir(rootDir_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    QList<HistoryEntry> found;
    for (const QString& id : dirs) {
        // Folders the index named were judged (and logged) already.
        if (entries_.contains(id) || !isValidId(id) || !QFileInfo::exists(metaPathIn(entryDir(id)))
            || !QFileInfo::exists(imagePathIn(entryDir(id))))
            continue;
        const QJsonObject meta = readJsonFile(metaPathIn(entryDir(id))).object();
        if (meta.isEmpty())
            continue;
        if (const std::optional<HistoryEntry> e = entryFromIndex(QJsonObject{{QStringLiteral("id"), id}}))
            found.append(*e);
    }
    if (found.isEmpty())
        return;
    // Oldest first, so the sequence numbers follow their times.
    std::sort(found.begin(), found.end(), [](const HistoryEntry& a, const HistoryEntry& b) { return a.time < b.time; });
    for (const HistoryEntry& e : std::as_const(found)) {
        seq_.insert(e.id, ++nextSeq_);
        entries_.insert(e.id, e);
    }
    logWarning(kCategory, QStringLiteral("recovered %1 entries missing from the index").arg(found.size()));
    markIndexDirty();
}

// The entry an index element names, completed from its meta.json; nothing
// when the element is to be dropped.
std::optional<HistoryEntry> HistoryManager::entryFromIndex(const QJsonObject& item) const
{
    const EntryId id = item.value(QLatin1String("id")).toString();
    if (id.isEmpty())
        return std::nullopt;
    // The id becomes a folder name that trimming deletes: only the form we
    // generate is accepted, so "../x" can never name a folder.
    if (!isValidId(id)) {
        logWarning(kCategory, QStringLiteral("dropping entry \"%1\": invalid id").arg(id));
        return std::nullopt;
    }
    // A link would make later meta writes and deletes land outside the folder.
    if (QFileInfo(entryDir(id)).isSymLink()) {
        logWarning(kCategory, QStringLiteral("dropping entry %1: its folder is a link").arg(id));
        return std::nullopt;
    }
    HistoryEntry e;
    e.id = id;
    e.kind = historyKindFromName(item.value(QLatin1String("kind")).toString());
    e.time = historyTimeFromJson(item.value(QLatin1String("time")).toString());
    e.imagePath = imagePathIn(entryDir(id));
    const QJsonObject meta = readJsonFile(metaPathIn(entryDir(id))).object();
    if (!meta.isEmpty())
        applyEntryMeta(e, meta);
    if (!QFileInfo::exists(e.imagePath)) {
        logWarning(kCategory, QStringLiteral("dropping entry %1: image missing").arg(id));
        return std::nullopt;
    }
    return e;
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
}

void HistoryManager::setState(const EntryId& id, const QJsonObject& state)
{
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

std::optional<HistoryEntry> HistoryManager::entry(const EntryId& id) const
{
    const auto it = entries_.constFind(id);
    if (it == entries_.constEnd())
        return std::nullopt;
    return *it;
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
    if (!isValidId(id)) {
        // Not one of ours: the path could lead anywhere, so it is not read.
        logWarning(kCategory, QStringLiteral("cannot load %1").arg(path));
        return QtFuture::makeReadyFuture(QImage());
    }
    // In order behind the disk work asked for before (a write, a deletion,
    // the start's preload), then decoded beside other reads.
    auto promise = std::make_shared<QPromise<QImage>>();
    promise->start();
    QFuture<QImage> future = promise->future();
    pool_.start([this, promise, id, path, dpr] {
        readPool_.start([this, promise, id, path, dpr] {
            promise->addResult(readImage(id, path, dpr));
            promise->finish();
        });
    });
    return future;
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
    const QSet<EntryId> dirty = std::exchange(dirtyIds_, {});
    for (const EntryId& id : dirty) {
        const auto it = entries_.constFind(id);
        if (it != entries_.constEnd())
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

void HistoryManager::writeMeta(const HistoryEntry& e)
{
    const QString path = metaPathIn(entryDir(e.id));
    const QJsonDocument doc(entryMetaJson(e));
    pool_.start([path, doc] { writeJsonFile(path, doc); });
}

void HistoryManager::writeIndex()
{
    // Only the order is taken here; the JSON is built and written on the
    // disk thread, as it grows with the history.
    struct Row {
        EntryId id;
        int kind;
        QDateTime time;
    };
    std::vector<Row> rows;
    rows.reserve(size_t(entries_.size()));
    for (const HistoryEntry* e : orderedPointers(std::nullopt))
        rows.push_back({e->id, e->kind, e->time});
    const QString path = rootDir_ + QStringLiteral("/index.json");
    pool_.start([path, rows = std::move(rows)] {
        QJsonArray items;
        for (const Row& r : rows) {
            items.append(QJsonObject{{QStringLiteral("id"), r.id},
                                     {QStringLiteral("kind"), historyKindName(r.kind)},
                                     {QStringLiteral("time"), historyTimeToJson(r.time)}});
        }
        writeJsonFile(path, QJsonDocument(QJsonObject{{QStringLiteral("entries"), items}, {QStringLiteral("version"), 1}}));
    });
}

void HistoryManager::queueSave(const HistoryEntry& e, const QImage& image)
{
    const QString dir = entryDir(e.id);
    const QString imagePath = e.imagePath;
    const QJsonDocument meta(entryMetaJson(e));
    const EntryId id = e.id;
    pool_.start([this, dir, imagePath, image, meta, id] {
        QDir().mkpath(dir);
        if (!writePng(imagePath, image))
            logError(kCategory, QStringLiteral("cannot save %1").arg(imagePath));
        writeJsonFile(metaPathIn(dir), meta);
        QMetaObject::invokeMethod(this, [this, id] { pendingImages_.remove(id); }, Qt::QueuedConnection);
    });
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

void HistoryManager::queuePreload(const QList<EntryId>& ids)
{
    if (ids.isEmpty())
        return;
    QList<std::pair<EntryId, double>> work;
    for (const EntryId& id : ids)
        work.append({id, entries_.value(id).dpr});
    pool_.start([this, work] {
        // Decoded side by side; the disk work asked for later still waits.
        QList<QFuture<void>> reads;
        for (const auto& [id, dpr] : work)
            reads.append(QtConcurrent::run(&readPool_, [this, id = id, dpr = dpr] {
                yieldToInteractiveThreads();
                cacheImage(id, readImageFile(imagePathIn(entryDir(id)), usableRatio(dpr)));
            }));
        for (QFuture<void>& read : reads)
            read.waitForFinished();
    });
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

// For removed entries only: no read finishing later caches the image again.
void HistoryManager::uncache(const EntryId& id)
{
    QMutexLocker lock(&cacheMutex_);
    removedIds_.insert(id);
    cache_.remove(id);
}

} // namespace kv
