#pragma once

#include <QList>
#include <QPoint>

namespace kv {

// Tells a pinned image's own moves from moves made by someone else (the
// window manager's Alt + drag, a script), so only the latter are stored as
// the user's new place. The places the window asks for come back later,
// sometimes several at once after a burst; and a newly mapped window is
// where the window manager first puts it (sometimes 0,0), which is not the
// user's choice either. Positions are logical top-lefts; a pixel of
// rounding on scaled screens counts as the same place.
class PasterPlacement {
public:
    enum class Verdict {
        Ignore,   // the window's own move, or the window manager placing it
        Reassert, // mapped somewhere else: move it to its place once more
        Store,    // moved by someone else: keep the new place
    };

    // The window asked to sit at this place.
    void requested(QPoint place);
    // The window is about to be mapped: until it is seen on the screen at
    // the place asked for, moves are the window manager's placement.
    void mapping();
    // The window was reported at this place; exposed: it is on the screen.
    Verdict reported(QPoint place, bool exposed);
    bool placed() const { return placed_; }
    // Places asked for after the one last reported are still to come: that
    // report was of a place the window has already been asked to leave.
    bool moreToCome() const { return pending_.size() > 1; }

private:
    QList<QPoint> pending_; // places asked for, oldest first; the last is current
    bool placed_ = false;
    bool reasserted_ = false;
};

} // namespace kv
