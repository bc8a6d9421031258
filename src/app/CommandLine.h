#pragma once

#include <QStringList>

namespace kv {

inline constexpr char kAppVersion[] = "1.0.0";

struct CommandLineOptions {
    int command = 0; // 0 none, 1 snip, 2 paste
    QString outputPath;
    QStringList files;
    QString configDir;
    bool fullscreen = false;
    bool crashTest = false;
};

// Never fails: anything it does not know is ignored, later arguments win.
// The running instance reads forwarded command lines with it.
CommandLineOptions parseArguments(const QStringList& args);

// What a start does with its own command line, before it starts or
// forwards anything.
struct CommandLineCheck {
    enum Action { Run, Help, Version, Bad };
    Action action = Run;
    QString problem; // with Bad: what is wrong, for the user
};

// --help and --version win over everything else; an unknown word or option,
// --output / --config without a value, or a command's option on a line
// with no command (--files without paste, --output or --fullscreen without
// snip) makes the line Bad.
CommandLineCheck checkArguments(const QStringList& args);

// The short usage text, ending in a line break.
QString usageText();

} // namespace kv
