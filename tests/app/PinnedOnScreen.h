#pragma once

// Pinned images of the running program as the X server shows them, and
// their stored state, for the end-to-end tests.
#include "ExternalTool.h"
#include "TestSupport.h"

#include <QColor>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QTest>

#include <algorithm>

namespace kv::test {

inline constexpr int kStartLimitMs = 60000; // a loaded machine starts slowly; this only ends a hang

// A pinned image on the screen, found by its title ("Korvane <entry id>").
struct Pinned {
    QString id;
    QString window;
    QRect geometry;
};

inline QList<Pinned> pinnedOnScreen()
{
    QList<Pinned> found;
    for (const QString& window : xdoSearchVisible(QStringLiteral("^Korvane [A-Za-z0-9]+$"))) {
        Pinned p;
        p.window = window;
        p.id = toolOutput(QStringLiteral("xdotool"), {"getwindowname", window}).section(QLatin1Char(' '), 1);
        p.geometry = xdoWindowGeometry(window);
        found.append(p);
    }
    return found;
}

inline const Pinned* withSize(const QList<Pinned>& pinned, QSize size)
{
    for (const Pinned& p : pinned)
        if (p.geometry.size() == size)
            return &p;
    return nullptr;
}

// The pinned images once exactly these are on the screen at these places
// (a window is mapped a moment before it reaches its place).
inline QList<Pinned> waitForPlaces(const QList<QRect>& places)
{
    QList<Pinned> pinned;
    const auto arrived = [&] {
        pinned = pinnedOnScreen();
        return pinned.size() == places.size() && std::all_of(places.begin(), places.end(), [&](const QRect& r) {
                   const Pinned* p = withSize(pinned, r.size());
                   return p && p->geometry == r;
               });
    };
    if (!QTest::qWaitFor(arrived, kStartLimitMs))
        for (const Pinned& p : pinned)
            qWarning("pinned %s at %d,%d %dx%d", qPrintable(p.id), p.geometry.x(), p.geometry.y(), p.geometry.width(),
                     p.geometry.height());
    return pinned;
}

inline QJsonObject storedState(const QString& data, const QString& id)
{
    const QByteArray meta = kv::test::readFile(data + QStringLiteral("/history/") + id + QStringLiteral("/meta.json"));
    return QJsonDocument::fromJson(meta).object().value(QStringLiteral("state")).toObject();
}

inline int pixelsOtherThan(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) != colour.rgb();
    return n;
}

} // namespace kv::test
