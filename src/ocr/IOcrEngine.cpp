/*
 * Registers the result types with Qt's meta-type system on engine construction, so queued signals
 * can carry them between threads.
 */
#include "ocr/IOcrEngine.h"

namespace kv {

void registerOcrMetaTypes()
{
    qRegisterMetaType<kv::OcrResult>("kv::OcrResult");
    qRegisterMetaType<kv::Result<kv::OcrResult>>("kv::Result<kv::OcrResult>");
}

IOcrEngine::IOcrEngine(QObject* parent)
    : QObject(parent)
{
    registerOcrMetaTypes();
}

IOcrEngine::~IOcrEngine() = default;

} // namespace kv

#include "moc_IOcrEngine.cpp"
