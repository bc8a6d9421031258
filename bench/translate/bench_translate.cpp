// The translation clients' own cost on top of the network: 100 translations
// of a 5 KB text against a loopback server, beside the same POST made with a
// bare QNetworkAccessManager in the same run, and the resident memory before
// and after.
#include "core/Config.h"
#include "translate/GoogleTranslator.h"
#include "translate/Translator.h"
#include "FakeHttpServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

// Both request benchmarks send this many per iteration, so their times compare directly.
constexpr int kRequests = 100;

// Reads the figure from the VmRSS line; stol skips the padding after the colon and stops at the
// unit. Gives 0 when no such line is found.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Each sentence is 55 characters once the number is padded to three places; doubled to 110 and cut
// to 100, fifty of them make 5000 characters.
QStringList fiveKilobytes()
{
    QStringList paragraphs;
    for (int i = 0; i < 50; ++i)
        paragraphs.append(QStringLiteral("Paragraph %1 of the text, long enough to matter here. ").arg(i, 3).repeated(2).left(100));
    return paragraphs;
}

// A JSON array with one 100-character string per paragraph; only the number of paragraphs matters,
// not their text. Two paragraphs give ["x…","x…"].
QByteArray replyFor(const QStringList& paragraphs)
{
    QByteArray body = "[";
    for (int i = 0; i < paragraphs.size(); ++i)
        body += (i ? ",\"" : "\"") + QByteArray(100, 'x') + "\"";
    return body + "]";
}

struct Server {
    kv::test::FakeHttpServer http;
    Server(const QStringList& paragraphs)
    {
        http.listen();
        http.respond(200, replyFor(paragraphs));
        qputenv("KV_TRANSLATE_GOOGLE_URL", http.url().toUtf8());
    }
};

// Made on the first call and kept until the process ends, so the benchmarks share one server and
// the environment variable is set once.
Server& server()
{
    static Server s(fiveKilobytes());
    return s;
}

// Turns the asynchronous call into a blocking one by running a local event loop until the future
// finishes.
bool translateOnce(kv::ITranslator& translator, const QStringList& paragraphs)
{
    QFuture<kv::Result<kv::Translation>> f = translator.translate(paragraphs, QStringLiteral("de"), QString());
    QFutureWatcher<kv::Result<kv::Translation>> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(f);
    // The watcher reports through this thread's event queue, so a future that finishes between
    // this check and exec() still ends the loop.
    if (!f.isFinished())
        loop.exec();
    // A cancelled future can finish with no result, so the count is checked before result() is
    // read.
    return f.resultCount() > 0 && f.result().ok;
}

void BM_GoogleTranslate5KB(benchmark::State& state)
{
    const QStringList paragraphs = fiveKilobytes();
    Server& s = server();
    kv::GoogleTranslator translator;
    // Warm: the connection, the buffers and Qt's network thread exist.
    for (int i = 0; i < 10; ++i)
        translateOnce(translator, paragraphs);
    // The server's own record of requests is dropped as they come, so the
    // growth below is the client's.
    s.http.clearRequests();
    int served = 0;
    const long before = residentKiB();
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            if (!translateOnce(translator, paragraphs))
                state.SkipWithError("translation failed");
            served += int(s.http.requests().size());
            s.http.clearRequests();
        }
    }
    state.counters["requests"] = served;
    // Taken against the figure after the warm-up, so first-use allocations are left out.
    state.counters["rss_growth_KiB"] = double(residentKiB() - before);
    // Rate and invert together give seconds per request: 20 iterations of 100 in 4 s are 500 per
    // second, shown as 2 ms.
    state.counters["per_request"] =
        benchmark::Counter(double(kRequests) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    s.http.clearRequests();
}
// The fixed count keeps the memory growth comparable between runs, always over 2000 translations.
// Real time is used because waiting for a reply costs hardly any CPU time.
BENCHMARK(BM_GoogleTranslate5KB)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The baseline: the same POST and reply without the client around it.
void BM_BarePost5KB(benchmark::State& state)
{
    const QStringList paragraphs = fiveKilobytes();
    // Called before googleUrl() below, since the server's constructor sets the address in the
    // environment.
    Server& s = server();
    QNetworkAccessManager network;
    // Body and URL are built once, outside the timing, so the loop measures only the POST and its
    // reply.
    const QByteArray body = kv::googleBody(paragraphs);
    const QUrl url = kv::googleUrl(QStringLiteral("de"), QString());
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            QNetworkRequest request(url);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
            QNetworkReply* reply = network.post(request, body);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            benchmark::DoNotOptimize(reply->readAll());
            // Deleting directly is allowed here: the loop has returned, so the reply is not in the
            // middle of emitting finished.
            delete reply;
        }
    }
    state.counters["per_request"] =
        benchmark::Counter(double(kRequests) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    s.http.clearRequests();
}
BENCHMARK(BM_BarePost5KB)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// A thousand lines of 49 letters, with a second newline after every tenth: 50,100 characters in
// 100 blocks of ten lines.
void BM_SplitParagraphs50K(benchmark::State& state)
{
    QString text;
    for (int i = 0; i < 1000; ++i)
        text += QString(49, QLatin1Char('a' + i % 26)) + (i % 10 == 9 ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::splitParagraphs(text));
}
BENCHMARK(BM_SplitParagraphs50K)->Unit(benchmark::kMicrosecond);

} // namespace

KV_BENCHMARK_MAIN(QCoreApplication)
