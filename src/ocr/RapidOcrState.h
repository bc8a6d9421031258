#pragma once

#include "ocr/ModelSession.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace kv {

// One recogniser of the built-in engine: its model, its character list and
// the language tags it serves (the first is the one its results report).
struct RecognizerModel {
    QString modelFile;
    QString dictionaryFile;
    QStringList languages;
};

namespace rapid {
inline constexpr const char* kDetectorFile = "ch_PP-OCRv4_det_mobile.onnx";
inline constexpr const char* kClassifierFile = "ch_ppocr_mobile_v2.0_cls_mobile.onnx";
} // namespace rapid

// The recognisers in lookup order; the first entry is every lookup's fallback.
const std::vector<RecognizerModel>& recognizerModelTable();

// "pt_BR" -> "pt", "zh-Hant-TW" -> "zh", "EN" -> "en".
QString primaryLanguage(const QString& tag);

// The entry serving a tag: exact tag ignoring case, else same primary
// language, else the first entry (also for an empty tag).
const RecognizerModel& findRecognizerModel(const QString& tag);

bool hasModelFiles(const QString& folder, const RecognizerModel& entry);

// Every loaded model and character list of one models folder; lives on the
// worker thread only.
struct RapidOcrState {
    explicit RapidOcrState(QString folder);
    ~RapidOcrState();

    ort::Environment environment; // released after every session below
    QString modelsFolder;
    std::unique_ptr<ModelSession> detector;
    std::unique_ptr<ModelSession> classifier;
    bool classifierFailed = false; // a broken optional file is reported once
    std::map<QString, std::unique_ptr<ModelSession>> recognizers;
    std::map<QString, QStringList> dictionaries;
};

// Loaded on first use and kept; a failed load throws OrtError and caches
// nothing, so the next call tries again.
ModelSession& detectorSession(RapidOcrState& state);
ModelSession& recognizerSession(RapidOcrState& state, const RecognizerModel& entry);
// Null while the optional file is missing or broken (logged once).
ModelSession* classifierSession(RapidOcrState& state);
// Throws std::runtime_error for an empty or unreadable list, which would
// otherwise make every recognition "succeed" with no text.
const QStringList& dictionaryFor(RapidOcrState& state, const RecognizerModel& entry);

// Loads the detector, the classifier and the first recogniser with its
// character list, and runs each once on a blank input. Throws OrtError.
void warmUp(RapidOcrState& state);

// Hands back what the sessions' memory arenas hold beyond one tiny run: a
// recognition's buffers would otherwise stay with the program for its whole
// life. Throws OrtError.
void releaseArenas(RapidOcrState& state);

// After a recognition: releaseArenas (a failure is only logged), then the
// freed heap memory goes back to the system.
void releaseMemory(RapidOcrState& state);

} // namespace kv
