/*
 * Reads and sets the X keyboard focus; the id from inputFocus() can be kept and passed to
 * restoreInputFocus() later, where 0 does nothing.
 */
#include "platform/InputFocus.h"

#include "platform/XConnection.h"

namespace kv::win {

NativeWindow inputFocus()
{
    xcb_connection_t* c = x::connection();
    if (!c)
        return 0;
    const auto focus = x::reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT
        || focus->focus == x::rootWindow(c))
        return 0;
    return focus->focus;
}

void restoreInputFocus(NativeWindow window)
{
    xcb_connection_t* c = x::connection();
    if (!c || window == 0)
        return;
    // Setting the focus on an unmapped window is an error; ask first.
    const auto attributes =
        x::reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return;
    // The window can still vanish after the query above; a checked request keeps that error out of
    // the event queue.
    x::checkRequest(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME));
}

} // namespace kv::win
