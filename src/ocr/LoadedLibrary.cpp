#include "ocr/LoadedLibrary.h"

#include <dlfcn.h>

namespace kv::dl {

bool isMapped(const char* fileName)
{
    void* lib = dlopen(fileName, RTLD_LAZY | RTLD_NOLOAD);
    if (lib)
        dlclose(lib); // drops only the reference NOLOAD took
    return lib != nullptr;
}

void* openForGood(const char* fileName, QString& error)
{
    void* lib = dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib)
        error = QStringLiteral("cannot load %1: %2").arg(QLatin1String(fileName), QString::fromLocal8Bit(dlerror()));
    return lib;
}

} // namespace kv::dl
