#pragma once

#include "ocr/IOcrEngine.h"

#include <memory>

namespace kv {

// "rapid" (any case) gives the built-in engine when it can run; anything
// else, and a built-in engine that cannot run, gives the system engine
// (Tesseract; stored id "windows"). modelsFolder replaces the built-in
// engine's folder beside the program (tests use it).
std::unique_ptr<IOcrEngine> createOcrEngine(const QString& kind, const QString& modelsFolder = {});

// The stored id of the engine made: "rapid" for the built-in one, else
// "windows" (the asked kind may have fallen back).
QString ocrEngineId(const IOcrEngine& engine);

// Exactly one id: "rapid" when the built-in engine can run, else "windows".
QStringList ocrEngineChoices(const QString& modelsFolder = {});

} // namespace kv
