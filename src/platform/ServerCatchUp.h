#pragma once

#include <xcb/xcb.h>

namespace kv::win {

// Tells, without waiting, when the X server has worked through every request
// sent before it was made: it sends one small request whose reply comes
// after theirs. Lets the GUI thread hold further drawing until the server
// has taken a large image, instead of blocking on a round trip. Without an
// X connection it has always arrived.
class ServerCatchUp {
public:
    ServerCatchUp();
    ~ServerCatchUp();
    ServerCatchUp(const ServerCatchUp&) = delete;
    ServerCatchUp& operator=(const ServerCatchUp&) = delete;

    bool arrived();

private:
    xcb_connection_t* c_ = nullptr;
    unsigned int sequence_ = 0;
    bool arrived_ = true;
};

} // namespace kv::win
