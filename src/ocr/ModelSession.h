#pragma once

#include "ocr/OrtBinding.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kv {

// One image as model input: planar float data, shape {1, channels, h, w}.
struct OcrTensor {
    std::vector<float> data;
    int channels = 3;
    int height = 0;
    int width = 0;
};

// One loaded model with the names of its first input and first output.
struct ModelSession {
    const ort::Api* api = nullptr;
    ort::Handle<ort::Session> session;
    // Run options that hand the session's memory arena back after the run.
    ort::Handle<ort::RunOptions> releasing;
    std::string inputName;
    std::string outputName;
};

// Output 0 of one run: its shape and a copy of its values.
struct ModelOutput {
    std::vector<float> values;
    std::vector<int64_t> dims;
};

// The threads a recognition may keep busy: one per processor, 1 to 4.
int ocrThreadCount();

// intraOpThreads that sleep rather than spin between operators, full graph
// optimisation. Throws OrtError.
ModelSession loadSession(const ort::Environment& env, const QString& path, int intraOpThreads = ocrThreadCount());

// Runs the model once on the tensor (wrapped, not copied) and copies out
// output 0. Throws OrtError, also when output 0 is not a float tensor.
// ReleaseArena hands back what the session's memory arena holds once the
// run is over.
enum class AfterRun { KeepArena, ReleaseArena };
ModelOutput runModel(const ModelSession& model, const OcrTensor& tensor, AfterRun after = AfterRun::KeepArena);

enum class Normalization { Symmetric, ImageNet };

// RGB32 with white under any transparency; an RGB32 image is shared as is.
QImage opaqueImage(const QImage& image);

// Planes blue, green, red of an RGB32 image into a width x height tensor,
// zero outside the image.
OcrTensor imageToTensor(const QImage& rgb32, int width, int height, Normalization norm);

// One entry per non-empty line (UTF-8, one trailing CR dropped); a file that
// cannot be opened gives an empty list.
QStringList loadDictionary(const QString& path);

} // namespace kv
