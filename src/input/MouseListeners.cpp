/*
 * Keeps listener callbacks in a map under increasing ids and offers them each event until one
 * claims it.
 */
#include "input/MouseListeners.h"

#include <vector>

namespace kv {

int MouseListeners::add(MouseListener listener)
{
    const int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void MouseListeners::remove(int id)
{
    listeners_.erase(id);
}

bool MouseListeners::dispatch(const MouseHookEvent& event)
{
    // The ids are copied first, so erasing cannot upset the loop and a listener added meanwhile
    // waits for the next event.
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (const auto& entry : listeners_)
        ids.push_back(entry.first);
    for (int id : ids) {
        const auto it = listeners_.find(id);
        if (it == listeners_.end())
            continue;
        // A copy: the listener may remove itself or others while it runs.
        const MouseListener listener = it->second;
        if (listener(event))
            return true;
    }
    return false;
}

} // namespace kv
