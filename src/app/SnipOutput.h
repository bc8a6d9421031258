#pragma once

namespace kv {

class Config;
struct SnipResult;

// Delivers a finished snip: the clipboard, or a file (the result's path, or
// one the user picks). A failed save is told in a message box besides the
// log. Pinning and recognition are told by the snip controller's own
// signal; nothing more is done for them here.
void deliverSnipResult(const SnipResult& result, Config* config);

} // namespace kv
