#pragma once

namespace kv::win::crash {

// Every thread started through pthread_create, by the program or by any
// library it loads, runs with its own alternate signal stack (64 KiB under
// a guard page, freed when the thread ends), so that a stack overflow on it
// still leaves a crash report. False when the program does not export its
// pthread_create, so that libraries' threads start without one.
bool threadsGetAltStacks();

} // namespace kv::win::crash
