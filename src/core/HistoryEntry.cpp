/*
 * Converts a history entry to the JSON of its meta.json and of its index.json element, and back,
 * and reads and writes such files. At load an entry first passes through applyEntryIndex; where
 * that returns false, applyEntryMeta fills in the rest from meta.json. Reading does not fail on a
 * bad field: it falls back to a default or, for the time in meta.json, to what the entry held. The
 * functions keep no state between calls.
 */
#include "core/HistoryEntry.h"

#include "core/Log.h"
#include "core/StoreWriter.h"
#include "core/ScreenGeometry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

const char* const kEntryCategory = "history";

int wholeIntOrZero(const QJsonValue& v)
{
    if (!v.isDouble())
        return 0;
    // The range is checked before the cast, since converting a double outside int range is
    // undefined. 2.5 fails the whole test and 3e9 the range test, so both give 0.
    const double d = v.toDouble();
    const bool whole = std::floor(d) == d;
    const bool inRange = d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max());
    return whole && inRange ? int(d) : 0;
}

// Positions and sizes of a stored rectangle are bounded to 2^30 either
// way, far beyond any desktop: the far edge QRect computes (x + w - 1)
// then always fits in an int.
int boundedCoordinate(int v)
{
    constexpr int kLimit = 1 << 30;
    return std::clamp(v, -kLimit, kLimit - 1);
}

// The fields index.json and meta.json share beyond id, kind and time.
void applyListFields(HistoryEntry& e, const QJsonObject& o)
{
    e.alive = o.value(QLatin1String("alive")).toBool(false);
    e.selectionPhys = rectFromJson(o.value(QLatin1String("selectionPhys")));
    // The ratio divides sizes: missing, zero, negative or infinite counts as 1.
    const double dpr = o.value(QLatin1String("dpr")).toDouble(1.0);
    e.dpr = std::isfinite(dpr) ? usableRatio(dpr) : 1.0;
}

} // namespace

// An int other than Paste is written as "snip", so it reads back as Snip.
QString historyKindName(int kind)
{
    return kind == HistoryEntry::Paste ? QStringLiteral("paste") : QStringLiteral("snip");
}

int historyKindFromName(const QString& name)
{
    return name == QLatin1String("paste") ? HistoryEntry::Paste : HistoryEntry::Snip;
}

QString historyTimeToJson(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime historyTimeFromJson(const QString& text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid() || t.timeSpec() == Qt::LocalTime) {
        // No zone in the text: the fields are UTC. Parsed again with a zone,
        // as a text that falls into a local DST gap does not parse as local.
        const QDateTime utc = QDateTime::fromString(text + QLatin1Char('Z'), Qt::ISODate);
        // "2026-03-14T08:26:53" is taken as 08:26:53 UTC, which is 09:26:53 local time at UTC+1.
        // The fallback below keeps the date and clock fields and changes only their zone, without
        // converting.
        if (utc.isValid())
            t = utc;
        else if (t.isValid())
            t = QDateTime(t.date(), t.time(), Qt::UTC);
    }
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

// A null rectangle is written as [0,0,0,0], which reads back as a null one.
QJsonValue rectToJson(const QRect& rect)
{
    return QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()};
}

QRect rectFromJson(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    if (!value.isArray() || a.size() != 4)
        return QRect();
    // A bad element does not void the others: [10, 20.5, 300, "4"] gives x 10, y 0, width 300,
    // height 0.
    const auto read = [&a](int i) { return boundedCoordinate(wholeIntOrZero(a.at(i))); };
    return QRect(read(0), read(1), read(2), read(3));
}

// A key added here also lands in index.json unless entryIndexJson removes it.
QJsonObject entryMetaJson(const HistoryEntry& e)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), e.id);
    o.insert(QStringLiteral("kind"), historyKindName(e.kind));
    o.insert(QStringLiteral("time"), historyTimeToJson(e.time));
    o.insert(QStringLiteral("alive"), e.alive);
    o.insert(QStringLiteral("selectionPhys"), rectToJson(e.selectionPhys));
    o.insert(QStringLiteral("dpr"), e.dpr);
    o.insert(QStringLiteral("state"), e.state);
    return o;
}

// Except for the time, a field missing from meta resets e's value to the default, so callers skip
// an empty object.
void applyEntryMeta(HistoryEntry& e, const QJsonObject& meta)
{
    e.kind = historyKindFromName(meta.value(QLatin1String("kind")).toString());
    // An unreadable time keeps the one e has, such as the picture's file time set by adoptOrphan.
    const QDateTime time = historyTimeFromJson(meta.value(QLatin1String("time")).toString());
    if (time.isValid())
        e.time = time;
    applyListFields(e, meta);
    e.state = meta.value(QLatin1String("state")).toObject();
}

QJsonObject entryIndexJson(const HistoryEntry& e)
{
    QJsonObject o = entryMetaJson(e);
    o.remove(QLatin1String("state"));
    return o;
}

bool applyEntryIndex(HistoryEntry& e, const QJsonObject& item)
{
    e.id = item.value(QLatin1String("id")).toString();
    e.kind = historyKindFromName(item.value(QLatin1String("kind")).toString());
    e.time = historyTimeFromJson(item.value(QLatin1String("time")).toString());
    // Only the presence of the keys counts. With one missing, none of the three is taken and
    // entryFromIndex reads meta.json instead.
    const bool listed = item.contains(QLatin1String("alive")) && item.contains(QLatin1String("dpr")) &&
                        item.contains(QLatin1String("selectionPhys"));
    if (listed)
        applyListFields(e, item);
    return listed;
}

QJsonDocument readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonDocument();
    QJsonParseError error {};
    QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        // Both texts go into one arg call, so a "%2" inside the path is not replaced by the error.
        logWarning(kEntryCategory, QStringLiteral("bad json %1: %2").arg(path, error.errorString()));
        return QJsonDocument();
    }
    return doc;
}

bool writeJsonFile(const QString& path, const QJsonDocument& doc, StoreWriter* writer)
{
    return writeStoredFile(writer, path, doc.toJson(QJsonDocument::Compact), kEntryCategory);
}

} // namespace kv
