#include "ocr/RapidOcrState.h"

#include "core/Log.h"

#include <QFileInfo>

#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kv {

const std::vector<RecognizerModel>& recognizerModelTable()
{
    static const std::vector<RecognizerModel> table = {
        {"ch_PP-OCRv4_rec_mobile.onnx", "ppocr_keys_v1.txt", {"zh-Hans-CN", "en-US"}},
        {"japan_PP-OCRv4_rec_mobile.onnx", "japan_dict.txt", {"ja-JP"}},
        {"korean_PP-OCRv4_rec_mobile.onnx", "korean_dict.txt", {"ko-KR"}},
        {"latin_PP-OCRv3_rec_mobile.onnx",
         "latin_dict.txt",
         {"fr-FR", "de-DE", "es-ES", "it-IT", "pt-BR", "pt-PT", "nl-NL", "pl-PL", "cs-CZ", "tr-TR", "vi-VN", "sv-SE",
          "fi-FI", "lt-LT"}},
    };
    return table;
}

QString primaryLanguage(const QString& tag)
{
    return tag.section('-', 0, 0).section('_', 0, 0).toLower();
}

const RecognizerModel& findRecognizerModel(const QString& tag)
{
    const auto& table = recognizerModelTable();
    if (tag.isEmpty())
        return table.front();
    for (const RecognizerModel& e : table)
        for (const QString& t : e.languages)
            if (t.compare(tag, Qt::CaseInsensitive) == 0)
                return e;
    const QString primary = primaryLanguage(tag);
    for (const RecognizerModel& e : table)
        for (const QString& t : e.languages)
            if (primaryLanguage(t) == primary)
                return e;
    return table.front();
}

bool hasModelFiles(const QString& folder, const RecognizerModel& entry)
{
    return QFileInfo::exists(folder + "/" + entry.modelFile) && QFileInfo::exists(folder + "/" + entry.dictionaryFile);
}

RapidOcrState::RapidOcrState(QString folder)
    : modelsFolder(std::move(folder))
{
}

RapidOcrState::~RapidOcrState()
{
    // Sessions before the environment.
    detector.reset();
    classifier.reset();
    recognizers.clear();
}

ModelSession& detectorSession(RapidOcrState& state)
{
    if (!state.detector)
        // One thread per run: detection reads several tiles at once.
        state.detector = std::make_unique<ModelSession>(
            loadSession(state.environment, state.modelsFolder + "/" + rapid::kDetectorFile, 1));
    return *state.detector;
}

ModelSession* classifierSession(RapidOcrState& state)
{
    if (state.classifier || state.classifierFailed)
        return state.classifier.get();
    const QString path = state.modelsFolder + "/" + rapid::kClassifierFile;
    if (!QFileInfo::exists(path))
        return nullptr;
    try {
        // One thread per run, as the recognisers: it runs on the threads
        // that read the lines, several at once.
        state.classifier = std::make_unique<ModelSession>(loadSession(state.environment, path, 1));
    } catch (const OrtError& e) {
        // The classifier is optional: go on without turning crops.
        state.classifierFailed = true;
        logWarning("ocr.rapid", QStringLiteral("Angle classifier not used: %1").arg(ortErrorText(e)));
    }
    return state.classifier.get();
}

ModelSession& recognizerSession(RapidOcrState& state, const RecognizerModel& entry)
{
    auto it = state.recognizers.find(entry.modelFile);
    if (it == state.recognizers.end()) {
        // One thread per run: recognizeLines reads several lines at once,
        // which keeps the threads far busier than splitting each small
        // operator of one line among them.
        auto session = std::make_unique<ModelSession>(
            loadSession(state.environment, state.modelsFolder + "/" + entry.modelFile, 1));
        it = state.recognizers.emplace(entry.modelFile, std::move(session)).first;
    }
    return *it->second;
}

const QStringList& dictionaryFor(RapidOcrState& state, const RecognizerModel& entry)
{
    auto it = state.dictionaries.find(entry.dictionaryFile);
    if (it == state.dictionaries.end())
        it = state.dictionaries.emplace(entry.dictionaryFile,
                                        loadDictionary(state.modelsFolder + "/" + entry.dictionaryFile)).first;
    if (it->second.isEmpty()) {
        logWarning("ocr.rapid", QStringLiteral("Character list %1 is empty or unreadable").arg(entry.dictionaryFile));
        throw std::runtime_error("the character list " + entry.dictionaryFile.toStdString() + " is empty or unreadable");
    }
    return it->second;
}

namespace {

// One run of a session on a white input of the given size.
void runBlank(const ModelSession& session, int width, int height, Normalization normalization,
              AfterRun after = AfterRun::KeepArena)
{
    QImage blank(width, height, QImage::Format_RGB32);
    blank.fill(Qt::white);
    runModel(session, imageToTensor(blank, width, height, normalization), after);
}

} // namespace

void warmUp(RapidOcrState& state)
{
    const RecognizerModel& first = recognizerModelTable().front();
    ModelSession& detector = detectorSession(state);
    ModelSession* classifier = classifierSession(state);
    if (!hasModelFiles(state.modelsFolder, first))
        return;
    ModelSession& recognizer = recognizerSession(state, first);
    dictionaryFor(state, first);
    // A session's first run sets up its kernels; a small blank input pays
    // for that now.
    runBlank(detector, 64, 64, Normalization::ImageNet);
    if (classifier)
        runBlank(*classifier, 192, 48, Normalization::Symmetric);
    runBlank(recognizer, 64, 48, Normalization::Symmetric);
}

void releaseMemory(RapidOcrState& state)
{
    try {
        releaseArenas(state);
    } catch (const OrtError& e) {
        logWarning("ocr", QStringLiteral("Releasing the OCR buffers failed: %1").arg(ortErrorText(e)));
    }
    // The buffers were freed on the worker and reader threads, whose heaps
    // would keep them (a full screen's tiles and lines) for the rest of the
    // program's life.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void releaseArenas(RapidOcrState& state)
{
    if (state.detector)
        runBlank(*state.detector, 32, 32, Normalization::ImageNet, AfterRun::ReleaseArena);
    if (state.classifier)
        runBlank(*state.classifier, 192, 48, Normalization::Symmetric, AfterRun::ReleaseArena);
    for (const auto& [file, session] : state.recognizers)
        runBlank(*session, 16, 48, Normalization::Symmetric, AfterRun::ReleaseArena);
}

} // namespace kv
