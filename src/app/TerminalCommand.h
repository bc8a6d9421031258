#pragma once

#include <QString>

namespace kv {

// How a user starts this program from a terminal: "korvane" when that name
// on the PATH (found, empty when none) is this very program, else the
// program's own path, quoted for a shell when it needs it.
QString terminalCommand(const QString& programPath, const QString& found);
// The same for the running program and the PATH it was started with.
QString terminalCommand();

} // namespace kv
