#pragma once

#include <QImage>
#include <QPoint>
#include <QString>

namespace kv {

struct SnipRequest;
struct SnipResult;

// What the routes need of the snip controller. The application adapts the
// real controller; tests put fakes here.
class ISnipTarget {
public:
    virtual ~ISnipTarget() = default;
    virtual void start(const SnipRequest& request) = 0;
    virtual bool isActive() const = 0;
    virtual void pasteSelection() = 0;
    virtual void finishQuickDrag() = 0;
    // A snip to a file is recorded (history, sound) once it is written.
    virtual void recordSnip(const SnipResult& result) = 0;
};

// What the routes need of the pinned-image manager.
class IPasteTarget {
public:
    virtual ~IPasteTarget() = default;
    virtual void pasteImage(const QImage& image, const QPoint& physPos, int group) = 0;
    // Why nothing was pinned; empty when something was.
    virtual QString pasteFromClipboard() = 0;
    virtual void toggleAllVisible() = 0;
    virtual void nextGroup() = 0;
};

} // namespace kv
