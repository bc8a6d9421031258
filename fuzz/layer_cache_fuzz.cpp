// The kept annotation layer against a fresh paint: the input is a
// sequence of edits (see tests/annotation/LayerDiff.h) replayed on a
// view turned, mirrored and zoomed; the target aborts where the kept
// layer shows other pixels than a fresh paint, or a fresh paint loses or
// adds an annotation against the reference painted without the view.

// The edit sequences and the comparison are the ordinary test's.
#include "../tests/annotation/LayerDiff.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The application comes from FuzzSupport.cpp (offscreen, messages dropped).

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Sequences beyond a few hundred steps say nothing new and run long.
    if (size > 512)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const kv::test::LayerCheck check = kv::test::checkEdits(bytes);
    if (!check.passed()) {
        std::fprintf(stderr, "%s\n", qPrintable(check.describe()));
        std::abort();
    }
    return 0;
}
