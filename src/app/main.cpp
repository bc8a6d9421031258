// The korvane command. It checks its command line and hands it to the
// running instance when there is one, on Qt Core and a plain socket alone;
// only a first start loads the program itself (libkorvane-app.so beside
// this file), with its widgets, OCR and everything else.
#include "app/CommandLine.h"
#include "core/InstanceChannel.h"

#include <QDir>

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

namespace {

// A forwarded command is answered when it is done (a snip's file written);
// past this bound the start gives up and says so.
constexpr int kAnswerTimeoutMs = 60000;
constexpr int kUsageExitCode = 2;
constexpr int kNotDoneExitCode = 1;

std::string programDir()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    const std::string exe(path, size_t(n));
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

int startProgram(int argc, char** argv)
{
    const std::string library = programDir() + "/libkorvane-app.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    using Entry = int (*)(int, char**);
    auto entry = handle ? reinterpret_cast<Entry>(::dlsym(handle, "kv_application_main")) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "korvane: cannot load %s: %s\n", library.c_str(), ::dlerror());
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    const kv::CommandLineCheck check = kv::checkArguments(args);
    switch (check.action) {
    case kv::CommandLineCheck::Help:
        std::fputs(kv::usageText().toLocal8Bit().constData(), stdout);
        return 0;
    case kv::CommandLineCheck::Version:
        std::printf("Korvane %s\n", kv::kAppVersion);
        return 0;
    case kv::CommandLineCheck::Bad:
        std::fprintf(stderr, "korvane: %s\n\n%s", qPrintable(check.problem), qPrintable(kv::usageText()));
        return kUsageExitCode;
    case kv::CommandLineCheck::Run:
        break;
    }

    // Relative paths travel made absolute: the running instance works in
    // a folder of its own.
    const QStringList forwarded = kv::withAbsolutePaths(args, QDir::currentPath());
    const kv::ForwardOutcome outcome = kv::forwardToRunningInstance(kv::instanceServerName(), forwarded, kAnswerTimeoutMs);
    switch (outcome.result) {
    case kv::ForwardResult::Done:
        return 0;
    case kv::ForwardResult::Failed:
        std::fprintf(stderr, "korvane: %s\n", qPrintable(outcome.reason));
        return kNotDoneExitCode;
    case kv::ForwardResult::NoInstance:
    case kv::ForwardResult::Unusable:
        break;
    }
    // Nobody took it: this is the first start. A channel that cannot be
    // used here is tried again, and reported, by the program.
    return startProgram(argc, argv);
}
