#include "ocr/ModelSession.h"

#include <QFile>
#include <QPainter>
#include <QThread>

#include <algorithm>

namespace kv {

namespace {

std::string takeName(const ort::Api& api, ort::Allocator* alloc, char* name)
{
    std::string copy = name ? name : "";
    if (name)
        api.check(api.AllocatorFree(alloc, name));
    return copy;
}

} // namespace

int ocrThreadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 4);
}

ModelSession loadSession(const ort::Environment& env, const QString& path, int intraOpThreads)
{
    const ort::Api& api = env.api();
    ort::SessionOptions* rawOptions = nullptr;
    api.check(api.CreateSessionOptions(&rawOptions));
    ort::Handle<ort::SessionOptions> options(rawOptions, api.ReleaseSessionOptions);
    api.check(api.SetIntraOpNumThreads(options.get(), std::max(intraOpThreads, 1)));
    // The pool's threads would otherwise spin between operators, waiting for
    // the next one; on a busy machine they take cores from the thread that
    // has the work, and a recognition took two to three times as long.
    api.check(api.AddSessionConfigEntry(options.get(), "session.intra_op.allow_spinning", "0"));
    api.check(api.SetSessionGraphOptimizationLevel(options.get(), ort::kOptimizeAll));
    // The planner keeps one block per input shape it has seen, and every
    // line and tile edge brings a new shape: the blocks piled up in the
    // pool to hundreds of MiB after one full-screen recognition.
    api.check(api.DisableMemPattern(options.get()));

    ModelSession model;
    model.api = &api;
    ort::Session* raw = nullptr;
    api.check(api.CreateSession(env.get(), QFile::encodeName(path).constData(), options.get(), &raw));
    model.session = ort::Handle<ort::Session>(raw, api.ReleaseSession);
    // A recognition grows the arena to its largest input (a detector tile,
    // the longest line) and the runtime keeps it; a run with these options
    // hands it back.
    ort::RunOptions* run = nullptr;
    api.check(api.CreateRunOptions(&run));
    model.releasing = ort::Handle<ort::RunOptions>(run, api.ReleaseRunOptions);
    api.check(api.AddRunConfigEntry(run, "memory.enable_memory_arena_shrinkage", "cpu:0"));

    ort::Allocator* alloc = nullptr; // process-wide, never released
    api.check(api.GetAllocatorWithDefaultOptions(&alloc));
    char* name = nullptr;
    api.check(api.SessionGetInputName(raw, 0, alloc, &name));
    model.inputName = takeName(api, alloc, name);
    name = nullptr;
    api.check(api.SessionGetOutputName(raw, 0, alloc, &name));
    model.outputName = takeName(api, alloc, name);
    return model;
}

ModelOutput runModel(const ModelSession& model, const OcrTensor& tensor, AfterRun after)
{
    const ort::Api& api = *model.api;
    ort::MemoryInfo* rawInfo = nullptr;
    api.check(api.CreateCpuMemoryInfo(ort::kArenaAllocator, ort::kMemTypeDefault, &rawInfo));
    ort::Handle<ort::MemoryInfo> info(rawInfo, api.ReleaseMemoryInfo);

    const int64_t shape[4] = {1, tensor.channels, tensor.height, tensor.width};
    ort::Value* rawInput = nullptr;
    api.check(api.CreateTensorWithDataAsOrtValue(info.get(), const_cast<float*>(tensor.data.data()),
                                                 tensor.data.size() * sizeof(float), shape, 4, ort::kElementFloat,
                                                 &rawInput));
    ort::Handle<ort::Value> input(rawInput, api.ReleaseValue);

    const char* inName = model.inputName.c_str();
    const char* outName = model.outputName.c_str();
    const ort::Value* inputs[1] = {input.get()};
    ort::Value* rawOutput = nullptr;
    const ort::RunOptions* runOptions = after == AfterRun::ReleaseArena ? model.releasing.get() : nullptr;
    api.check(api.Run(model.session.get(), runOptions, &inName, inputs, 1, &outName, 1, &rawOutput));
    ort::Handle<ort::Value> output(rawOutput, api.ReleaseValue);

    // A model file with another output type would make the copy below read
    // past the runtime's buffer; refuse it.
    int isTensor = 0;
    api.check(api.IsTensor(output.get(), &isTensor));
    if (!isTensor)
        throw OrtError("model output 0 is not a tensor", 2);
    ort::TypeShapeInfo* rawShape = nullptr;
    api.check(api.GetTensorTypeAndShape(output.get(), &rawShape));
    ort::Handle<ort::TypeShapeInfo> typeShape(rawShape, api.ReleaseTypeShapeInfo);
    int elementType = 0;
    api.check(api.GetTensorElementType(typeShape.get(), &elementType));
    if (elementType != ort::kElementFloat)
        throw OrtError("model output 0 is not a float tensor (element type " + std::to_string(elementType) + ")", 2);

    ModelOutput out;
    size_t rank = 0;
    api.check(api.GetDimensionsCount(typeShape.get(), &rank));
    out.dims.resize(rank);
    api.check(api.GetDimensions(typeShape.get(), out.dims.data(), rank));
    size_t count = 0;
    api.check(api.GetTensorShapeElementCount(typeShape.get(), &count));
    void* data = nullptr;
    api.check(api.GetTensorMutableData(output.get(), &data));
    const float* values = static_cast<const float*>(data);
    out.values.assign(values, values + count);
    return out;
}

QImage opaqueImage(const QImage& image)
{
    if (image.hasAlphaChannel()) {
        QImage out(image.size(), QImage::Format_RGB32);
        out.fill(Qt::white);
        QImage source = image;
        source.setDevicePixelRatio(1.0);
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(0, 0, source);
        return out;
    }
    if (image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

OcrTensor imageToTensor(const QImage& rgb32, int width, int height, Normalization norm)
{
    OcrTensor t;
    t.width = std::max(width, 0);
    t.height = std::max(height, 0);
    const size_t plane = size_t(t.width) * size_t(t.height);
    t.data.assign(plane * 3, 0.0f);
    // Plane 0 is blue, 1 green, 2 red; each colour keeps its own statistics.
    float mean[3] = {0.5f, 0.5f, 0.5f};
    float sd[3] = {0.5f, 0.5f, 0.5f}; // symmetric: (v/255 - 0.5) * 2
    if (norm == Normalization::ImageNet) {
        const float m[3] = {0.406f, 0.456f, 0.485f};
        const float d[3] = {0.225f, 0.224f, 0.229f};
        std::copy(m, m + 3, mean);
        std::copy(d, d + 3, sd);
    }
    const int rows = std::min(t.height, rgb32.height());
    const int cols = std::min(t.width, rgb32.width());
    for (int y = 0; y < rows; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
        float* b = t.data.data() + size_t(y) * t.width;
        float* g = b + plane;
        float* r = g + plane;
        for (int x = 0; x < cols; ++x) {
            const QRgb px = line[x];
            b[x] = (qBlue(px) / 255.0f - mean[0]) / sd[0];
            g[x] = (qGreen(px) / 255.0f - mean[1]) / sd[1];
            r[x] = (qRed(px) / 255.0f - mean[2]) / sd[2];
        }
    }
    return t;
}

QStringList loadDictionary(const QString& path)
{
    QStringList entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    const QByteArray bytes = file.readAll();
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            entries.append(QString::fromUtf8(line)); // spaces are entries too
    }
    return entries;
}

} // namespace kv
