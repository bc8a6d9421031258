#pragma once

// Large libraries the engines load at their first use instead of at start.

#include <QString>

namespace kv::dl {

// Whether this process has the library of that file name mapped, asked
// without loading it.
bool isMapped(const char* fileName);

// Loads the library for good (never unloaded: its threads may outlive any
// one engine) and locally, its symbols out of reach of global lookups;
// null with the reason in error.
void* openForGood(const char* fileName, QString& error);

} // namespace kv::dl
