/*
 * Flushes xcb's output buffer without waiting for the server to answer.
 */
#include "platform/SendRequests.h"

#include "platform/XConnection.h"

namespace kv::win {

void sendRequestsNow()
{
    if (xcb_connection_t* c = x::connection())
        xcb_flush(c);
}

} // namespace kv::win
