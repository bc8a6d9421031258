#include "FuzzSupport.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

// Every target gets one application, on the offscreen platform (no display
// needed), its messages dropped: readers warn about most inputs a fuzzer
// makes, and printing each would be most of the run's time. KV_FUZZ_VERBOSE=1
// keeps them, for reading what a finding did.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KV_FUZZ_VERBOSE"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Never destroyed: at exit Qt's own globals (the input devices) may go
    // first, and an application torn down after them crashes.
    new QApplication(*argc, *argv);
    return 0;
}

namespace kv::fuzz {

void broken(const char* what)
{
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

} // namespace kv::fuzz
