#include "paste/PasterPlacement.h"

#include <cstdlib>

namespace kv {

namespace {

// Requests whose reports never come (a place asked for twice) must not pile up.
constexpr int kMaxPending = 16;

bool samePlace(QPoint a, QPoint b)
{
    return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1;
}

} // namespace

void PasterPlacement::requested(QPoint place)
{
    if (!pending_.isEmpty() && pending_.last() == place)
        return;
    pending_.append(place);
    if (pending_.size() > kMaxPending)
        pending_.removeFirst();
}

void PasterPlacement::mapping()
{
    placed_ = false;
    reasserted_ = false;
}

PasterPlacement::Verdict PasterPlacement::reported(QPoint place, bool exposed)
{
    for (qsizetype i = pending_.size() - 1; i >= 0; --i) {
        if (!samePlace(pending_[i], place))
            continue;
        // Reports come in the order of the requests: the ones before are done.
        pending_.remove(0, i);
        if (exposed && pending_.size() == 1)
            placed_ = true;
        return Verdict::Ignore;
    }
    if (placed_) {
        pending_.clear();
        return Verdict::Store;
    }
    if (!exposed)
        return Verdict::Ignore;
    if (!reasserted_) {
        reasserted_ = true;
        return Verdict::Reassert;
    }
    // The window manager keeps the window where it put it; the stored place
    // stays, and moves from now on are the user's.
    placed_ = true;
    return Verdict::Ignore;
}

} // namespace kv
