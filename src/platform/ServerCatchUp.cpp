/*
 * The constructor sends a probe request, and arrived() polls for its reply until one result
 * latches.
 */
#include "platform/ServerCatchUp.h"

#include "platform/XConnection.h"

#include <xcb/xcbext.h>

#include <cstdlib>

namespace kv::win {

ServerCatchUp::ServerCatchUp() : c_(x::connection())
{
    // arrived_ stays true, so neither arrived() nor the destructor uses c_.
    if (!c_ || xcb_connection_has_error(c_))
        return;
    sequence_ = xcb_get_input_focus(c_).sequence;
    // Polling does not flush, so an unsent probe might never be answered.
    xcb_flush(c_);
    arrived_ = false;
}

ServerCatchUp::~ServerCatchUp()
{
    // Otherwise xcb would keep the unread reply queued.
    if (!arrived_)
        xcb_discard_reply(c_, sequence_);
}

bool ServerCatchUp::arrived()
{
    if (arrived_)
        return true;
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    // A broken connection never answers: nothing is left to wait for.
    if (xcb_poll_for_reply(c_, sequence_, &reply, &error) || xcb_connection_has_error(c_)) {
        std::free(reply);
        std::free(error);
        arrived_ = true;
    }
    return arrived_;
}

} // namespace kv::win
