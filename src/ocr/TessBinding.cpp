/*
 * Looks up the functions of the Tesseract library by name at run time and hands them out as one
 * table of pointers. loadApi passes the library's name and makeApi to dl::loadOnce; makeApi then
 * has bind fill the slots one after another from the handle it gets. Without one of the Tesseract
 * functions there is no table, only null and a message.
 */
#include "ocr/TessBinding.h"

#include "ocr/LoadedLibrary.h"


#include <dlfcn.h>

#include <memory>

namespace kv::tessapi {
namespace {

constexpr const char* kLibraryName = "libtesseract.so.5";

// Fills one slot; false (naming it) when the library lacks the function.
template <typename Fn>
bool bind(void* lib, Fn& slot, const char* name, QString& error)
{
    // Fn is deduced from the slot, whose type comes from the header's declaration, so the pointer
    // gets the declared signature. The name string is not checked against the slot by the
    // compiler.
    slot = reinterpret_cast<Fn>(dlsym(lib, name));
    // The first missing name stays in the message: later misses find error already set.
    if (!slot && error.isEmpty())
        error = QStringLiteral("%1 has no %2").arg(QLatin1String(kLibraryName), QLatin1String(name));
    return slot != nullptr;
}

std::unique_ptr<Api> makeApi(void* lib, QString& error)
{
    auto a = std::make_unique<Api>();
    bool ok = bind(lib, a->create, "TessBaseAPICreate", error);
    // &= does not short-circuit, so the remaining slots are still looked up after a miss.
    ok &= bind(lib, a->destroy, "TessBaseAPIDelete", error);
    ok &= bind(lib, a->init, "TessBaseAPIInit2", error);
    ok &= bind(lib, a->setPageSegMode, "TessBaseAPISetPageSegMode", error);
    ok &= bind(lib, a->setImage, "TessBaseAPISetImage", error);
    ok &= bind(lib, a->setSourceResolution, "TessBaseAPISetSourceResolution", error);
    ok &= bind(lib, a->recognize, "TessBaseAPIRecognize", error);
    ok &= bind(lib, a->getIterator, "TessBaseAPIGetIterator", error);
    ok &= bind(lib, a->clear, "TessBaseAPIClear", error);
    ok &= bind(lib, a->monitorCreate, "TessMonitorCreate", error);
    ok &= bind(lib, a->monitorDelete, "TessMonitorDelete", error);
    ok &= bind(lib, a->monitorSetCancelFunc, "TessMonitorSetCancelFunc", error);
    ok &= bind(lib, a->monitorSetCancelThis, "TessMonitorSetCancelThis", error);
    ok &= bind(lib, a->iteratorDelete, "TessResultIteratorDelete", error);
    ok &= bind(lib, a->pageIterator, "TessResultIteratorGetPageIterator", error);
    ok &= bind(lib, a->next, "TessResultIteratorNext", error);
    ok &= bind(lib, a->utf8Text, "TessResultIteratorGetUTF8Text", error);
    ok &= bind(lib, a->confidence, "TessResultIteratorConfidence", error);
    ok &= bind(lib, a->boundingBox, "TessPageIteratorBoundingBox", error);
    ok &= bind(lib, a->isAtFinalElement, "TessPageIteratorIsAtFinalElement", error);
    ok &= bind(lib, a->orientation, "TessPageIteratorOrientation", error);
    ok &= bind(lib, a->deleteText, "TessDeleteText", error);
    // A handle's lookup searches the library's dependencies too: OpenMP is
    // loaded locally with it, out of reach of a global lookup.
    a->ompSetMaxActiveLevels = reinterpret_cast<void (*)(int)>(dlsym(lib, "omp_set_max_active_levels"));
    // The OpenMP slot does not count towards ok: a library without it still gives a table, with
    // that slot null.
    if (!ok)
        return nullptr;
    return a;
}

} // namespace

const Api* loadApi(QString* error)
{
    return dl::loadOnce<Api>(kLibraryName, makeApi, error);
}

bool libraryLoaded()
{
    return dl::isMapped(kLibraryName);
}

} // namespace kv::tessapi
