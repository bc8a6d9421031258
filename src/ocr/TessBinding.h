#pragma once

// Tesseract's C interface, loaded at run time ("libtesseract.so.5"): the
// library and its tree (Leptonica, the image codecs, OpenMP, curl and TLS)
// cost megabytes of resident memory, and the system engine is only the
// fallback, so an idle program maps none of it. The header gives the types
// only; every function is reached through the table.

#include <QString>

#include <tesseract/capi.h>

namespace kv::tessapi {

struct Api {
    decltype(&TessBaseAPICreate) create;
    decltype(&TessBaseAPIDelete) destroy;
    decltype(&TessBaseAPIInit2) init;
    decltype(&TessBaseAPISetPageSegMode) setPageSegMode;
    decltype(&TessBaseAPISetImage) setImage;
    decltype(&TessBaseAPISetSourceResolution) setSourceResolution;
    decltype(&TessBaseAPIRecognize) recognize;
    decltype(&TessBaseAPIGetIterator) getIterator;
    decltype(&TessBaseAPIClear) clear;
    decltype(&TessMonitorCreate) monitorCreate;
    decltype(&TessMonitorDelete) monitorDelete;
    decltype(&TessMonitorSetCancelFunc) monitorSetCancelFunc;
    decltype(&TessMonitorSetCancelThis) monitorSetCancelThis;
    decltype(&TessResultIteratorDelete) iteratorDelete;
    decltype(&TessResultIteratorGetPageIterator) pageIterator;
    decltype(&TessResultIteratorNext) next;
    decltype(&TessResultIteratorGetUTF8Text) utf8Text;
    decltype(&TessResultIteratorConfidence) confidence;
    decltype(&TessPageIteratorBoundingBox) boundingBox;
    decltype(&TessPageIteratorIsAtFinalElement) isAtFinalElement;
    decltype(&TessPageIteratorOrientation) orientation;
    decltype(&TessDeleteText) deleteText;
    // OpenMP's, from the library's own tree; null when it has none.
    void (*ompSetMaxActiveLevels)(int);
};

// Loads the library once per process (it stays loaded) and returns its
// table; null with the reason when it or one of its functions is missing.
const Api* loadApi(QString* error = nullptr);

// Whether this process has the library mapped.
bool libraryLoaded();

} // namespace kv::tessapi
