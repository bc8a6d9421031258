#pragma once

#include "ocr/OcrTypes.h"

#include <QFuture>
#include <QImage>
#include <QObject>
#include <QStringList>

namespace kv {

// One text recognition engine. Created, called and destroyed on the GUI
// thread; every recognition runs on the engine's own worker thread.
class IOcrEngine : public QObject {
    Q_OBJECT
public:
    explicit IOcrEngine(QObject* parent = nullptr);
    ~IOcrEngine() override;

    virtual bool isAvailable() const = 0;
    virtual QStringList availableLanguages() = 0;
    // Returns at once. Exactly one result is reported, failures included; an
    // empty tag means automatic. The engine keeps its own copy of the image.
    virtual QFuture<Result<OcrResult>> recognize(const QImage& image, const QString& languageTag) = 0;

    // Returns at once; loads on the worker what the first recognition would
    // otherwise wait for. Called when a recognition may be near (a snip or
    // a pinned image has the focus); cheap when done already.
    virtual void prepare() {}

    // The id the last recognize() call gave its request (0 before the first).
    // partialResult carries it, so progress reaches only that request's view.
    quint64 lastRequestId() const { return lastRequestId_; }

signals:
    // Emitted from the worker thread: the lines read so far of the request
    // requestId, done of total regions finished. The final result comes only
    // through the future.
    void partialResult(kv::OcrResult soFar, int done, int total, quint64 requestId);

protected:
    quint64 nextRequestId() { return ++lastRequestId_; }

private:
    quint64 lastRequestId_ = 0;
};

} // namespace kv
