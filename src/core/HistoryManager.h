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
#include <QWaitCondition>

#include <atomic>
#include <optional>
#include <vector>

class QTimer;

namespace kv {

class Config;
class StoreWriter;

// The history store: owns the entries in memory and the history folder on
// disk ("index.json", and per entry id/"image.png" and id/"meta.json").
// Every public call runs on the GUI thread; all disk work runs in order on a
// private pool of one thread, at the program's priority, with at most eight
// pictures queued (an add waits for room) and encoded on a pool of up to
// four beside it; image reads are decoded on a small pool of
// their own and never wait for writes, and the start's preload runs on a
// third, idle-priority thread that steps aside while anyone waits for a
// picture. Index and meta writes are coalesced by a 200 ms timer started by
// the first change of a burst; a write that fails is tried again later. Full
// images are kept in a 200 MiB least-recently-used cache. Every file goes
// through the store's writer, which announces when the folder stops taking
// them.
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

    // Copies of the entries of one kind, newest first: what the list needs.
    // The state is filled in for alive entries only; the others' is read
    // from meta.json when the entry is asked for alone or changed.
    QList<HistoryEntry> entries(int kind) const;
    // The whole entry (its state read from meta.json when not yet done).
    std::optional<HistoryEntry> entry(const EntryId& id);
    bool contains(const EntryId& id) const;
    QString entryDir(const EntryId& id) const;
    QString rootDir() const;
    // Writes the files kept in the history folder (thumbnails and recent
    // selections too); any thread.
    StoreWriter* writer() const { return writer_; }

    // The full image; may be finished already (cache or pending image),
    // otherwise it finishes on the disk thread. A null image on failure.
    QFuture<QImage> loadImage(const EntryId& id);
    // Finishes once the disk work asked for so far (saves, deletions, the
    // writes of the last flush) has run; pending changes are not flushed.
    QFuture<void> writesDone();
    // Whether the full image is in memory; starts no read.
    bool isCached(const EntryId& id);

Q_SIGNALS:
    void entryAdded(const kv::HistoryEntry& entry);
    void entryRemoved(const kv::EntryId& id);
    // The history folder stopped taking files (once per spell of failures).
    void writeFailed(const QString& folder, const QString& reason);

private:
    QJsonArray readIndexItems() const;
    // dirs: the folders in the history folder, links left out.
    void adoptUnindexedFolders(const QStringList& dirs);
    std::optional<HistoryEntry> adoptOrphan(const EntryId& id);
    void removeStaleTemporaries(const QStringList& dirs);
    struct IndexedEntry {
        HistoryEntry entry;
        bool listed = false;    // the element carried what the list needs
        bool stateRead = false; // meta.json was read
    };
    bool entryFromIndex(const QJsonObject& item, IndexedEntry& out) const;
    void readUnreadState(const EntryId& id);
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
    // A failed write is marked again and tried after a pause.
    void retryMeta(const EntryId& id);
    void retryIndex();
    void startRetryTimer();
    // An entry whose picture could not be written is not kept, unless it
    // is a pinned picture: that one is written again until the folder takes it.
    // png is its encoding when it got that far: a retry only writes it.
    void pictureNotSaved(const EntryId& id, const QByteArray& png);
    void pictureSaved(const EntryId& id);
    void retryWrites();
    void dropUnsaved(const EntryId& id);

    void queueSave(const HistoryEntry& e, const QImage& image, const QByteArray& png = QByteArray());
    // The pictures queued and not yet written are bounded: add waits for
    // room (a burst of snips goes at the disk's pace, not the memory's).
    void waitForRoomInQueue();
    void pictureLeftQueue();
    // On the disk thread, before a lone fresh picture's encoding.
    void giveWayToGuiThread();
    void queueDelete(const EntryId& id);
    // Up to count of ids, newest first, leaving out the pictures of pinned.
    void queuePreload(const QList<EntryId>& ids, const QList<EntryId>& pinned, int count);
    void setPreloadThread(int tid);
    void waitUntilQuiet() const;
    struct PreloadItem {
        EntryId id;
        QString path;
        double dpr;
    };
    void cancelPreload();
    void cacheImage(const EntryId& id, const QImage& image);
    // Reads an image file unless the cache holds it by now.
    QImage readImage(const EntryId& id, const QString& path, double dpr);
    QImage cachedImage(const EntryId& id);
    void uncache(const EntryId& id);
    bool wasRemoved(const EntryId& id);

    const QString rootDir_;
    Config* config_;
    QMap<EntryId, HistoryEntry> entries_;
    QSet<EntryId> stateUnread_; // loaded without meta.json: state not read yet
    QHash<EntryId, qint64> seq_;
    qint64 nextSeq_ = 0;
    QThreadPool pool_;
    // A burst's pictures are encoded this many at once (a busy machine
    // gives each thread its share of a core).
    static constexpr int kEncodingThreads = 4;
    QThreadPool encodePool_; // the pictures' PNG
    QThreadPool readPool_;
    QThreadPool preloadPool_;
    std::atomic<int> waitingReads_ {0}; // the preload steps aside while > 0
    std::atomic<qint64> lastReadMs_ {0}; // and for a while after the last read
    std::atomic<bool> closing_ {false};  // a preload still waiting gives up, one reading stops
    QMutex queueMutex_;
    QWaitCondition pictureLeft_;
    std::atomic<int> queuedPictures_ {0}; // saves queued and not finished
    bool roomWaitLogged_ = false;
    QMutex preloadThreadMutex_;
    int preloadThread_ = 0; // the kernel's id of the thread running a preload, 0 when none
    StoreWriter* writer_ = nullptr;
    QTimer* flushTimer_ = nullptr;
    QTimer* retryTimer_ = nullptr;
    QSet<EntryId> dirtyIds_;
    bool indexDirty_ = false;
    QMutex cacheMutex_;
    QCache<EntryId, QImage> cache_;
    QHash<EntryId, QImage> pendingImages_;
    QSet<EntryId> unsavedPictures_; // pinned pictures the disk refused; kept in pendingImages_
    QHash<EntryId, QByteArray> unsavedPng_; // and their PNG, encoded once
    QSet<EntryId> removedIds_; // under cacheMutex_: a late read never caches them
    mutable QSet<QString> unreadableSettings_; // logged once each
};

} // namespace kv
