// The history folder as a start finds it: the input is its index.json and
// also the meta.json of one entry folder holding a picture. The store is
// loaded, every entry asked for whole (which reads its state) and a pinned
// image's state read as its window would: no crash, no entry named outside
// the folder.
#include "FuzzSupport.h"

#include "core/Config.h"
#include "core/HistoryEntry.h"
#include "core/HistoryManager.h"
#include "core/Ids.h"
#include "paste/PasterState.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

#include <memory>

namespace {

// An id of the form the store makes, which a seed's index names too.
const QString kEntryId = QStringLiteral("ABCDEF");

struct Folder {
    QTemporaryDir dir;
    std::unique_ptr<kv::Config> config;
    QByteArray picture;

    Folder()
    {
        config = std::make_unique<kv::Config>(dir.filePath(QStringLiteral("korvane.ini")));
        QImage image(4, 3, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QBuffer buffer(&picture);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
};

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void readEveryEntry(kv::HistoryManager& history)
{
    for (const int kind : {int(kv::HistoryEntry::Snip), int(kv::HistoryEntry::Paste)}) {
        for (const kv::HistoryEntry& listed : history.entries(kind)) {
            if (!kv::isValidId(listed.id))
                kv::fuzz::broken("an entry whose id names no folder of the store");
            if (const std::optional<kv::HistoryEntry> e = history.entry(listed.id))
                kv::PasterState::fromJson(e->state);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder folder;
    const QByteArray bytes = kv::fuzz::inputBytes(data, size);
    const QString root = folder.dir.filePath(QStringLiteral("history"));
    QDir(root).removeRecursively();
    const QString entry = root + QLatin1Char('/') + kEntryId;
    if (!QDir().mkpath(entry) || !writeFile(root + QStringLiteral("/index.json"), bytes)
        || !writeFile(entry + QStringLiteral("/meta.json"), bytes)
        || !writeFile(entry + QStringLiteral("/image.png"), folder.picture))
        kv::fuzz::broken("the fuzzer's own history folder cannot be written");
    {
        kv::HistoryManager history(root, folder.config.get());
        history.load();
        readEveryEntry(history);
    }
    // The readers alone, on the top object and each element of "entries".
    const QJsonObject top = QJsonDocument::fromJson(bytes).object();
    kv::HistoryEntry e;
    kv::applyEntryMeta(e, top);
    kv::PasterState::fromJson(top.value(QLatin1String("state")).toObject());
    for (const QJsonValue& item : top.value(QLatin1String("entries")).toArray()) {
        kv::applyEntryIndex(e, item.toObject());
        kv::applyEntryMeta(e, item.toObject());
    }
    return 0;
}
