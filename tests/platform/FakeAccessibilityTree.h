/*
 * Answers accessibility queries from a plain list, so that code using IAccessibilityTree can be
 * tested without a real desktop service. A test fills the list and the settings, the code under
 * test makes the calls, and the counters then tell how often it initialized, reset or looked up.
 * elementAt() hands out a list index as text, and the other queries turn it back into a position.
 */
#pragma once

// An accessibility tree held in memory: element i's path is its index, its
// parent another index or -1.

#include "platform/ControlWalk.h"

#include <QList>
#include <QThread>

namespace kv::test {

struct FakeElement {
    QRect rect;
    int parent = -1;
    QString name;
    QString className;
    int controlType = 50000;
    QString roleName;
};

class FakeAccessibilityTree : public win::IAccessibilityTree {
public:
    bool initialize() override
    {
        ++initializations;
        return available;
    }
    void reset() override { ++resets; }

    win::AccessibleElement elementAt(const win::TopLevelWindow&, QPoint p) override
    {
        ++lookups;
        // The sleep blocks the calling thread, as a slow service would.
        if (lookupDelayMs > 0)
            QThread::msleep(ulong(lookupDelayMs));
        // The deepest element containing the point is the last one listed.
        for (int i = int(elements.size()) - 1; i >= 0; --i)
            if (elements[i].rect.contains(p) || i == hitIndex)
                return element(hitIndex >= 0 ? hitIndex : i);
        // Reached only when no rectangle holds the point and hitIndex names no listed element.
        return {};
    }
    QRect bounds(const win::AccessibleElement& e) override { return at(e).rect; }
    QString name(const win::AccessibleElement& e) override { return at(e).name; }
    QString className(const win::AccessibleElement& e) override { return at(e).className; }
    int controlType(const win::AccessibleElement& e) override { return at(e).controlType; }
    QString roleName(const win::AccessibleElement& e) override { return at(e).roleName; }
    win::AccessibleElement parent(const win::AccessibleElement& e) override
    {
        const int p = at(e).parent;
        return p >= 0 ? element(p) : win::AccessibleElement{};
    }

    static win::AccessibleElement element(int index) { return {QStringLiteral(":1.1"), QString::number(index)}; }

    QList<FakeElement> elements;
    int hitIndex = -1; // when set, elementAt returns this element
    bool available = true;
    int lookupDelayMs = 0;
    int initializations = 0;
    int resets = 0;
    int lookups = 0;

private:
    // Expects an element made by element() for an index within the list; a path that is not a
    // number reads as index 0.
    const FakeElement& at(const win::AccessibleElement& e) const { return elements[e.path.toInt()]; }
};

} // namespace kv::test
