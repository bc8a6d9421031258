/*
 * Binds ONNX Runtime at run time: the library is opened by name, its exported entry point yields a
 * raw function table, and makeApi copies the needed slots into a typed Api. Environment is built
 * on that path: it obtains the table through loadApi, creates the runtime's environment and keeps
 * it in an owning handle. Failed calls come back as a Status, which Api::check turns into an
 * OrtError. The remaining functions ask whether the library is loaded or can be found, or page it
 * out, without loading it.
 */
#include "ocr/OrtBinding.h"

#include "core/Paths.h"
#include "ocr/LoadedLibrary.h"

#include <QFileInfo>

#include <dlfcn.h>

#include <utility>

namespace kv {

// A message "bad model" with code 3 becomes "bad model (3)".
QString ortErrorText(const OrtError& error)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(error.what())).arg(error.code());
}

namespace ort {
namespace {

// What the library exports: the entry to every versioned function table.
struct ApiBase {
    // Read straight from the runtime's memory, so the order and signatures of these two members
    // must match the library's own struct.
    const void* (*getApi)(uint32_t version);
    const char* (*getVersionString)();
};

// Slot indices in the append-only function table of API version 30.
enum Slot : int {
    kGetErrorCode = 1,
    kGetErrorMessage = 2,
    kCreateEnv = 3,
    kCreateSession = 7,
    kRun = 9,
    kCreateSessionOptions = 10,
    kDisableMemPattern = 17,
    kSetGraphOptimizationLevel = 23,
    kSetIntraOpNumThreads = 24,
    kSessionGetInputName = 36,
    kSessionGetOutputName = 37,
    kCreateRunOptions = 39,
    kCreateTensorWithData = 49,
    kIsTensor = 50,
    kGetTensorMutableData = 51,
    kGetTensorElementType = 60,
    kGetDimensionsCount = 61,
    kGetDimensions = 62,
    kGetTensorShapeElementCount = 64,
    kGetTensorTypeAndShape = 65,
    kCreateCpuMemoryInfo = 69,
    kAllocatorFree = 76,
    kGetAllocatorWithDefaultOptions = 78,
    kReleaseEnv = 92,
    kReleaseStatus = 93,
    kReleaseMemoryInfo = 94,
    kReleaseSession = 95,
    kReleaseValue = 96,
    kReleaseRunOptions = 97,
    kReleaseTypeShapeInfo = 99,
    kReleaseSessionOptions = 100,
    kAddSessionConfigEntry = 130,
    kAddRunConfigEntry = 165,
};

// Fn is deduced from the Api field, so the compiler cannot tell whether the slot really holds a
// function of that signature. A wrong number would call another function with the wrong arguments.
template <typename Fn>
void bind(Fn& fn, const void* table, Slot slot)
{
    using Entry = void (*)();
    // The table is treated as an array of pointers: kRun = 9 picks the tenth entry, at byte 72
    // with 8-byte pointers.
    fn = reinterpret_cast<Fn>(static_cast<const Entry*>(table)[slot]);
}

Api makeApi(const void* table, const char* version)
{
    // Value-initialised, so a function pointer added to Api without its own bind line stays null
    // rather than holding garbage.
    Api a{};
    bind(a.GetErrorCode, table, kGetErrorCode);
    bind(a.GetErrorMessage, table, kGetErrorMessage);
    bind(a.CreateEnv, table, kCreateEnv);
    bind(a.CreateSession, table, kCreateSession);
    bind(a.Run, table, kRun);
    bind(a.CreateSessionOptions, table, kCreateSessionOptions);
    bind(a.SetSessionGraphOptimizationLevel, table, kSetGraphOptimizationLevel);
    bind(a.SetIntraOpNumThreads, table, kSetIntraOpNumThreads);
    bind(a.DisableMemPattern, table, kDisableMemPattern);
    bind(a.CreateRunOptions, table, kCreateRunOptions);
    bind(a.AddRunConfigEntry, table, kAddRunConfigEntry);
    bind(a.ReleaseRunOptions, table, kReleaseRunOptions);
    bind(a.AddSessionConfigEntry, table, kAddSessionConfigEntry);
    bind(a.SessionGetInputName, table, kSessionGetInputName);
    bind(a.SessionGetOutputName, table, kSessionGetOutputName);
    bind(a.CreateTensorWithDataAsOrtValue, table, kCreateTensorWithData);
    bind(a.IsTensor, table, kIsTensor);
    bind(a.GetTensorMutableData, table, kGetTensorMutableData);
    bind(a.GetTensorElementType, table, kGetTensorElementType);
    bind(a.GetDimensionsCount, table, kGetDimensionsCount);
    bind(a.GetDimensions, table, kGetDimensions);
    bind(a.GetTensorShapeElementCount, table, kGetTensorShapeElementCount);
    bind(a.GetTensorTypeAndShape, table, kGetTensorTypeAndShape);
    bind(a.CreateCpuMemoryInfo, table, kCreateCpuMemoryInfo);
    bind(a.AllocatorFree, table, kAllocatorFree);
    bind(a.GetAllocatorWithDefaultOptions, table, kGetAllocatorWithDefaultOptions);
    bind(a.ReleaseEnv, table, kReleaseEnv);
    bind(a.ReleaseStatus, table, kReleaseStatus);
    bind(a.ReleaseMemoryInfo, table, kReleaseMemoryInfo);
    bind(a.ReleaseSession, table, kReleaseSession);
    bind(a.ReleaseValue, table, kReleaseValue);
    bind(a.ReleaseTypeShapeInfo, table, kReleaseTypeShapeInfo);
    bind(a.ReleaseSessionOptions, table, kReleaseSessionOptions);
    a.version = QString::fromUtf8(version ? version : "");
    return a;
}

// Loading, the mapped check, paging out and the file search all share this name, so they refer to
// the same library. The message in apiOfLibrary spells it out separately.
constexpr char kLibraryName[] = "libonnxruntime.so.1";

// Where the dynamic loader looks for a library the program opens by name:
// its run path (the program's folder), LD_LIBRARY_PATH, then the system.
QStringList librarySearchPath()
{
    QStringList dirs{appDir()};
    // An unset variable adds nothing, and empty parts are dropped: "/a::/b" gives "/a" and "/b".
    dirs += qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    dirs += {QStringLiteral("/usr/local/lib"), QStringLiteral("/usr/lib/x86_64-linux-gnu"),
             QStringLiteral("/lib/x86_64-linux-gnu"), QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib"),
             QStringLiteral("/lib")};
    return dirs;
}

} // namespace

// A null status is the runtime's way of reporting success.
void Api::check(Status* status) const
{
    if (!status)
        return;
    const int code = GetErrorCode(status);
    // Copied into a std::string because the text belongs to the status and is gone once that is
    // released.
    std::string message = GetErrorMessage(status) ? GetErrorMessage(status) : "";
    ReleaseStatus(status);
    throw OrtError(message, code);
}

namespace {

// The runtime hands out its function table by version through one entry point.
std::unique_ptr<Api> apiOfLibrary(void* lib, QString& error)
{
    const auto entry = reinterpret_cast<const ApiBase* (*)()>(dlsym(lib, "OrtGetApiBase"));
    if (!entry) {
        error = QStringLiteral("libonnxruntime.so.1 has no OrtGetApiBase");
        return nullptr;
    }
    const ApiBase* base = entry();
    // The runtime returns null for an API version it does not know, which is how a library that is
    // too old shows itself.
    if (!base || !base->getApi(kApiVersion)) {
        error = QStringLiteral("ONNX Runtime %1 does not offer API version %2")
                    .arg(QString::fromUtf8(base ? base->getVersionString() : "?"))
                    .arg(kApiVersion);
        return nullptr;
    }
    return std::make_unique<Api>(makeApi(base->getApi(kApiVersion), base->getVersionString()));
}

} // namespace

const Api* loadApi(QString* error)
{
    // The library is process-wide by nature; it is loaded once and never
    // unloaded (the runtime's own threads may outlive any one engine).
    return dl::loadOnce<Api>(kLibraryName, apiOfLibrary, error);
}

bool runtimeLoaded()
{
    return dl::isMapped(kLibraryName);
}

qint64 pageOutRuntime()
{
    return dl::pageOut(kLibraryName);
}

QString runtimeMissingReason()
{
    // Asked first, so a library already mapped from a folder outside the search list still counts
    // as present.
    if (runtimeLoaded())
        return {};
    for (const QString& dir : librarySearchPath()) {
        // Only the file's presence is tested; loading it can still fail later, and loadApi reports
        // that.
        if (QFileInfo(dir + QLatin1Char('/') + QLatin1String(kLibraryName)).isFile())
            return {};
    }
    return QStringLiteral("cannot find %1").arg(QLatin1String(kLibraryName));
}

Environment::Environment(const char* logId)
{
    QString why;
    api_ = loadApi(&why);
    // No status exists when loading fails, so the code 1 is supplied here.
    if (!api_)
        throw OrtError(why.toStdString(), 1);
    Env* env = nullptr;
    // Checked before the handle takes the pointer: if creation fails, the constructor throws and
    // there is nothing to release.
    api_->check(api_->CreateEnv(kLogWarning, logId, &env));
    env_ = Handle<Env>(env, api_->ReleaseEnv);
}

} // namespace ort
} // namespace kv
