#pragma once

// Our own minimal binding of ONNX Runtime's C API (API version 30). The
// runtime is a shared library loaded at run time ("libonnxruntime.so.1",
// found through the program's run path); its function table is read by slot
// index, and only the slots we call are named here. Every status a call
// returns is turned into kv::OrtError; every object has an owning holder.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace kv {

// An ONNX Runtime failure: the runtime's message and its error code.
class OrtError : public std::runtime_error {
public:
    OrtError(const std::string& message, int code)
        : std::runtime_error(message)
        , code_(code)
    {
    }
    int code() const { return code_; }

private:
    int code_;
};

// "<message> (<code>)"
QString ortErrorText(const OrtError& error);

namespace ort {

// Opaque runtime objects; only pointers to them cross the boundary.
struct Status;
struct Env;
struct SessionOptions;
struct Session;
struct Value;
struct MemoryInfo;
struct TypeShapeInfo;
struct Allocator;
struct RunOptions;

constexpr uint32_t kApiVersion = 30;
constexpr int kLogWarning = 2;
constexpr int kOptimizeAll = 99;
constexpr int kArenaAllocator = 1;
constexpr int kMemTypeDefault = 0;
constexpr int kElementFloat = 1;

// The function-table slots we call, typed; filled from the table by index.
struct Api {
    int (*GetErrorCode)(const Status*);
    const char* (*GetErrorMessage)(const Status*);
    Status* (*CreateEnv)(int level, const char* logId, Env** out);
    Status* (*CreateSession)(const Env*, const char* path, const SessionOptions*, Session** out);
    Status* (*Run)(Session*, const RunOptions*, const char* const* inputNames, const Value* const* inputs,
                   size_t inputCount, const char* const* outputNames, size_t outputCount, Value** outputs);
    Status* (*CreateSessionOptions)(SessionOptions** out);
    Status* (*SetSessionGraphOptimizationLevel)(SessionOptions*, int level);
    Status* (*SetIntraOpNumThreads)(SessionOptions*, int threads);
    Status* (*DisableMemPattern)(SessionOptions*);
    Status* (*CreateRunOptions)(RunOptions** out);
    Status* (*AddRunConfigEntry)(RunOptions*, const char* key, const char* value);
    Status* (*AddSessionConfigEntry)(SessionOptions*, const char* key, const char* value);
    Status* (*SessionGetInputName)(const Session*, size_t index, Allocator*, char** out);
    Status* (*SessionGetOutputName)(const Session*, size_t index, Allocator*, char** out);
    Status* (*CreateTensorWithDataAsOrtValue)(const MemoryInfo*, void* data, size_t bytes, const int64_t* shape,
                                              size_t rank, int elementType, Value** out);
    Status* (*IsTensor)(const Value*, int* out);
    Status* (*GetTensorMutableData)(Value*, void** out);
    Status* (*GetTensorElementType)(const TypeShapeInfo*, int* out);
    Status* (*GetDimensionsCount)(const TypeShapeInfo*, size_t* out);
    Status* (*GetDimensions)(const TypeShapeInfo*, int64_t* dims, size_t count);
    Status* (*GetTensorShapeElementCount)(const TypeShapeInfo*, size_t* out);
    Status* (*GetTensorTypeAndShape)(const Value*, TypeShapeInfo** out);
    Status* (*CreateCpuMemoryInfo)(int allocatorType, int memType, MemoryInfo** out);
    Status* (*AllocatorFree)(Allocator*, void* p);
    Status* (*GetAllocatorWithDefaultOptions)(Allocator** out);
    void (*ReleaseEnv)(Env*);
    void (*ReleaseStatus)(Status*);
    void (*ReleaseMemoryInfo)(MemoryInfo*);
    void (*ReleaseSession)(Session*);
    void (*ReleaseValue)(Value*);
    void (*ReleaseRunOptions)(RunOptions*);
    void (*ReleaseTypeShapeInfo)(TypeShapeInfo*);
    void (*ReleaseSessionOptions)(SessionOptions*);

    QString version;

    // Throws OrtError for a non-null status, releasing it first.
    void check(Status* status) const;
};

// Loads the runtime library once per process (it stays loaded) and returns
// its table; null with a reason when the library or API version is missing.
// Called at the first recognition (or by a read-ahead after start-up), never
// while the program starts: the library is large.
const Api* loadApi(QString* error = nullptr);

// Whether the runtime library is there to be loaded, asked without loading
// it: already loaded, or a file of its name beside the program, in
// LD_LIBRARY_PATH or in the system's library folders. Empty when found,
// else the reason.
QString runtimeMissingReason();

// Whether this process has loaded the runtime library.
bool runtimeLoaded();

// Once no session is left: the runtime's library stays loaded (its threads
// may outlive an engine), but the pages of its code go back to the system
// until it runs again. The bytes asked for.
qint64 pageOutRuntime();

// Owns one runtime object and releases it through the table.
template <typename T>
class Handle {
public:
    using Release = void (*)(T*);
    Handle() = default;
    Handle(T* p, Release release)
        : p_(p)
        , release_(release)
    {
    }
    Handle(Handle&& o) noexcept
        : p_(std::exchange(o.p_, nullptr))
        , release_(o.release_)
    {
    }
    Handle& operator=(Handle&& o) noexcept
    {
        if (this != &o) {
            reset();
            p_ = std::exchange(o.p_, nullptr);
            release_ = o.release_;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset()
    {
        if (p_ && release_)
            release_(p_);
        p_ = nullptr;
    }

private:
    T* p_ = nullptr;
    Release release_ = nullptr;
};

// One runtime environment (warning level, our log id). Throws OrtError when
// the runtime cannot be loaded or refuses.
class Environment {
public:
    explicit Environment(const char* logId = "korvane-ocr");
    const Api& api() const { return *api_; }
    Env* get() const { return env_.get(); }

private:
    const Api* api_ = nullptr;
    Handle<Env> env_;
};

} // namespace ort
} // namespace kv
