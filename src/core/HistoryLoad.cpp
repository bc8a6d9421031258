#include "core/HistoryManager.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/DurableFile.h"
#include "core/HistoryDetail.h"
#include "core/Ids.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

// Loading the store at start: the index, the meta.json of entries the index
// does not describe in full, and the entry folders the index does not name.

namespace kv {

using namespace history_detail;

void HistoryManager::load()
{
    const QJsonArray items = readIndexItems();
    entries_.clear();
    seq_.clear();
    nextSeq_ = items.size();

    stateUnread_.clear();

    QList<EntryId> preload;
    qint64 kept = 0;
    bool olderIndex = false;
    for (const QJsonValue& item : items) {
        IndexedEntry indexed;
        if (!entryFromIndex(item.toObject(), indexed))
            continue;
        const HistoryEntry& e = indexed.entry;
        // Counting kept elements (not distinct ids) keeps the numbers unique
        // even when the index repeats an id.
        seq_.insert(e.id, nextSeq_ - kept);
        ++kept;
        entries_.insert(e.id, e);
        if (indexed.stateRead)
            stateUnread_.remove(e.id);
        else
            stateUnread_.insert(e.id);
        olderIndex = olderIndex || !indexed.listed;
        preload.append(e.id);
    }
    // Written again with what the list needs, so the next start reads no meta.json.
    if (olderIndex)
        markIndexDirty();
    // Listed once for both: a large history has many.
    const QStringList folders = QDir(rootDir_).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    adoptUnindexedFolders(folders);
    removeStaleTemporaries(folders);

    trim();

    // Open pinned pictures are read by their own restore right after: a
    // preload of them would decode each twice and hold that restore back.
    QList<EntryId> pinned;
    for (const HistoryEntry& e : std::as_const(entries_)) {
        if (e.kind == HistoryEntry::Paste && e.alive)
            pinned.append(e.id);
    }
    preload.removeIf([this](const EntryId& id) {
        const auto e = entries_.constFind(id);
        return e == entries_.constEnd() || (e->kind == HistoryEntry::Paste && e->alive);
    });
    queuePreload(preload, pinned, setting(keys::historyPreloadCount, 30));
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

// Entry folders the index does not name: left by a damaged index, or by a
// kill before the index (or even the entry's meta.json) was written. A folder
// whose picture reads is taken back; any other is removed.
void HistoryManager::adoptUnindexedFolders(const QStringList& dirs)
{
    QList<HistoryEntry> found;
    for (const QString& id : dirs) {
        // Folders the index named were judged (and logged) already; names
        // not of our making ("snip") are not entries.
        if (entries_.contains(id) || !isValidId(id))
            continue;
        if (const std::optional<HistoryEntry> e = adoptOrphan(id))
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

std::optional<HistoryEntry> HistoryManager::adoptOrphan(const EntryId& id)
{
    const QString dir = entryDir(id);
    HistoryEntry e;
    e.id = id;
    e.imagePath = imagePathIn(dir);
    const QJsonObject meta = readJsonFile(metaPathIn(dir)).object();
    // Pictures are written whole or not at all; only one without its record
    // is read through before it is trusted.
    const bool picture = QFileInfo(e.imagePath).isFile() && (!meta.isEmpty() || !readImageFile(e.imagePath, 1.0).isNull());
    if (!picture) {
        if (removeEntryFolder(rootDir_, dir))
            logWarning(kCategory, QStringLiteral("removed entry folder %1: no readable picture").arg(id));
        else
            logWarning(kCategory, QStringLiteral("cannot remove history directory %1").arg(dir));
        return std::nullopt;
    }
    e.time = QFileInfo(e.imagePath).lastModified();
    if (!meta.isEmpty()) {
        applyEntryMeta(e, meta);
        logWarning(kCategory, QStringLiteral("adopted entry folder %1").arg(id));
        return e;
    }
    // Without its record it comes back as a snip taken when the picture was written.
    writeJsonFile(metaPathIn(dir), QJsonDocument(entryMetaJson(e)), writer_);
    logWarning(kCategory, QStringLiteral("adopted entry folder %1, its meta.json recreated").arg(id));
    return e;
}

// Temporary files of writes a kill interrupted, in every folder the store's
// writer writes into: the history folder, the entry folders and "snip".
void HistoryManager::removeStaleTemporaries(const QStringList& dirs)
{
    QStringList folders {rootDir_};
    for (const QString& dir : dirs)
        folders.append(rootDir_ + QLatin1Char('/') + dir);
    for (const QString& folder : std::as_const(folders)) {
        const QString prefix = folder == rootDir_ ? QString() : folder.mid(rootDir_.size() + 1) + QLatin1Char('/');
        for (const QString& name : removeTemporaryFiles(folder))
            logInfo(kCategory, QStringLiteral("removed the unfinished write %1").arg(prefix + name));
    }
}

// The entry an index element names; false when the element is to be
// dropped. meta.json is read only for an element of an older index (which
// lists no more than id, kind and time) and for an open pinned picture, whose
// state its restore needs; the others' state is read when they are asked for.
bool HistoryManager::entryFromIndex(const QJsonObject& item, IndexedEntry& out) const
{
    HistoryEntry& e = out.entry;
    out.listed = applyEntryIndex(e, item);
    const EntryId id = e.id;
    if (id.isEmpty())
        return false;
    // The id becomes a folder name that trimming deletes: only the form we
    // generate is accepted, so "../x" can never name a folder.
    if (!isValidId(id)) {
        logWarning(kCategory, QStringLiteral("dropping entry \"%1\": invalid id").arg(id));
        return false;
    }
    // A link would make later meta writes and deletes land outside the folder.
    if (QFileInfo(entryDir(id)).isSymLink()) {
        logWarning(kCategory, QStringLiteral("dropping entry %1: its folder is a link").arg(id));
        return false;
    }
    e.imagePath = imagePathIn(entryDir(id));
    out.stateRead = !out.listed || e.alive;
    if (out.stateRead) {
        const QJsonObject meta = readJsonFile(metaPathIn(entryDir(id))).object();
        if (!meta.isEmpty())
            applyEntryMeta(e, meta);
    }
    if (!QFileInfo::exists(e.imagePath)) {
        logWarning(kCategory, QStringLiteral("dropping entry %1: image missing").arg(id));
        return false;
    }
    return true;
}

// The state of an entry loaded without its meta.json, read before anyone
// sees it or a change writes meta.json from memory.
void HistoryManager::readUnreadState(const EntryId& id)
{
    const auto it = entries_.find(id);
    if (it == entries_.end() || !stateUnread_.remove(id))
        return;
    it->state = readJsonFile(metaPathIn(entryDir(id))).object().value(QLatin1String("state")).toObject();
}

} // namespace kv
