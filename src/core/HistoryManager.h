#pragma once

#include "core/HistoryEntry.h"

#include <QCache>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <optional>
#include <vector>

class QTimer;

namespace kv {

class Config;

// The history store: owns the entries in memory and the history folder on
// disk ("index.json", and per entry id/"image.png" and id/"meta.json").
// Every public call runs on the GUI thread; all disk work runs in order on a
// private pool of one thread, where each image read starts in its turn (after
// the writes, deletions and preload asked for before it) and is decoded on a
// small pool of its own, beside other reads. Index and meta writes are
// coalesced by a 200 ms timer started by the first change of a burst; full
// images are kept in a 200 MiB least-recently-used cache.
class HistoryManager : public QObject {
    Q_OBJECT
public:
    HistoryManager(const QString& rootDir, Config* config, QObject* parent = nullptr);
    // Writes every pending change, then waits for all queued disk work.
    ~HistoryManager() override;

    // Reads the store from disk; call once, right after construction.
    void load();

    EntryId add(const QImage& image, int kind, const QJsonObject& state, const QRect& selectionPhys);
    void remove(const EntryId& id);
    void setAlive(const EntryId& id, bool alive);
    void setState(const EntryId& id, const QJsonObject& state);

    // Copies of the entries of one kind, newest first.
    QList<HistoryEntry> entries(int kind) const;
    std::optional<HistoryEntry> entry(const EntryId& id) const;
    QString entryDir(const EntryId& id) const;
    QString rootDir() const;

    // The full image; may be finished already (cache or pending image),
    // otherwise it finishes on the disk thread. A null image on failure.
    QFuture<QImage> loadImage(const EntryId& id);

Q_SIGNALS:
    void entryAdded(const kv::HistoryEntry& entry);
    void entryRemoved(const kv::EntryId& id);

private:
    QJsonArray readIndexItems() const;
    void adoptUnindexedFolders();
    std::optional<HistoryEntry> entryFromIndex(const QJsonObject& item) const;
    QList<HistoryEntry> ordered(std::optional<int> kind) const;
    std::vector<const HistoryEntry*> orderedPointers(std::optional<int> kind) const;
    EntryId freshId() const;
    int setting(const char* key, int def) const;

    void flush();
    void trim();
    void markDirty(const EntryId& id);
    void markIndexDirty();
    void startFlushTimer();
    void writeMeta(const HistoryEntry& e);
    void writeIndex();

    void queueSave(const HistoryEntry& e, const QImage& image);
    void queueDelete(const EntryId& id);
    void queuePreload(const QList<EntryId>& ids);
    void cacheImage(const EntryId& id, const QImage& image);
    // Reads an image file unless the cache holds it by now.
    QImage readImage(const EntryId& id, const QString& path, double dpr);
    QImage cachedImage(const EntryId& id);
    void uncache(const EntryId& id);

    const QString rootDir_;
    Config* config_;
    QMap<EntryId, HistoryEntry> entries_;
    QHash<EntryId, qint64> seq_;
    qint64 nextSeq_ = 0;
    QThreadPool pool_;
    QThreadPool readPool_;
    QTimer* flushTimer_ = nullptr;
    QSet<EntryId> dirtyIds_;
    bool indexDirty_ = false;
    QMutex cacheMutex_;
    QCache<EntryId, QImage> cache_;
    QHash<EntryId, QImage> pendingImages_;
    QSet<EntryId> removedIds_; // under cacheMutex_: a late read never caches them
    mutable QSet<QString> unreadableSettings_; // logged once each
};

} // namespace kv
