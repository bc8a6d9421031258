#pragma once

#include "platform/ControlWalk.h"

#include <QDBusConnection>
#include <QHash>
#include <QPointF>
#include <QRectF>

class QDBusMessage;

namespace kv::win {

// The AT-SPI2 accessibility tree, asked over D-Bus. Every call has a short
// time-out so that a hung application never freezes the caller.
class AtspiTree : public IAccessibilityTree {
public:
    static constexpr int kCallTimeoutMs = 100;

    AtspiTree();
    ~AtspiTree() override;

    bool initialize() override;
    void reset() override;
    AccessibleElement elementAt(const TopLevelWindow& window, QPoint physical) override;
    QRect bounds(const AccessibleElement& e) override;
    QString name(const AccessibleElement& e) override;
    QString className(const AccessibleElement& e) override;
    int controlType(const AccessibleElement& e) override;
    QString roleName(const AccessibleElement& e) override;
    AccessibleElement parent(const AccessibleElement& e) override;

private:
    // How an application's accessible frame lies over its X window: the
    // toolkit reports extents in its own (possibly scaled) pixels.
    struct FrameMapping {
        AccessibleElement frame;
        QRect extents; // the frame's own extents
        QRect client;  // the X client area, physical
        QPointF toPhysical(QPointF p) const;
        QPointF toAccessible(QPointF p) const;
    };

    bool call(const QDBusMessage& message, QDBusMessage* reply);
    QList<AccessibleElement> children(const AccessibleElement& e);
    QRect extents(const AccessibleElement& e);
    AccessibleElement childAtPoint(const AccessibleElement& e, QPoint accessible);
    quint32 processId(const QString& service);
    FrameMapping frameOf(const TopLevelWindow& window);

    QString connectionName_;
    QDBusConnection bus_;
    QHash<QString, quint32> pids_;
    QList<AccessibleElement> applications_;
    bool applicationsRead_ = false;
    QHash<NativeWindow, FrameMapping> frames_;
    FrameMapping current_;
};

} // namespace kv::win
