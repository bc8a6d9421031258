#pragma once

// Runs a benchmark program on an X server of its own making: the program
// re-executes itself under tests/support/test-env.sh with the given
// environment (screen size, window manager, accessibility bus).

#include <QByteArray>
#include <QList>
#include <QPair>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace kv::bench {

// Returns only inside the re-executed program; exits on failure.
inline void ensureOwnDisplay(int argc, char** argv, const QList<QPair<const char*, const char*>>& env)
{
    if (qEnvironmentVariableIsSet("KV_BENCH_INNER"))
        return;
    const QByteArray source = qgetenv("KV_SOURCE_DIR");
    if (source.isEmpty()) {
        std::fputs("KV_SOURCE_DIR is not set (run through scripts/run-bench.sh)\n", stderr);
        std::exit(2);
    }
    qputenv("KV_BENCH_INNER", "1");
    for (const auto& [name, value] : env)
        qputenv(name, value);
    const QByteArray script = source + "/tests/support/test-env.sh";
    std::vector<char*> args{const_cast<char*>(script.constData())};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(script.constData(), args.data());
    std::perror("exec test-env.sh");
    std::exit(2);
}

// Drops log lines, which would otherwise interleave with the figures.
inline void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace kv::bench
