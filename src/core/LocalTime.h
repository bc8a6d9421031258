#pragma once

namespace kv {

// With TZ unset, glibc reads /etc/localtime again at every local-time
// conversion (Qt asks tzset() before each one): a history of a thousand
// entries read it a thousand times. Pointing TZ at that same file makes
// glibc read it once. Does nothing when TZ is set or the file is missing.
// Call before any thread starts.
void readLocalTimeZoneOnce();

} // namespace kv
