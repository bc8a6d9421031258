#include "snip/SelectionHistory.h"

#include "core/Log.h"
#include "core/ScreenGeometry.h"
#include "core/StoreWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

constexpr const char* kSelectionCategory = "snipper";

// The X protocol's range: positions are 16-bit signed, sizes 16-bit
// unsigned. Anything outside cannot be a selection.
constexpr qint64 kMinPos = kMinDesktopPos;
constexpr qint64 kMaxPos = kMaxDesktopPos;
constexpr qint64 kMaxSize = 65535;

// An integral number, else 0 (a fraction, a string). A huge value is cut
// down before the conversion so that it clamps instead of wrapping.
qint64 wholeOrZero(const QJsonValue& v)
{
    const double d = v.toDouble(0.0);
    if (!v.isDouble() || d != std::trunc(d))
        return 0;
    return qint64(std::clamp(d, -1.0e9, 1.0e9));
}

// [x, y, w, h] with sane coordinates; a null rectangle for anything else.
QRect rectFromEntry(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    if (!v.isArray() || a.size() != 4)
        return QRect();
    const auto pos = [&](int i) { return int(std::clamp(wholeOrZero(a.at(i)), kMinPos, kMaxPos)); };
    const auto size = [&](int i) { return int(std::clamp(wholeOrZero(a.at(i)), qint64(0), kMaxSize)); };
    return QRect(pos(0), pos(1), size(2), size(3));
}

} // namespace

SelectionHistory::SelectionHistory(const QString& rootDir, int capacity, StoreWriter* writer)
    : path_(rootDir + QStringLiteral("/snip/last.json"))
    , capacity_(std::max(capacity, 1))
    , writer_(writer)
{
}

void SelectionHistory::load()
{
    rects_.clear();
    cursor_ = -1;
    QFile file(path_);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        logWarning(kSelectionCategory, QStringLiteral("cannot read %1").arg(path_));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        const QString why = error.error != QJsonParseError::NoError ? error.errorString()
                                                                    : QStringLiteral("not an object");
        logWarning(kSelectionCategory, QStringLiteral("invalid %1: %2").arg(path_, why));
        return;
    }
    const QJsonArray selections = doc.object().value(QLatin1String("selections")).toArray();
    for (const QJsonValue& v : selections) {
        const QRect r = rectFromEntry(v);
        // A hand-edited file may repeat a rectangle (or two entries clamp
        // to one); a repeat would make one recall press seem to do nothing.
        if (!r.isEmpty() && !rects_.contains(r) && rects_.size() < capacity_)
            rects_.append(r);
    }
}

void SelectionHistory::save()
{
    QJsonArray selections;
    for (const QRect& r : std::as_const(rects_))
        selections.append(QJsonArray{r.x(), r.y(), r.width(), r.height()});
    const QByteArray bytes =
        QJsonDocument(QJsonObject{{QStringLiteral("selections"), selections}}).toJson(QJsonDocument::Compact);
    writeStoredFile(writer_, path_, bytes, kSelectionCategory);
}

void SelectionHistory::add(const QRect& r)
{
    if (r.isEmpty())
        return;
    rects_.removeAll(r);
    rects_.prepend(r);
    while (rects_.size() > capacity_)
        rects_.removeLast();
    cursor_ = -1;
}

QRect SelectionHistory::older()
{
    if (cursor_ + 1 >= rects_.size())
        return QRect();
    return rects_.at(++cursor_);
}

QRect SelectionHistory::newer()
{
    if (cursor_ <= 0) {
        cursor_ = -1;
        return QRect();
    }
    return rects_.at(--cursor_);
}

} // namespace kv
