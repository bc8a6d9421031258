#pragma once

namespace kv::win {

// Sends the requests queued on Qt's X connection now, not when the event
// loop next waits: a window hidden before a long piece of work is gone from
// the screen at once. Nothing without an X connection.
void sendRequestsNow();

} // namespace kv::win
