#pragma once

// Large libraries the engines load at their first use instead of at start.

#include <QMutex>
#include <QString>

#include <memory>

namespace kv::dl {

// Whether this process has the library of that file name mapped, asked
// without loading it.
bool isMapped(const char* fileName);

// Loads the library for good (never unloaded: its threads may outlive any
// one engine) and locally, its symbols out of reach of global lookups;
// null with the reason in error.
void* openForGood(const char* fileName, QString& error);

// Asks the kernel to take back the pages of a loaded library's mappings
// (its code above all) while nothing runs it: they are read again from the
// file when it runs next. The bytes of the mappings asked for; 0 when the
// library is not loaded or the kernel cannot (before Linux 5.4).
qint64 pageOut(const char* fileName);

// The table of a library's functions, made once per process by bind from the
// loaded library (null with the reason when it lacks one); every later call
// returns the same table, or the first failure's reason in error.
template <typename Api>
const Api* loadOnce(const char* fileName, std::unique_ptr<Api> (*bind)(void* lib, QString& error), QString* error)
{
    static QMutex mutex;
    static bool tried = false;
    static std::unique_ptr<Api> api;
    static QString failure;
    QMutexLocker lock(&mutex);
    if (!tried) {
        tried = true;
        if (void* lib = openForGood(fileName, failure))
            api = bind(lib, failure);
    }
    if (error)
        *error = failure;
    return api.get();
}

} // namespace kv::dl
