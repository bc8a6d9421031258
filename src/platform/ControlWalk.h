#pragma once

#include "platform/PlatformInterfaces.h"

#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <optional>

// Finding the control under a point inside a top-level window, through an
// accessibility tree (AT-SPI on X11). The rules live here, apart from the
// D-Bus traffic, so that they can be checked against a tree built in memory.
namespace kv::win {

// A top-level window of the snapshot with what the accessibility side needs.
struct TopLevelWindow {
    WindowInfo info;     // rect: the visible frame, physical pixels
    QRect client;        // the client area, physical pixels
    quint32 pid = 0;     // _NET_WM_PID, 0 when unknown
};

// One accessible object: its bus name and object path. Null when the path is empty.
struct AccessibleElement {
    QString service;
    QString path;
    bool isNull() const { return path.isEmpty(); }
};

class IAccessibilityTree {
public:
    virtual ~IAccessibilityTree() = default;
    // The one-time set-up; logs its outcome and reports whether the tree
    // can be asked.
    virtual bool initialize() = 0;
    // Forgets what was learnt about applications and windows (every snapshot).
    virtual void reset() = 0;
    // The deepest element under the physical point inside the window; the
    // element queries below then map extents through this window.
    virtual AccessibleElement elementAt(const TopLevelWindow& window, QPoint physical) = 0;
    virtual QRect bounds(const AccessibleElement& e) = 0; // physical; null on failure
    virtual QString name(const AccessibleElement& e) = 0;
    virtual QString className(const AccessibleElement& e) = 0; // empty when the toolkit has none
    virtual int controlType(const AccessibleElement& e) = 0;   // a control-type id, -1 when unmapped
    virtual QString roleName(const AccessibleElement& e) = 0;
    virtual AccessibleElement parent(const AccessibleElement& e) = 0;
};

// "Button" for 50000 ... "Separator" for 50038, else "UIA<id>".
QString controlTypeName(int id);
// The control-type id of an AT-SPI role, -1 for roles without one.
int controlTypeForRole(quint32 role);

// Elements whose look-up takes longer than this mark their window slow.
constexpr int kSlowLookupMs = 15;
// The element under the point and at most 23 ancestors are examined.
constexpr int kMaxWalk = 24;

// The control under the point: the element there or its nearest ancestor
// that is at least 16x16, smaller than the window in one direction and
// contains the point, clipped to the window. A window whose look-up was
// slow joins slowWindows and is not asked again until they are cleared.
std::optional<WindowInfo> findControl(IAccessibilityTree& tree, const TopLevelWindow& window, QPoint physical,
                                      QSet<NativeWindow>& slowWindows);

} // namespace kv::win
