#pragma once

#include <QString>

namespace kv::win {

struct CrashHandlerOptions {
    QString dumpDir; // must exist
    int keep = 5;    // dumps kept when pruning; 0 or less keeps all
    QString version;
};

// When the program crashes (a fatal signal, std::terminate or a pure virtual
// call) it leaves "Korvane-<version>-<yyyymmdd>-<hhmmss>-<pid>.dmp" and a
// ".txt" report beside it in the dump folder, both readable by the user
// alone, and dies by the same signal so that its parent sees the crash.
// The dump holds the signal, the registers, the backtrace and the memory map,
// never process memory; the report holds the crash summary and the last log
// lines. Everything the crash path needs is prepared here: at crash time it
// uses only async-signal-safe calls and static buffers.
bool installCrashHandler(const CrashHandlerOptions& options);

// The newest dump that lay in the folder at installation, when it has not
// been reported by an earlier start; empty otherwise. Each dump is returned
// by one start only.
QString previousCrashDump();

// Puts back the handlers that were in place before installation.
void uninstallCrashHandler();

// Exercises the handler: logs a warning and writes to address 0.
[[noreturn]] void raiseDeliberateCrash();

// A crash is being handled on some thread (readable from any context).
bool crashInProgress();

// The version as it appears in dump names: letters, digits, ".", "-" and
// "_" kept, anything else "_", "unknown" when empty.
QString crashVersionTag(const QString& version);

} // namespace kv::win
