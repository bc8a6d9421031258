#pragma once

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QRect>
#include <QString>

namespace kv {

// An entry's identifier (see randomId); also the name of its folder.
using EntryId = QString;

// One stored snip or pinned image.
struct HistoryEntry {
    enum Kind : int { Snip = 0, Paste = 1 };

    EntryId id;
    int kind = Snip;
    QDateTime time;       // creation time, local time in memory
    QString imagePath;    // history folder + "/" + id + "/image.png"; never stored in JSON
    QRect selectionPhys;  // physical desktop pixels; null when unknown
    QJsonObject state;    // the pinned window's state; empty for snips
    bool alive = false;   // a pinned window shows this entry now
    double dpr = 1.0;     // device pixel ratio of the image
};

// "snip" / "paste". Reading maps exactly "paste" to Paste, anything else to Snip.
QString historyKindName(int kind);
int historyKindFromName(const QString& name);

// UTC, ISO 8601 with milliseconds ("2026-03-14T08:26:53.589Z"). Reading takes
// a text without zone as UTC and gives local time; garbage gives an invalid time.
QString historyTimeToJson(const QDateTime& time);
QDateTime historyTimeFromJson(const QString& text);

// [x, y, width, height]. Anything but an array of exactly four gives a null rect;
// // an element that is not a whole number within int range reads as 0, and each
// is bounded to +-2^30 so that the rectangle's edges stay within int range.
QJsonValue rectToJson(const QRect& rect);
QRect rectFromJson(const QJsonValue& value);

// The meta.json object of e.
QJsonObject entryMetaJson(const HistoryEntry& e);

// Takes from a meta.json object the fields it overrides in e (kind, a valid
// time, alive, selectionPhys, dpr, state). The meta's "id" is not trusted.
void applyEntryMeta(HistoryEntry& e, const QJsonObject& meta);

// One element of index.json: what the list needs of e, everything of its
// meta.json but the state.
QJsonObject entryIndexJson(const HistoryEntry& e);

// Fills e from an index.json element: id, kind and time, and when the element
// carries them (indexes written since they do), alive, selectionPhys and dpr.
// Returns whether it carried them; an older element leaves them to meta.json.
bool applyEntryIndex(HistoryEntry& e, const QJsonObject& item);

// The parsed file; an empty document when it cannot be opened (silently) or
// does not parse (warning "bad json %1: %2").
QJsonDocument readJsonFile(const QString& path);

class StoreWriter;

// Writes compact JSON through replaceFile, creating the folder first. A
// failed write returns false and leaves the old file as it was; it is
// logged by writer (once per spell of failures), or each time without one.
bool writeJsonFile(const QString& path, const QJsonDocument& doc, StoreWriter* writer = nullptr);

} // namespace kv

Q_DECLARE_METATYPE(kv::HistoryEntry)
