#pragma once

#include <QStringList>

namespace kv {

struct CommandLineOptions {
    int command = 0; // 0 none, 1 snip, 2 paste
    QString outputPath;
    QStringList files;
    QString configDir;
    bool fullscreen = false;
    bool crashTest = false;
};

// Never fails: anything it does not know is ignored, later arguments win.
CommandLineOptions parseArguments(const QStringList& args);

} // namespace kv
