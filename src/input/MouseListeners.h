#pragma once

#include "input/IMouseHook.h"

#include <map>

namespace kv {

// The listeners of a mouse hook, called in ascending id order. Ids start
// at 1 and are never reused.
class MouseListeners {
public:
    int add(MouseListener listener);
    void remove(int id);
    bool isEmpty() const { return listeners_.empty(); }
    int size() const { return int(listeners_.size()); }

    // Calls every listener registered when the dispatch starts (a listener
    // removed meanwhile is skipped); the first that returns true ends the
    // dispatch and the result is true.
    bool dispatch(const MouseHookEvent& event);

private:
    std::map<int, MouseListener> listeners_;
    int nextId_ = 1;
};

} // namespace kv
