#pragma once

// Builds history folders on disk the way an earlier run (or a migrated copy)
// would have left them.

#include "core/Config.h"
#include "core/HistoryEntry.h"
#include "core/HistoryManager.h"
#include "SyntheticImages.h"
#include "TestSupport.h"

#include <QDir>
#include <QFuture>
#include <QTest>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace kv::test {

inline QImage tinyImage(QColor color = Qt::red)
{
    return solidPicture({2, 2}, color, QImage::Format_ARGB32);
}

// One element of index.json.
inline QJsonObject indexItem(const QString& id, const QString& kind = QStringLiteral("snip"),
                             const QString& time = QStringLiteral("2026-03-14T08:00:00.000Z"))
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("kind"), kind}, {QStringLiteral("time"), time}};
}

inline void writeIndex(const QString& root, const QList<QJsonObject>& items)
{
    QJsonArray entries;
    for (const QJsonObject& o : items)
        entries.append(o);
    const QJsonObject index{{QStringLiteral("entries"), entries}, {QStringLiteral("version"), 1}};
    writeFile(root + QStringLiteral("/index.json"), QJsonDocument(index).toJson(QJsonDocument::Compact));
}

// An entry folder with a 2x2 image.png and, when given, meta.json.
inline void writeEntryFolder(const QString& dir, const QByteArray& metaText = QByteArray(), QColor color = Qt::red)
{
    QDir().mkpath(dir);
    tinyImage(color).save(dir + QStringLiteral("/image.png"), "PNG");
    if (!metaText.isNull())
        writeFile(dir + QStringLiteral("/meta.json"), metaText);
}

// Waits with the event loop running. QFuture::waitForFinished would instead
// steal a queued task and run it here, out of the disk thread's order.
// Decoding takes what the machine gives it: the limit only ends a test that
// would otherwise hang, and is far beyond any loaded machine's decode.
template <typename T>
bool waitUntilFinished(const QFuture<T>& future)
{
    constexpr int kHangLimitMs = 180000;
    return QTest::qWaitFor([&] { return future.isFinished(); }, kHangLimitMs);
}

// The ids a store lists: snips, then pasted images, each newest first.
inline QStringList listedIds(const HistoryManager& store)
{
    QStringList out;
    for (int kind : {HistoryEntry::Snip, HistoryEntry::Paste})
        for (const HistoryEntry& e : store.entries(kind))
            out.append(e.id);
    return out;
}

inline QStringList indexIds(const QString& root)
{
    QStringList ids;
    const QJsonArray entries = QJsonDocument::fromJson(readFile(root + QStringLiteral("/index.json"))).object().value(QStringLiteral("entries")).toArray();
    for (const QJsonValue& v : entries)
        ids.append(v.toObject().value(QStringLiteral("id")).toString());
    return ids;
}

// A test class over a fresh history folder and configuration per test
// function: its init and cleanup call makeFolder and dropFolder.
class HistoryFolderTest : public QObject {
protected:
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<Config> config_;
    QString root_;

    void makeFolder()
    {
        tmp_ = std::make_unique<QTemporaryDir>();
        root_ = tmp_->path() + QStringLiteral("/history");
        config_ = std::make_unique<Config>(tmp_->path() + QStringLiteral("/config.ini"));
    }
    void dropFolder()
    {
        config_.reset();
        tmp_.reset();
    }
    std::unique_ptr<HistoryManager> loadStore()
    {
        auto store = std::make_unique<HistoryManager>(root_, config_.get());
        store->load();
        return store;
    }
};

} // namespace kv::test
