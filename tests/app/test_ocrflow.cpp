// Recognition and translation as the user meets them: the dialog filling in
// while a scripted engine works, errors, language re-runs, two dialogs at
// once, engines and translators replaced mid-request, translation through a
// loopback server speaking Google's protocol, and the real engines.
#include "app/OcrFlow.h"
#include "core/Config.h"
#include "ocr/IOcrEngine.h"
#include "ocr/OcrEngineFactory.h"
#include "ocr/OcrResultDialog.h"
#include "ocr/TessOcrEngine.h"
#include "translate/DeepLTranslator.h"
#include "FakeHttpServer.h"
#include "DialogHelpers.h"
#include "OcrFixtures.h"
#include "SyntheticImages.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

using namespace kv;
using kv::test::FakeHttpServer;
using kv::test::ModalDialogReader;
using kv::test::child;

namespace {

// Drives OcrFlow through its dialogs: runOcr opens one and hands the picture to the engine, the
// test ends that request by hand through ScriptedEngine, and pickTarget sends the dialog's text
// through a translator to a loopback server. The flow reaches engine and translator through
// lambdas that read engine_ and translator_, so a test can replace either under a live flow. init
// builds a new set for each test row and cleanup takes it down, dialogs first. Many effects arrive
// through the event loop, which is why checks wait for up to kWaitMs; a check without a wait
// states that the effect is immediate.
constexpr int kWaitMs = 60000;

// The text is kept as given while blank lines get no OcrLine: "a\n\nb" gives two lines, and an
// empty text gives none.
OcrResult resultOf(const QString& text)
{
    OcrResult r;
    r.text = text;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        r.lines.append(OcrLine{line, {}, {}});
    return r;
}

// An engine whose every request waits for the test to end it.
class ScriptedEngine : public IOcrEngine {
public:
    struct Call {
        QImage image;
        QString tag;
        quint64 id;
        // QPromise can be moved but not copied; the shared pointer lets a Call sit in a QList,
        // which copies its elements.
        std::shared_ptr<QPromise<OcrOutcome>> promise;
    };

    bool available = true;
    // The order counts: languagePickRecognisesAgainInTheSameDialog presses End and expects
    // zh-Hans-CN to be last.
    QStringList languages{"en-US", "zh-Hans-CN"};
    // A request's index here is the call number that progress and finish take. Each new engine
    // starts again at 0.
    QList<Call> calls;

    bool isAvailable() const override { return available; }
    QStringList availableLanguages() override { return languages; }
    // The future returned is running and stays without a result until finish is called for this
    // request. The id is kept so that progress can report under the request it belongs to.
    QFuture<OcrOutcome> recognize(const QImage& image, const QString& tag) override
    {
        auto promise = std::make_shared<QPromise<OcrOutcome>>();
        promise->start();
        calls.append(Call{image, tag, nextRequestId(), promise});
        return promise->future();
    }

    // From a thread of its own, as the engines' workers report.
    void progress(int call, const QString& soFar, int done, int total)
    {
        const quint64 id = calls.at(call).id;
        // The thread is joined before progress returns, so capturing the arguments by reference
        // holds. The signal has been emitted by then, but a receiver in the main thread gets it
        // queued, when the event loop next runs; callers therefore wait for its effect.
        std::thread([&] { Q_EMIT partialResult(resultOf(soFar), done, total, id); }).join();
    }
    void finish(int call, const OcrOutcome& outcome)
    {
        // The result has to go in before finish, since a finished promise takes no more results
        // and the flow would see a request that ended with none.
        calls[call].promise->addResult(outcome);
        calls[call].promise->finish();
    }
    // Destroyed with requests pending, it leaves their futures cancelled,
    // without a result (the promises are dropped unfinished).
};

// Only visible dialogs count, so one that is closed but not yet deleted is left out. Qt promises
// no order for topLevelWidgets; the comparisons in these tests are with lists of one dialog or
// none.
QList<OcrResultDialog*> openDialogs()
{
    QList<OcrResultDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<OcrResultDialog*>(w); d && d->isVisible())
            out.append(d);
    return out;
}

QString textOf(OcrResultDialog* d)
{
    return child<QPlainTextEdit>(d, "ocrText")->toPlainText();
}

// The label is visible while a recognition runs and hidden once it ends, so tests wait on it where
// no text is expected.
QLabel* progressOf(OcrResultDialog* d)
{
    return child<QLabel>(d, "ocrProgress");
}

// ScriptedEngine never reads the pixels, so a flat picture is enough; tests compare it only to see
// that the same one was passed on.
QImage snip(Qt::GlobalColor colour)
{
    return kv::test::solidPicture(64, 32, colour);
}

} // namespace

class OcrFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<IOcrEngine> engine_;
    std::unique_ptr<ITranslator> translator_;
    std::unique_ptr<OcrFlow> flow_;
    // They listen once for the whole run because their addresses are put in the environment; init
    // clears their requests and replies between tests.
    FakeHttpServer google_, azure_, deepl_;

    // The cast is unchecked: call this only while engine_ holds a ScriptedEngine, not after a test
    // has put a real engine there.
    ScriptedEngine* scripted() { return static_cast<ScriptedEngine*>(engine_.get()); }

    // The dialog the next call opens.
    template <typename F>
    OcrResultDialog* opened(F&& call)
    {
        // Taken before the call, so a dialog left open by an earlier step is not mistaken for the
        // new one. The lists are compared without waiting: a dialog not yet visible when the call
        // returns gives null.
        const QList<OcrResultDialog*> before = openDialogs();
        call();
        for (OcrResultDialog* d : openDialogs())
            if (!before.contains(d))
                return d;
        return nullptr;
    }

    // A watcher among the flow's children stands for a request still being followed; none left
    // means that finished requests leave nothing behind in the flow.
    bool watchersGone() const { return flow_->findChildren<QFutureWatcherBase*>().isEmpty(); }

    void useTranslator(const QString& provider)
    {
        // createTranslator is given nothing but the config, so the provider has to be stored
        // first. The assignment after it destroys the previous translator, which is how
        // translationFailsOrIsCutOff cuts off a hanging request.
        config_->setValue("Translate/provider", provider);
        translator_ = createTranslator(config_.get());
    }

    // A dialog holding text, as after a finished recognition.
    OcrResultDialog* dialogWithText(const QString& text)
    {
        OcrResultDialog* d = opened([&] { flow_->runOcr(snip(Qt::white)); });
        // The request just made is the last in the list: with one earlier call the size is 2 and
        // the index 1.
        scripted()->finish(int(scripted()->calls.size()) - 1, successResult(resultOf(text)));
        // On failure QTRY_COMPARE leaves its function with a bare return, which a function
        // returning a pointer does not allow. The lambda takes that return, so d is handed back
        // even when the wait has failed.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(textOf(d), text, kWaitMs); }();
        return d;
    }

    void pickTarget(OcrResultDialog* d, const QString& code)
    {
        auto* combo = child<QComboBox>(d, "ocrTranslateTarget");
        // findData gives -1 for a code the box does not offer, and that clears the selection
        // before the click, so callers must pass an offered code.
        combo->setCurrentIndex(combo->findData(code));
        QTest::mouseClick(child<QPushButton>(d, "ocrTranslate"), Qt::LeftButton);
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void unavailableEngineShowsOnlyTheError_data();
    void unavailableEngineShowsOnlyTheError();
    void progressThenResultFillTheDialog();
    void languagePickRecognisesAgainInTheSameDialog();
    void failedFirstRunLeavesNoDialog();
    void twoDialogsNeverShareText();
    void closedDialogDropsTheLateResult_data();
    void closedDialogDropsTheLateResult();
    void engineReplacedMidRun_data();
    void engineReplacedMidRun();
    void translationOfTheDialogText();
    void translationRefused_data();
    void translationRefused();
    void translationFailsOrIsCutOff();
    void translationTarget_data();
    void translationTarget();
    void builtInEngineEndToEnd();
    void builtInEngineReplacedMidRun();
};

void OcrFlowTest::initTestCase()
{
    // A proxy named in the environment could draw the requests away from the loopback servers.
    for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(v);
    for (FakeHttpServer* s : {&google_, &azure_, &deepl_})
        QVERIFY(s->listen());
    // Set before init creates the first translator. Both DeepL addresses lead to deepl_, so its
    // request count covers whichever of the two is used.
    qputenv("KV_TRANSLATE_GOOGLE_URL", google_.url().toUtf8());
    qputenv("KV_TRANSLATE_AZURE_URL", azure_.url().toUtf8());
    qputenv("KV_TRANSLATE_DEEPL_FREE_URL", deepl_.url().toUtf8());
    qputenv("KV_TRANSLATE_DEEPL_PAID_URL", deepl_.url().toUtf8());
}

void OcrFlowTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<Config>(dir_->filePath("config.ini"));
    engine_ = std::make_unique<ScriptedEngine>();
    useTranslator("google");
    // Lambdas instead of plain pointers: each call reads the member anew, so the flow gets the
    // current engine or translator after a test has replaced it.
    flow_ = std::make_unique<OcrFlow>(config_.get(), [this] { return engine_.get(); },
                                      [this] { return translator_.get(); });
    for (FakeHttpServer* s : {&google_, &azure_, &deepl_}) {
        s->clearRequests();
        s->respond(200, "[]");
    }
    // The setter is static, so the key translationRefused sets would last into later tests if it
    // were not set anew here.
    DeepLTranslator::setBuiltinKeyForTesting(QString());
}

void OcrFlowTest::cleanup()
{
    // Dialogs go while the flow and engine they belong to still exist. One left by a failed test
    // would otherwise show up in the next test's openDialogs.
    for (OcrResultDialog* d : openDialogs())
        delete d;
    // The flow goes before the translator, engine and config, since its lambdas and its config
    // pointer lead to them.
    flow_.reset();
    translator_.reset();
    engine_.reset();
    config_.reset();
    dir_.reset();
}

void OcrFlowTest::unavailableEngineShowsOnlyTheError_data()
{
    QTest::addColumn<bool>("tesseract"); // the real system engine with no language data at all
    QTest::newRow("engine cannot run") << false;
    QTest::newRow("no tesseract language") << true;
}

void OcrFlowTest::unavailableEngineShowsOnlyTheError()
{
    QFETCH(bool, tesseract);
    QTemporaryDir emptyTessdata;
    if (tesseract) {
        // Set before the engine is constructed, so that language data installed on the machine is
        // not found.
        qputenv("TESSDATA_PREFIX", emptyTessdata.path().toUtf8());
        engine_ = std::make_unique<TessOcrEngine>();
    } else {
        scripted()->available = false;
    }
    ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    // Armed before runOcr because the error is shown while runOcr is still running: the count is
    // checked right after it, without a wait.
    reader.arm();
    flow_->runOcr(snip(Qt::white));
    QCOMPARE(reader.seen, 1);
    QVERIFY2(reader.text.contains("No OCR language pack is installed."), qPrintable(reader.text));
    QVERIFY(reader.text.contains("tesseract-ocr-eng"));
    // No recognition dialog was opened for this request, so the error has none to name as its
    // parent.
    QVERIFY(!reader.parent);
    QVERIFY(openDialogs().isEmpty());
    // An engine that says it cannot run is given no request. The Tesseract row has no call list to
    // look at.
    if (!tesseract)
        QVERIFY(scripted()->calls.isEmpty());
    qunsetenv("TESSDATA_PREFIX");
}

void OcrFlowTest::progressThenResultFillTheDialog()
{
    // Stored before runOcr, as both the tag given to the engine and the entry shown in the
    // language box come from it.
    config_->setValue("Ocr/language", "zh-Hans-CN");
    const QImage image = snip(Qt::white);
    OcrResultDialog* d = opened([&] { flow_->runOcr(image); });
    QVERIFY(d);
    QCOMPARE(scripted()->calls.size(), 1);
    QCOMPARE(scripted()->calls[0].tag, QStringLiteral("zh-Hans-CN"));
    QCOMPARE(scripted()->calls[0].image, image);
    auto* language = child<QComboBox>(d, "ocrLanguage");
    QCOMPARE(language->currentData().toString(), QStringLiteral("zh-Hans-CN"));
    QVERIFY(!language->isEnabled());
    QVERIFY(progressOf(d)->isVisible());
    QVERIFY(child<QComboBox>(d, "ocrTranslateTarget")->count() > 0);

    // A report of 0 lines done out of 2, with no text, moves the label and leaves the text box
    // empty.
    scripted()->progress(0, "", 0, 2);
    QTRY_COMPARE_WITH_TIMEOUT(progressOf(d)->text(), QStringLiteral("Recognizing... 0 / 2 lines"), kWaitMs);
    QCOMPARE(textOf(d), QString());
    scripted()->progress(0, "first line", 1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(d), QStringLiteral("first line"), kWaitMs);
    // No wait is needed here: text and count come from the same report, and the text has arrived.
    QCOMPARE(progressOf(d)->text(), QStringLiteral("Recognizing... 1 / 2 lines"));

    scripted()->finish(0, successResult(resultOf("first line\nsecond line")));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(d), QStringLiteral("first line\nsecond line"), kWaitMs);
    QVERIFY(!progressOf(d)->isVisible());
    QVERIFY(language->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);
    QCOMPARE(openDialogs(), QList<OcrResultDialog*>{d});

    // Progress that comes after the result changes nothing.
    scripted()->progress(0, "stale", 2, 2);
    // Nothing is expected to change, so there is no condition to wait for; the queued report is
    // delivered first and the text looked at afterwards.
    QCoreApplication::processEvents();
    QCOMPARE(textOf(d), QStringLiteral("first line\nsecond line"));
}

void OcrFlowTest::languagePickRecognisesAgainInTheSameDialog()
{
    const QImage image = snip(Qt::white);
    OcrResultDialog* d = opened([&] { flow_->runOcr(image); });
    scripted()->finish(0, successResult(resultOf("hello")));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(d), QStringLiteral("hello"), kWaitMs);

    // The last entry (Chinese), picked with the keyboard.
    auto* language = child<QComboBox>(d, "ocrLanguage");
    language->setFocus();
    // End goes to the last of the engine's languages. The stored setting and the second request
    // are checked without a wait, as both come about within the key press.
    QTest::keyClick(language, Qt::Key_End);
    QCOMPARE(config_->get<QString>("Ocr/language"), QStringLiteral("zh-Hans-CN"));
    QCOMPARE(scripted()->calls.size(), 2);
    QCOMPARE(scripted()->calls[1].tag, QStringLiteral("zh-Hans-CN"));
    // The re-run gets the first picture again, so the flow has to keep the snip for as long as its
    // dialog can ask for another language.
    QCOMPARE(scripted()->calls[1].image, image);
    QCOMPARE(openDialogs(), QList<OcrResultDialog*>{d});
    QVERIFY(!language->isEnabled());

    // The re-run fails: the error names the dialog as its parent and the
    // text already shown stays.
    ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    reader.arm();
    scripted()->finish(1, failureResult<OcrResult>("Recognition failed: zh"));
    QTRY_COMPARE_WITH_TIMEOUT(reader.seen, 1, kWaitMs);
    QCOMPARE(reader.parent.data(), d);
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);
    QCOMPARE(openDialogs(), QList<OcrResultDialog*>{d});
    QVERIFY(language->isEnabled());
    QCOMPARE(textOf(d), QStringLiteral("hello"));
}

void OcrFlowTest::failedFirstRunLeavesNoDialog()
{
    OcrResultDialog* d = opened([&] { flow_->runOcr(snip(Qt::white)); });
    QVERIFY(d);
    ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    reader.arm();
    scripted()->finish(0, failureResult<OcrResult>("The detector model could not be read."));
    QTRY_COMPARE_WITH_TIMEOUT(reader.seen, 1, kWaitMs);
    QVERIFY(reader.text.contains("The detector model could not be read."));
    QTRY_VERIFY_WITH_TIMEOUT(openDialogs().isEmpty(), kWaitMs);

    // Nothing recognised is no failure: the dialog stays, and, as the engine
    // is not the built-in one, points to the language packages.
    OcrResultDialog* empty = opened([&] { flow_->runOcr(snip(Qt::white)); });
    // This is call 1, as the failed run was call 0 on the same engine. A success holding an empty
    // OcrResult is told apart from a failure.
    scripted()->finish(1, successResult(OcrResult{}));
    QTRY_VERIFY_WITH_TIMEOUT(!progressOf(empty)->isVisible(), kWaitMs);
    QCOMPARE(openDialogs(), QList<OcrResultDialog*>{empty});
    QVERIFY(child<QLabel>(empty, "ocrHint")->isVisible());
    // The one error counted is that of the failed run; the empty result added none.
    QCOMPARE(reader.seen, 1);
}

// The engine queues requests on one worker: while A runs, B waits. A's
// progress must never show in B's dialog, and B failing must not keep A's
// text as its own.
void OcrFlowTest::twoDialogsNeverShareText()
{
    // Call numbers follow the order of opening: A is call 0 and B is call 1.
    OcrResultDialog* a = opened([&] { flow_->runOcr(snip(Qt::white)); });
    OcrResultDialog* b = opened([&] { flow_->runOcr(snip(Qt::black)); });
    QVERIFY(a && b && a != b);
    scripted()->progress(0, "text of A", 1, 3);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(a), QStringLiteral("text of A"), kWaitMs);
    QCOMPARE(textOf(b), QString());
    // The report carried A's request id, so B's label still shows no line count.
    QCOMPARE(progressOf(b)->text(), QStringLiteral("Recognizing..."));

    ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    reader.arm();
    // B ends before A although it was opened later, so results have to be matched by request and
    // not by order.
    scripted()->finish(1, failureResult<OcrResult>("B failed"));
    QTRY_COMPARE_WITH_TIMEOUT(reader.seen, 1, kWaitMs);
    QCOMPARE(reader.text, QStringLiteral("B failed"));
    QTRY_COMPARE_WITH_TIMEOUT(openDialogs(), QList<OcrResultDialog*>{a}, kWaitMs);

    scripted()->finish(0, successResult(resultOf("text of A\nmore of A")));
    QTRY_COMPARE_WITH_TIMEOUT(textOf(a), QStringLiteral("text of A\nmore of A"), kWaitMs);
    QCOMPARE(reader.seen, 1);
}

void OcrFlowTest::closedDialogDropsTheLateResult_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("success") << true;
    QTest::newRow("failure") << false;
}

void OcrFlowTest::closedDialogDropsTheLateResult()
{
    QFETCH(bool, succeeds);
    OcrResultDialog* d = opened([&] { flow_->runOcr(snip(Qt::white)); });
    scripted()->progress(0, "partial", 1, 2);
    QTRY_COMPARE_WITH_TIMEOUT(textOf(d), QStringLiteral("partial"), kWaitMs);
    // QPointer turns null when the dialog is deleted, so the wait below shows that closing deletes
    // it and does not merely hide it.
    QPointer<OcrResultDialog> guard(d);
    d->close();
    QTRY_VERIFY_WITH_TIMEOUT(!guard, kWaitMs);

    ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    reader.arm();
    scripted()->progress(0, "partial\nmore", 2, 2);
    scripted()->finish(0, succeeds ? successResult(resultOf("partial\nmore")) : failureResult<OcrResult>("late"));
    // The checks below expect that nothing happened, so the watchers must be gone and queued
    // events handled first; looked at sooner, they would pass without proving anything.
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(reader.seen, 0);
    QVERIFY(openDialogs().isEmpty());
}

void OcrFlowTest::engineReplacedMidRun_data()
{
    QTest::addColumn<QString>("partial");
    QTest::addColumn<bool>("dialogStays");
    // An empty partial means that no progress is sent. A dialog with nothing in it goes with the
    // engine, while one that shows lines stays.
    QTest::newRow("nothing read yet") << QString() << false;
    QTest::newRow("lines already shown") << QStringLiteral("first line") << true;
}

// An engine that goes with a request pending may leave its future without a
// result: the request ends quietly, and the next one uses the new engine.
void OcrFlowTest::engineReplacedMidRun()
{
    QFETCH(QString, partial);
    QFETCH(bool, dialogStays);
    OcrResultDialog* d = opened([&] { flow_->runOcr(snip(Qt::white)); });
    if (!partial.isEmpty()) {
        scripted()->progress(0, partial, 1, 2);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(d), partial, kWaitMs);
    }
    kv::test::MessageCapture log;
    ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    reader.arm();
    QPointer<OcrResultDialog> guard(d);
    // The new engine is built first; the assignment then destroys the old one together with its
    // call list. The unfinished promises go with that list, and this cancels the future the flow
    // is following.
    engine_ = std::make_unique<ScriptedEngine>();
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Text recognition ended without a result"), kWaitMs);
    QCOMPARE(reader.seen, 0);
    QTRY_COMPARE_WITH_TIMEOUT(bool(guard), dialogStays, kWaitMs);
    if (dialogStays) {
        QVERIFY(!progressOf(d)->isVisible());
        QCOMPARE(textOf(d), partial);
    }

    OcrResultDialog* next = opened([&] { flow_->runOcr(snip(Qt::white)); });
    QVERIFY(next);
    // The new engine's list started empty, so one call shows that the request went to it.
    QCOMPARE(scripted()->calls.size(), 1);
}

void OcrFlowTest::translationOfTheDialogText()
{
    google_.respond(200, R"([["Hallo Welt","en"],["Zweiter Absatz","en"]])");
    // The blank line parts two paragraphs, each sent as its own q. The line break inside the first
    // becomes a space, giving "Hello%20world", and the two answers are joined with a blank line
    // again.
    OcrResultDialog* d = dialogWithText("Hello\nworld\n\nSecond paragraph");
    pickTarget(d, "de");
    QTRY_COMPARE_WITH_TIMEOUT(child<QPlainTextEdit>(d, "ocrTranslation")->toPlainText(),
                              QStringLiteral("Hallo Welt\n\nZweiter Absatz"), kWaitMs);
    QCOMPARE(child<QLabel>(d, "ocrTranslationStatus")->text(), QStringLiteral("Translated from English"));
    QVERIFY(child<QPushButton>(d, "ocrTranslate")->isEnabled());
    QCOMPARE(google_.requests().size(), 1);
    QCOMPARE(google_.requests()[0].target, QByteArray("/translate_a/t?client=dict-chrome-ex&sl=auto&tl=de"));
    QCOMPARE(google_.requests()[0].body, QByteArray("q=Hello%20world&q=Second%20paragraph"));
    QCOMPARE(config_->get<QString>("Translate/target"), QStringLiteral("de"));
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);

    // The user's edits are what goes out the next time.
    child<QPlainTextEdit>(d, "ocrText")->setPlainText(QStringLiteral("中文\n文本"));
    google_.respond(200, R"([["Chinese text","zh-CN"]])");
    pickTarget(d, "en");
    QTRY_COMPARE_WITH_TIMEOUT(child<QPlainTextEdit>(d, "ocrTranslation")->toPlainText(),
                              QStringLiteral("Chinese text"), kWaitMs);
    QCOMPARE(google_.requests().size(), 2);
    // Between Chinese characters the line break is dropped instead of becoming a space: the
    // character that ends line one and starts line two, E6 96 87, appears twice in a row with no
    // %20 between.
    QCOMPARE(google_.requests()[1].body, QByteArray("q=%E4%B8%AD%E6%96%87%E6%96%87%E6%9C%AC"));
}

void OcrFlowTest::translationRefused_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("settingsPage");
    // The ideographic space U+3000 counts as blank, like ordinary spaces and line breaks. No
    // setting would help here, so no settings page is asked for.
    QTest::newRow("blank text") << "google" << " \n\u3000\n " << "There is nothing to translate." << false;
    QTest::newRow("no key") << "azure" << "Hello" << "Enter the translation service key in Preferences first."
                            << true;
    QTest::newRow("shared credit used up")
        << "deepl" << "Hello"
        << "The shared trial credit of this build is used up. Enter your own free DeepL API key in Preferences."
        << true;
}

void OcrFlowTest::translationRefused()
{
    QFETCH(QString, provider);
    QFETCH(QString, text);
    QFETCH(QString, status);
    QFETCH(bool, settingsPage);
    // The key and the used-up flag are set for every row, though only the deepl row is about them,
    // and before the translator is created.
    DeepLTranslator::setBuiltinKeyForTesting(QStringLiteral("shared-0000:fx"));
    config_->setValue("Translate/deepl_builtin_exhausted", true);
    useTranslator(provider);
    OcrResultDialog* d = dialogWithText("placeholder");
    // The text goes in as an edit, since a translation takes what the box holds and not what was
    // recognised.
    child<QPlainTextEdit>(d, "ocrText")->setPlainText(text);
    QSignalSpy pages(flow_.get(), &OcrFlow::settingsPageRequested);
    // Providers offer different codes, so the second target is read from the box instead of being
    // named here.
    const QString target = child<QComboBox>(d, "ocrTranslateTarget")->itemData(1).toString();
    pickTarget(d, target);
    // A refusal is decided within the click, so the status is there without a wait.
    QCOMPARE(child<QLabel>(d, "ocrTranslationStatus")->text(), status);
    QVERIFY(child<QLabel>(d, "ocrTranslationStatus")->isVisible());
    QCOMPARE(pages.size(), settingsPage ? 1 : 0);
    if (settingsPage) {
        QCOMPARE(pages[0][0].toString(), QStringLiteral("translate"));
        // When the user is sent to the settings instead, the target just picked is not stored.
        QCOMPARE(config_->get<QString>("Translate/target"), QString());
    }
    QVERIFY(child<QPushButton>(d, "ocrTranslate")->isEnabled());
    QCoreApplication::processEvents();
    for (FakeHttpServer* s : {&google_, &azure_, &deepl_})
        QCOMPARE(s->requests().size(), 0);
    QVERIFY(watchersGone());
}

void OcrFlowTest::translationFailsOrIsCutOff()
{
    OcrResultDialog* d = dialogWithText("Hello");
    auto* status = child<QLabel>(d, "ocrTranslationStatus");
    QSignalSpy pages(flow_.get(), &OcrFlow::settingsPageRequested);

    google_.respond(503, "");
    pickTarget(d, "de");
    QTRY_COMPARE_WITH_TIMEOUT(status->text(), QStringLiteral("Translation failed (error 503)."), kWaitMs);
    QVERIFY(child<QPushButton>(d, "ocrTranslate")->isEnabled());
    QCOMPARE(pages.size(), 0);

    // The translator replaced while its request hangs: the request ends
    // without a result and the row is usable again.
    google_.setReply({200, {}, FakeHttpServer::Mode::Hang, 0, {}});
    kv::test::MessageCapture log;
    pickTarget(d, "de");
    // The 503 request was the first, so a count of 2 means the hanging one has reached the server.
    // Only then does replacing the translator cut off a request under way.
    QTRY_COMPARE_WITH_TIMEOUT(google_.requests().size(), 2, kWaitMs);
    QVERIFY(!child<QPushButton>(d, "ocrTranslate")->isEnabled());
    useTranslator("google");
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(d, "ocrTranslate")->isEnabled(), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("Translation ended without a result"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);

    // The dialog closed while a reply is on its way.
    google_.setReply({200, R"([["Hallo","en"]])", FakeHttpServer::Mode::Respond, 300, {}});
    pickTarget(d, "de");
    QPointer<OcrResultDialog> guard(d);
    d->close();
    QTRY_VERIFY_WITH_TIMEOUT(!guard, kWaitMs);
    // The dialog was closed straight after the click, yet the third request still arrives: closing
    // does not withdraw it.
    QTRY_COMPARE_WITH_TIMEOUT(google_.requests().size(), 3, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);
}

void OcrFlowTest::translationTarget_data()
{
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("offered") << "google" << "ja" << "ja";
    // zh-Hant is offered by deepl but not by google, so google falls back to the language of the
    // default locale, French in this test.
    QTest::newRow("offered by another provider") << "google" << "zh-Hant" << "fr";
    QTest::newRow("offered by this one") << "deepl" << "zh-Hant" << "zh-Hant";
    // Codes are matched by exact case: "JA" is not taken for "ja" and falls back too.
    QTest::newRow("case differs") << "google" << "JA" << "fr";
    QTest::newRow("nothing stored") << "azure" << "" << "fr";
}

void OcrFlowTest::translationTarget()
{
    QFETCH(QString, provider);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // A default-constructed QLocale holds the current default, which is put back at the end so
    // that later tests do not run in French.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    useTranslator(provider);
    config_->setValue("Translate/target", stored);
    QCOMPARE(flow_->translationTarget(), expected);
    // Asking for the target does not write the fallback back: with "zh-Hant" stored and "fr"
    // returned, "zh-Hant" stays, ready for a provider that offers it.
    QCOMPARE(config_->get<QString>("Translate/target"), stored);
    OcrResultDialog* d = dialogWithText("x");
    QCOMPARE(child<QComboBox>(d, "ocrTranslateTarget")->currentData().toString(), expected);
    QLocale::setDefault(before);
}

// The built-in engine on its installed models, through the whole flow.
void OcrFlowTest::builtInEngineEndToEnd()
{
    engine_ = createOcrEngine(QStringLiteral("rapid"), kv::test::installedModels());
    QVERIFY2(engine_->isAvailable(), "the built-in engine's models are not installed");
    QList<int> done;
    // With the test object as context, the lambda runs in the test's thread even when a worker
    // emits the signal, so the list is not touched from two threads.
    connect(engine_.get(), &IOcrEngine::partialResult, this,
            [&done](const OcrResult&, int d, int, quint64) { done.append(d); });
    const QImage image =
        kv::test::renderLines({QStringLiteral("HELLO KORVANE 2026")}, QSize(800, 200), "DejaVu Sans", 48);
    OcrResultDialog* d = opened([&] { flow_->runOcr(image); });
    QVERIFY(d);
    QTRY_VERIFY_WITH_TIMEOUT(!progressOf(d)->isVisible(), kWaitMs);
    QCOMPARE(textOf(d).simplified(), QStringLiteral("HELLO KORVANE 2026"));
    QVERIFY(!done.isEmpty());
    // The first report comes before any line is read, with 0 lines done.
    QCOMPARE(done.first(), 0);

    // Nothing to read: the dialog stays, with no hint about language
    // packages, which only the system engine has.
    OcrResultDialog* blank = opened([&] { flow_->runOcr(kv::test::renderLines({}, QSize(300, 100))); });
    QVERIFY(blank);
    QTRY_VERIFY_WITH_TIMEOUT(!progressOf(blank)->isVisible(), kWaitMs);
    QCOMPARE(textOf(blank), QString());
    QVERIFY(blank->isVisible());
    QVERIFY(!child<QLabel>(blank, "ocrHint")->isVisible());
}

// The real engine goes while it reads (the user picked another engine): its
// request fails with the engine's own message, and the empty dialog goes.
void OcrFlowTest::builtInEngineReplacedMidRun()
{
    engine_ = createOcrEngine(QStringLiteral("rapid"), kv::test::installedModels());
    QVERIFY(engine_->isAvailable());
    QStringList lines;
    for (int i = 0; i < 12; ++i)
        lines << QStringLiteral("Line %1 of a long page that takes a while to read").arg(i + 1);
    bool detected = false;
    // Any report will do: the first shows that the engine is at work on the page, and the twelve
    // lines are there to keep it busy beyond that.
    connect(engine_.get(), &IOcrEngine::partialResult, this, [&detected] { detected = true; });
    OcrResultDialog* d = opened([&] { flow_->runOcr(kv::test::renderLines(lines, QSize(1280, 720))); });
    QVERIFY(d);
    QTRY_VERIFY_WITH_TIMEOUT(detected, kWaitMs);
    ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    reader.arm();
    QPointer<OcrResultDialog> guard(d);
    // Unlike a ScriptedEngine, the real one ends its pending request with a failure, so an error
    // dialog appears and the reader has to be armed by now.
    engine_ = std::make_unique<ScriptedEngine>();
    QTRY_COMPARE_WITH_TIMEOUT(reader.seen, 1, kWaitMs);
    QVERIFY2(reader.text.contains("closed before the recognition finished"), qPrintable(reader.text));
    QTRY_VERIFY_WITH_TIMEOUT(watchersGone(), kWaitMs);
    // How many lines had reached the dialog when the engine went depends on timing, so both
    // outcomes are accepted: gone, or still there with text.
    if (guard)
        QVERIFY(!textOf(guard).isEmpty()); // only a dialog already holding lines stays
}

QTEST_MAIN(OcrFlowTest)
#include "test_ocrflow.moc"
