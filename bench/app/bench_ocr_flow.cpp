// Ctrl+T on a snip as the user waits for it: from the recognition request to
// the first recognised line painted in the dialog, and to the complete text
// painted, with the built-in engine (4 threads) on a 1280x720 snip of a
// text-heavy window; the time the request itself holds the GUI thread
// (opening the dialog) and the longest stall of its event loop meanwhile;
// on the worker's side, when the regions were found (`detected_ms`) and when
// the first line left it (`engine_first_line_ms`). "cold" is the first Ctrl+T after start (the models load),
// "warm" every later one. "read_ahead_at_start" is the first Ctrl+T after
// the models were read ahead long before (once at the program's start);
// "on_focus" the first Ctrl+T when the read-ahead starts as the snip overlay
// gets the focus, kGestureMs before the Ctrl+T (the user drags a selection
// first); `read_ahead_ms` is how long that read took.

#include "app/OcrFlow.h"
#include "core/Config.h"
#include "ocr/IOcrEngine.h"
#include "ocr/OcrEngineFactory.h"
#include "ocr/OcrResultDialog.h"

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace kv;

namespace {

QString models()
{
    return qEnvironmentVariable("KV_BIN_DIR") + "/ocr-models";
}

// A window full of text: 18 lines of 20 px DejaVu Sans.
QImage textWindow()
{
    QImage img(1280, 720, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QFont f("DejaVu Sans");
    f.setPixelSize(20);
    p.setFont(f);
    for (int i = 0; i < 18; ++i)
        p.drawText(QPoint(24, 36 + i * 38),
                   QStringLiteral("Item %1: the nightly build checked 2,480 files and 17 of them need a review").arg(i + 1));
    return img;
}

// Times one recognition as the dialog shows it: the first paint of its text
// box after the first line arrived, and the first paint after the progress
// line went (the complete text is in by then).
class DialogProbe : public QObject {
public:
    DialogProbe(OcrResultDialog* dialog, const QElapsedTimer& clock)
        : clock_(clock)
        , text_(dialog->findChild<QPlainTextEdit*>(QStringLiteral("ocrText")))
        , progress_(dialog->findChild<QLabel*>(QStringLiteral("ocrProgress")))
    {
        text_->viewport()->installEventFilter(this);
        progress_->installEventFilter(this);
    }

    qint64 firstLineMs = -1;
    qint64 completeMs = -1;
    bool finished = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == progress_ && event->type() == QEvent::Hide)
            finished = true;
        if (watched == text_->viewport() && event->type() == QEvent::Paint) {
            if (firstLineMs < 0 && !text_->toPlainText().isEmpty())
                firstLineMs = clock_.elapsed();
            if (finished && completeMs < 0)
                completeMs = clock_.elapsed();
        }
        return false;
    }

private:
    const QElapsedTimer& clock_;
    QPlainTextEdit* text_;
    QLabel* progress_;
};

OcrResultDialog* newestDialog(const QList<QWidget*>& before)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<OcrResultDialog*>(w); d && !before.contains(w))
            return d;
    return nullptr;
}

enum class Before { Nothing, Recognitions, ReadAheadAtStart, ReadAheadOnFocus };

// The quickest drag of a selection and Ctrl+T after the overlay shows.
constexpr int kGestureMs = 500;

QElapsedTimer readAheadClock;
std::atomic<qint64> readAheadDoneMs{-1};

void noteReadAhead(QtMsgType, const QMessageLogContext&, const QString& message)
{
    if (message.contains(QStringLiteral("OCR models read ahead in ")))
        readAheadDoneMs = readAheadClock.elapsed();
}

// A new engine whose models are read ahead; waits `waitMs`, or until the
// read is done when negative. readMs is the read's time, or -1 when the
// wait ended first.
std::unique_ptr<IOcrEngine> readAheadEngine(int waitMs, double& readMs)
{
    auto engine = createOcrEngine(QStringLiteral("rapid"), models());
    readAheadDoneMs = -1;
    readAheadClock.start();
    engine->prepare();
    while (waitMs < 0 ? readAheadDoneMs < 0 && readAheadClock.elapsed() < 60000 : readAheadClock.elapsed() < waitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    readMs = double(readAheadDoneMs.load());
    return engine;
}

void BM_CtrlTToText(benchmark::State& state, Before ahead)
{
    const bool warm = ahead == Before::Recognitions;
    // Log lines are only looked at for the read-ahead's end.
    const QtMessageHandler oldHandler = qInstallMessageHandler(noteReadAhead);
    QTemporaryDir dir;
    Config config(dir.filePath(QStringLiteral("config.ini")));
    config.setValue("Ocr/language", QStringLiteral("en-US"));
    std::unique_ptr<IOcrEngine> engine;
    OcrFlow flow(&config, [&engine] { return engine.get(); }, [] { return static_cast<ITranslator*>(nullptr); });
    const QImage snip = textWindow();
    if (warm) {
        engine = createOcrEngine(QStringLiteral("rapid"), models());
        engine->recognize(snip, QStringLiteral("en-US")).waitForFinished();
    }
    double requestSum = 0, firstSum = 0, completeSum = 0, worstStall = 0;
    // Where the time to the first line goes: the worker's own moments, taken
    // on the worker thread as each partial result leaves it.
    double detectedSum = 0, engineFirstSum = 0, readAheadMs = -1, readAheadSum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (ahead == Before::Nothing)
            engine = createOcrEngine(QStringLiteral("rapid"), models());
        if (ahead == Before::ReadAheadAtStart || ahead == Before::ReadAheadOnFocus)
            engine = readAheadEngine(ahead == Before::ReadAheadOnFocus ? kGestureMs : -1, readAheadMs);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstStall = std::max(worstStall, double(clock.elapsed() - lastTick - 10));
            lastTick = clock.elapsed();
        });
        tick.start(10);
        qint64 detectedMs = -1, engineFirstMs = -1;
        const QMetaObject::Connection moments = QObject::connect(
            engine.get(), &IOcrEngine::partialResult, engine.get(),
            [&](const OcrResult& soFar, int done, int, quint64) {
                if (done == 0 && detectedMs < 0)
                    detectedMs = clock.elapsed();
                if (!soFar.lines.isEmpty() && engineFirstMs < 0)
                    engineFirstMs = clock.elapsed();
            },
            Qt::DirectConnection);
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        flow.runOcr(snip);
        requestSum += double(clock.nsecsElapsed()) / 1e6;
        OcrResultDialog* dialog = newestDialog(before);
        if (!dialog) {
            state.SkipWithError("no dialog opened");
            break;
        }
        DialogProbe probe(dialog, clock);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (probe.completeMs >= 0)
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        QObject::disconnect(moments);
        if (ahead == Before::ReadAheadOnFocus && readAheadMs < 0)
            readAheadMs = double(readAheadDoneMs.load()); // it ended after the gesture
        readAheadSum += readAheadMs;
        detectedSum += double(detectedMs);
        engineFirstSum += double(engineFirstMs);
        state.SetIterationTime(double(probe.completeMs) / 1000.0);
        firstSum += double(probe.firstLineMs);
        completeSum += double(probe.completeMs);
        state.counters["lines"] = double(dialog->result().lines.size());
        delete dialog;
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["request_ms"] = requestSum / n;
    state.counters["first_line_ms"] = firstSum / n;
    state.counters["complete_ms"] = completeSum / n;
    state.counters["detected_ms"] = detectedSum / n;
    state.counters["engine_first_line_ms"] = engineFirstSum / n;
    state.counters["worst_stall_ms"] = worstStall;
    if (ahead == Before::ReadAheadAtStart || ahead == Before::ReadAheadOnFocus)
        state.counters["read_ahead_ms"] = readAheadSum / n;
    qInstallMessageHandler(oldHandler);
}
BENCHMARK_CAPTURE(BM_CtrlTToText, cold, Before::Nothing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_CtrlTToText, warm, Before::Recognitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CtrlTToText, read_ahead_at_start, Before::ReadAheadAtStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CtrlTToText, on_focus, Before::ReadAheadOnFocus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
