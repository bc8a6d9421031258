// The three translation clients on the wire, against loopback servers that
// speak each service's protocol: request bytes, replies, errors, keys.
#include "core/Config.h"
#include "core/ProtectedString.h"
#include "translate/AzureTranslator.h"
#include "translate/DeepLTranslator.h"
#include "translate/GoogleTranslator.h"
#include "translate/TranslateRequest.h"
#include "FakeHttpServer.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <algorithm>

using namespace kv;
using kv::test::FakeHttpServer;

namespace {

// Turns the asynchronous API into a call a test can write in one line. The wait spins the event
// loop, so network replies are still handled on this thread while the test stands here.
Result<Translation> await(QFuture<Result<Translation>> future)
{
    // A helper that returns a value cannot use QVERIFY, which returns void, so a future that does
    // not finish within 60 s aborts the whole program with qFatal.
    if (!QTest::qWaitFor([&] { return future.isFinished(); }, 60000))
        qFatal("translation future never finished");
    // A cancelled future is finished but holds no result, and reading one from it would be
    // invalid. The marker text turns that case into an ordinary failure that a comparison will
    // show.
    if (future.resultCount() == 0)
        return failureResult<Translation>(QStringLiteral("<no result>"));
    return future.result();
}

// "ok:<texts>|<detected>" for a success, else the error.
QString describe(const Result<Translation>& r)
{
    // Folds a result into one string so that a data row can state success and failure in a single
    // column. Texts "x" and "y" with language "en" give "ok:x,y|en"; an empty text still leaves
    // its comma, so "a" and "" with "de" give "ok:a,|de".
    return r.ok ? QStringLiteral("ok:%1|%2").arg(r.value.texts.join(','), r.value.detectedLanguage) : r.error;
}

bool hasChinese(const QString& text)
{
    // One character from the block of common Chinese ideographs (U+4E00 to U+9FFF) is enough.
    // Latin letters, digits and Chinese punctuation do not count, so a message that merely quotes
    // a number or a Latin name is not taken for a translated one.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

} // namespace

// The servers are started once and shared by all tests, while the configuration is made anew for
// each. Qt Test calls init() and cleanup() around every test function and every data row, so a
// test may change replies, keys and settings freely, but state kept elsewhere has to be put back
// by those two.
class TestClients : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void googleRequest();
    void googleReplies_data();
    void googleReplies();
    void deeplRouting_data();
    void deeplRouting();
    void deeplBody();
    void deeplSharedKeyUsedUp();
    void deeplUserKeyUsedUp();
    void deeplReplies_data();
    void deeplReplies();
    void deeplUsage();
    void azureRequest();
    void azureEndpoints_data();
    void azureEndpoints();
    void azureErrors_data();
    void azureErrors();
    void keysWithControlCharactersAreNeverSent();
    void plainHttpAzureOnlyToLoopback();
    void redirectsAreNotFollowed();
    void failingTransfers_data();
    void failingTransfers();
    void destroyedWhileRunning();
    void failuresInTheInterfaceLanguage_data();
    void failuresInTheInterfaceLanguage();

private:
    // Provokes the failure named by a data row and returns the message the user would see. It is
    // called twice per row, so it must set up all it depends on each time.
    QString failure(const QString& which);

    // One server per endpoint, so a test can tell from the request lists where a client went.
    // elsewhere_ is the target of a redirect and is expected to receive nothing.
    FakeHttpServer google_, deeplFree_, deeplPaid_, azure_, elsewhere_;
    // Declared before config_ so that it is destroyed after it: the configuration file lives in
    // this directory.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<Config> config_;
};

void TestClients::initTestCase()
{
    // Proxy settings inherited from the shell could send the loopback requests through a proxy,
    // and the servers here would then not see them as the client wrote them.
    for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(v);
    QVERIFY(google_.listen());
    QVERIFY(deeplFree_.listen());
    QVERIFY(deeplPaid_.listen());
    QVERIFY(azure_.listen());
    // A second loopback address makes this a different host from the other servers, not merely a
    // different port, which is what the redirect test needs.
    QVERIFY(elsewhere_.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    // The clients take their service addresses from these variables. They can be set only after
    // listen(), when the URL of each server is known, and they are set before any test creates a
    // client.
    qputenv("KV_TRANSLATE_GOOGLE_URL", google_.url().toUtf8());
    qputenv("KV_TRANSLATE_DEEPL_FREE_URL", deeplFree_.url().toUtf8());
    qputenv("KV_TRANSLATE_DEEPL_PAID_URL", deeplPaid_.url().toUtf8());
    qputenv("KV_TRANSLATE_AZURE_URL", azure_.url().toUtf8());
}

void TestClients::init()
{
    // A new directory means an empty config.ini, so keys, endpoints and the flag for the used-up
    // shared key do not carry over from one test to the next.
    dir_ = std::make_unique<QTemporaryDir>();
    config_ = std::make_unique<Config>(dir_->filePath("config.ini"));
    // Tests count requests and look at the first one, so leftovers would break them. The plain
    // "[]" reply also replaces any status, delay or broken transfer that the previous test had set
    // up.
    for (FakeHttpServer* s : {&google_, &deeplFree_, &deeplPaid_, &azure_, &elsewhere_}) {
        s->clearRequests();
        s->respond(200, "[]");
    }
    // The built-in key is set through a static function and outlives any translator, so it is
    // cleared here. Tests that rely on a shared key set their own, and the others start with no
    // DeepL key at all.
    DeepLTranslator::setBuiltinKeyForTesting(QString());
}

void TestClients::cleanup()
{
    // Restores the default time-outs that failingTransfers() shortens. It is done here rather than
    // at the end of that test because a failing check leaves the test function early, while
    // cleanup() still runs.
    translate::setTimeoutsForTesting(translate::Timeouts());
    // The configuration goes first, so that it no longer uses its file when the directory is
    // deleted.
    config_.reset();
    dir_.reset();
}

void TestClients::googleRequest()
{
    google_.respond(200, R"([["Hallo","en"],["Welt","en"]])");
    GoogleTranslator translator;
    // The texts contain the characters that separate fields and values in a form body. Unescaped,
    // "a & b" would split into two fields; the body checked below has %26 and %3D instead, and %20
    // rather than a plus sign for a blank. The empty source language becomes sl=auto.
    const Result<Translation> r = await(translator.translate({"a & b", "c=d"}, "de", ""));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.texts, (QStringList{"Hallo", "Welt"}));
    QCOMPARE(r.value.detectedLanguage, QStringLiteral("en"));

    // Both texts must travel in a single request, as repeated q fields in their original order.
    QCOMPARE(google_.requests().size(), 1);
    const FakeHttpServer::Request& q = google_.requests().first();
    QCOMPARE(q.method, QByteArray("POST"));
    QCOMPARE(q.target, QByteArray("/translate_a/t?client=dict-chrome-ex&sl=auto&tl=de"));
    QCOMPARE(q.header("Content-Type"), QByteArray("application/x-www-form-urlencoded; charset=UTF-8"));
    QVERIFY(q.header("User-Agent").startsWith("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
    QCOMPARE(q.body, QByteArray("q=a%20%26%20b&q=c%3Dd"));

    google_.clearRequests();
    // Covers the edges of the encoding: "ä" is escaped as its two UTF-8 bytes, C3 A4; the empty
    // text keeps its own "q=", so the replies still line up with the texts; plus and newline are
    // escaped, while ~ - . _ stay as they are. A given source language replaces "auto".
    await(translator.translate({QStringLiteral("ä"), "", "+\n~-._"}, "de", "en"));
    QCOMPARE(google_.requests().first().target, QByteArray("/translate_a/t?client=dict-chrome-ex&sl=en&tl=de"));
    QCOMPARE(google_.requests().first().body, QByteArray("q=%C3%A4&q=&q=%2B%0A~-._"));
}

void TestClients::googleReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // The number of texts that were sent. A reply with another number of elements is refused,
    // since its texts could not be matched to the originals.
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected"); // the error, or "ok:<texts>|<detected>"
    const QString unexpected = QStringLiteral("The service sent an unexpected reply.");
    QTest::newRow("strings") << 200 << QByteArray(R"(["x","y"])") << 2 << QStringLiteral("ok:x,y|");
    // The two pairs name different languages, and the first one counts: "en", not "fr".
    QTest::newRow("pairs") << 200 << QByteArray(R"([["x","en"],["y","fr"]])") << 2 << QStringLiteral("ok:x,y|en");
    QTest::newRow("number") << 200 << QByteArray("[1]") << 1 << unexpected;
    QTest::newRow("object element") << 200 << QByteArray("[{}]") << 1 << unexpected;
    QTest::newRow("null") << 200 << QByteArray("[null]") << 1 << unexpected;
    // The count is 0 here, so an empty object cannot fail for having too few elements; its type
    // alone must make it unexpected.
    QTest::newRow("top-level object") << 200 << QByteArray("{}") << 0 << unexpected;
    QTest::newRow("html") << 200 << QByteArray("<html></html>") << 1 << unexpected;
    QTest::newRow("too few") << 200 << QByteArray(R"(["x"])") << 2 << unexpected;
    // The body is ignored for this status: the user gets fixed advice whatever the service wrote.
    QTest::newRow("429") << 429 << QByteArray("{\"anything\":1}") << 1
                         << QStringLiteral("Google has rate-limited this network for the free endpoint. Try again "
                                           "later or switch to DeepL in Preferences.");
    QTest::newRow("503") << 503 << QByteArray() << 1 << QStringLiteral("Translation failed (error 503).");
}

void TestClients::googleReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(QString, expected);
    // Calls the parser directly, so the rows need neither a server nor an event loop.
    const Result<Translation> r = parseGoogleReply(status, body, count);
    QCOMPARE(describe(r), expected);
    // A failed result must not carry texts, not even those read before the bad element was met.
    QVERIFY(r.ok || r.value.texts.isEmpty());
}

void TestClients::deeplRouting_data()
{
    QTest::addColumn<QString>("storedKey"); // "" none; "garbage" a blob sealed elsewhere
    QTest::addColumn<bool>("free");
    QTest::addColumn<QByteArray>("authorization");
    // Blanks around the stored key are removed and the ":fx" suffix is recognised in any case, but
    // the key is sent with the capitals it was stored with.
    QTest::newRow("free suffix in capitals, blanks") << "  abc:FX " << true << QByteArray("DeepL-Auth-Key abc:FX");
    QTest::newRow("no suffix") << "abc" << false << QByteArray("DeepL-Auth-Key abc");
    QTest::newRow("built-in key") << "" << true << QByteArray("DeepL-Auth-Key builtin-0000:fx");
    // A stored key that cannot be decrypted is treated like no key, so the built-in one is used
    // and, having the free suffix, goes to the free endpoint.
    QTest::newRow("unreadable user key") << "garbage" << true << QByteArray("DeepL-Auth-Key builtin-0000:fx");
}

void TestClients::deeplRouting()
{
    QFETCH(QString, storedKey);
    QFETCH(bool, free);
    QFETCH(QByteArray, authorization);
    // Set for every row, so the rows with a readable user key also prove that it takes precedence
    // over the built-in one.
    DeepLTranslator::setBuiltinKeyForTesting(QStringLiteral("builtin-0000:fx"));
    // Written to the configuration directly instead of through protectString(), which would
    // produce a value that can be read back.
    if (storedKey == QLatin1String("garbage"))
        config_->setValue("Translate/deepl_key", QStringLiteral("dpapi:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    else if (!storedKey.isEmpty())
        config_->setValue("Translate/deepl_key", protectString(storedKey));
    // Both servers are checked later: one request at the expected endpoint and none at the other,
    // so a key is not tried at both.
    FakeHttpServer& expected = free ? deeplFree_ : deeplPaid_;
    FakeHttpServer& other = free ? deeplPaid_ : deeplFree_;
    expected.respond(200, R"({"translations":[{"detected_source_language":"EN","text":"Hallo"}]})");

    DeepLTranslator translator(config_.get());
    QVERIFY(translator.hasKey());
    QVERIFY(!translator.needsKey());
    const Result<Translation> r = await(translator.translate({"Hello"}, "de", ""));
    QVERIFY2(r.ok, qPrintable(r.error));
    // The service reports "EN"; the client hands on language codes in lower case.
    QCOMPARE(r.value.detectedLanguage, QStringLiteral("en"));
    QCOMPARE(expected.requests().size(), 1);
    QCOMPARE(other.requests().size(), 0);
    const FakeHttpServer::Request& q = expected.requests().first();
    QCOMPARE(q.target, QByteArray("/v2/translate"));
    QCOMPARE(q.header("Authorization"), authorization);
    QCOMPARE(q.header("User-Agent"), QByteArray("Korvane"));
    QCOMPARE(q.header("Content-Type"), QByteArray("application/json"));
}

void TestClients::deeplBody()
{
    // The kv:: is required: inside this member function the plain name would find the test method
    // itself. Bodies are compared byte for byte, with the keys in alphabetical order and the
    // language codes in capitals.
    QCOMPARE(kv::deeplBody({"Hello", "World"}, "de", "en"),
             QByteArray(R"({"source_lang":"EN","target_lang":"DE","text":["Hello","World"]})"));
    QCOMPARE(kv::deeplBody({QStringLiteral("你好")}, "zh-Hans", ""),
             QByteArray(R"({"target_lang":"ZH-HANS","text":[")") + QStringLiteral("你好").toUtf8() + "\"]}");
    // The two codes are treated differently: a source is cut to its main language, so zh-Hant
    // becomes ZH, while a target keeps its variant, as PT-BR does here and ZH-HANS above.
    QCOMPARE(kv::deeplBody({"x"}, "pt-BR", "zh-Hant"), QByteArray(R"({"source_lang":"ZH","target_lang":"PT-BR","text":["x"]})"));
}

void TestClients::deeplSharedKeyUsedUp()
{
    DeepLTranslator::setBuiltinKeyForTesting(QStringLiteral("builtin-0000:fx"));
    // DeepL answers 456 when the character quota of a key is spent. The body's own message is not
    // what the user is shown.
    deeplFree_.respond(456, R"({"message":"Quota exceeded"})");
    DeepLTranslator translator(config_.get());
    QSignalSpy changed(config_.get(), &Config::changed);
    test::MessageCapture log;

    const Result<Translation> r = await(translator.translate({"Hello"}, "de", ""));
    QVERIFY(!r.ok);
    // With the shared key the user is told to enter a key of their own; the log keeps the general
    // wording for the status. The two are checked separately because they differ on purpose, and
    // the key must not appear in the log.
    QCOMPARE(r.error, QStringLiteral("The shared trial credit of this build is used up. Enter your own free DeepL "
                                     "API key in Preferences."));
    QVERIFY(log.contains(QStringLiteral("DeepL HTTP 456: The character credit of this API key is used up.")));
    QVERIFY(!log.lines().join('\n').contains(QStringLiteral("builtin-0000")));
    // One change signal is expected, which belongs to the flag checked on the next line. The flag
    // is kept in the configuration, so it does not depend on this translator object.
    QCOMPARE(changed.size(), 1);
    QVERIFY(config_->get<bool>("Translate/deepl_builtin_exhausted"));
    // Both are true at once: a key is still present, so hasKey() holds, but it can no longer
    // translate, so the user needs to supply one.
    QVERIFY(translator.needsKey());
    QVERIFY(translator.hasKey());

    // Nothing more is sent with the used-up key, but its usage can be asked.
    deeplFree_.clearRequests();
    // The stored flag is enough to answer the second call. The error is the same as before, and
    // the server's request list stays empty.
    const Result<Translation> again = await(translator.translate({"Hello"}, "de", ""));
    QCOMPARE(again.error, r.error);
    QCOMPARE(deeplFree_.requests().size(), 0);
}

void TestClients::deeplUserKeyUsedUp()
{
    DeepLTranslator::setBuiltinKeyForTesting(QStringLiteral("builtin-0000:fx"));
    // Both keys exist in this test, and the user's own is the one in use. Its spent quota must
    // give the general message and leave the flag of the shared key alone, or the built-in key
    // would be blocked without having been used.
    config_->setValue("Translate/deepl_key", protectString(QStringLiteral("mine:fx")));
    deeplFree_.respond(456, "{}");
    DeepLTranslator translator(config_.get());
    const Result<Translation> r = await(translator.translate({"Hello"}, "de", ""));
    QCOMPARE(r.error, QStringLiteral("The character credit of this API key is used up."));
    QVERIFY(!config_->get<bool>("Translate/deepl_builtin_exhausted"));

    // Without any key the request never leaves, and says why.
    DeepLTranslator::setBuiltinKeyForTesting(QString());
    config_->setValue("Translate/deepl_key", QString());
    QVERIFY(translator.needsKey());
    QVERIFY(!translator.hasKey());
    deeplFree_.clearRequests();
    QCOMPARE(await(translator.translate({"Hello"}, "de", "")).error,
             QStringLiteral("No API key is set for the translation service."));
    // The emptiness check comes before the key check.
    QCOMPARE(await(translator.translate({}, "de", "")).error, QStringLiteral("There is nothing to translate."));
    // Covers both calls above and both endpoints: neither the missing key nor the empty list of
    // texts may cause a request.
    QCOMPARE(deeplFree_.requests().size() + deeplPaid_.requests().size(), 0);
}

void TestClients::deeplReplies_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    const QString unexpected = QStringLiteral("The service sent an unexpected reply.");
    QTest::newRow("two for three") << 200 << QByteArray(R"({"translations":[{"text":"a"},{"text":"b"}]})") << 3
                                   << unexpected;
    // The number 5 stands where an object should be. It yields an empty text instead of an error,
    // so the count of two still matches and the first translation is kept. The language "DE" is
    // lowered to "de".
    QTest::newRow("non-object element counts empty")
        << 200 << QByteArray(R"({"translations":[{"text":"a","detected_source_language":"DE"},5]})") << 2
        << QStringLiteral("ok:a,|de");
    QTest::newRow("translations not an array") << 200 << QByteArray(R"({"translations":{}})") << 1 << unexpected;
    // As the count is 0, only the wrong top-level type can cause the error.
    QTest::newRow("not an object") << 200 << QByteArray("[]") << 0 << unexpected;
    // For some statuses the service's message is replaced by a fixed text, as here; for 400 it is
    // appended after a colon. With an empty body, as in the 404 row, nothing follows the colon.
    QTest::newRow("403 keeps its text") << 403 << QByteArray(R"({"message":"Forbidden"})") << 1
                                        << QStringLiteral("The API key is wrong or does not match the endpoint.");
    QTest::newRow("400") << 400 << QByteArray(R"({"message":"bad"})") << 1
                         << QStringLiteral("The service rejected the request: bad");
    QTest::newRow("404") << 404 << QByteArray() << 1 << QStringLiteral("The requested resource was not found: ");
    QTest::newRow("413") << 413 << QByteArray() << 1 << QStringLiteral("The text is too long for one request.");
    QTest::newRow("429") << 429 << QByteArray() << 1 << QStringLiteral("Too many requests; try again in a moment.");
    QTest::newRow("529") << 529 << QByteArray() << 1
                         << QStringLiteral("The translation service is temporarily unavailable.");
    // A status without a text of its own shows the service's message by itself. If that is missing
    // or blank, the user gets the general text with the number, as in the next rows.
    QTest::newRow("418 with message") << 418 << QByteArray(R"({"message":"teapot"})") << 1 << QStringLiteral("teapot");
    QTest::newRow("418 bare") << 418 << QByteArray() << 1 << QStringLiteral("Translation failed (error 418).");
    QTest::newRow("418 blank message") << 418 << QByteArray(R"({"message":" "})") << 1
                                       << QStringLiteral("Translation failed (error 418).");
    // The raw string passes the escape on to the JSON parser, which turns it into a vertical tab.
    // That counts as white space, so the message is blank and the status number is shown instead.
    QTest::newRow("599 vertical tab message") << 599 << QByteArray(R"({"message":"\u000b"})") << 1
                                              << QStringLiteral("Translation failed (error 599).");
}

void TestClients::deeplReplies()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(describe(parseDeepLReply(status, body, count)), expected);
}

void TestClients::deeplUsage()
{
    DeepLTranslator::setBuiltinKeyForTesting(QStringLiteral("builtin-0000:fx"));
    // A used-up shared key blocks translations but not this query, which is how its usage can
    // still be shown.
    config_->setValue("Translate/deepl_builtin_exhausted", true);
    deeplFree_.respond(200, R"({"character_count":1234})");
    DeepLTranslator translator(config_.get());
    test::MessageCapture log;
    QFuture<Result<deepl::Usage>> f = translator.usage();
    // await() takes translation results only, so this future is waited for here.
    QTRY_VERIFY_WITH_TIMEOUT(f.isFinished(), 30000);
    QVERIFY(f.result().ok);
    QCOMPARE(f.result().value.characterCount, 1234);
    // The reply names no limit, and that reads as 0 rather than as an error. The count is
    // different: without it the reply is refused, as the check of parseUsageReply() with only a
    // limit shows.
    QCOMPARE(f.result().value.characterLimit, 0);
    QCOMPARE(deeplFree_.requests().first().method, QByteArray("GET"));
    QCOMPARE(deeplFree_.requests().first().target, QByteArray("/v2/usage"));
    QVERIFY(!deeplFree_.requests().first().hasHeader("Content-Type"));
    QVERIFY(log.lines().isEmpty());

    QCOMPARE(parseUsageReply(200, R"({"character_limit":5})").error, QStringLiteral("The service sent an unexpected reply."));
    QCOMPARE(parseUsageReply(403, "").error, QStringLiteral("The API key is wrong or does not match the endpoint."));
    // 5000000000 does not fit into 32 bits, so the count must stay 64 bits wide all the way. A
    // limit that is not a number becomes 0, like a missing one.
    const Result<deepl::Usage> big = parseUsageReply(200, R"({"character_count":5000000000,"character_limit":"x"})");
    QCOMPARE(big.value.characterCount, Q_INT64_C(5000000000));
    QCOMPARE(big.value.characterLimit, 0);
}

void TestClients::azureRequest()
{
    // The blanks matter: this key is sent exactly as stored, " k ", whereas the region below is
    // trimmed before it goes into its header.
    config_->setValue("Translate/azure_key", protectString(QStringLiteral(" k ")));
    // The extra slashes must be removed before the path is added; otherwise the target would not
    // start with a single "/translate".
    config_->setValue("Translate/azure_endpoint", azure_.url() + QStringLiteral("//"));
    config_->setValue("Translate/azure_region", QStringLiteral(" westeurope "));
    // Three elements for three texts, of which just the first is complete. The one without
    // translations and the bare number become empty texts, so the positions stay aligned and the
    // call succeeds. The detected language comes from the first element.
    azure_.respond(200, R"([{"detectedLanguage":{"language":"en","score":1.0},"translations":[{"text":"Hallo","to":"de"}]},{"translations":[]},7])");
    AzureTranslator translator(config_.get());
    const Result<Translation> r = await(translator.translate({"Hello", "World", "!"}, "de", ""));
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.value.texts, (QStringList{"Hallo", "", ""}));
    QCOMPARE(r.value.detectedLanguage, QStringLiteral("en"));
    const FakeHttpServer::Request& q = azure_.requests().first();
    QCOMPARE(q.target, QByteArray("/translate?api-version=3.0&to=de"));
    QCOMPARE(q.header("Ocp-Apim-Subscription-Key"), QByteArray(" k "));
    QCOMPARE(q.header("Ocp-Apim-Subscription-Region"), QByteArray("westeurope"));
    QCOMPARE(q.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    QCOMPARE(q.body, QByteArray(R"([{"Text":"Hello"},{"Text":"World"},{"Text":"!"}])"));

    azure_.clearRequests();
    // A region of blanks counts as none, and the header is left out rather than sent empty. The
    // translator is the one created before this change, so settings are read when a call is made,
    // not when the object is built.
    config_->setValue("Translate/azure_region", QStringLiteral("   "));
    azure_.respond(200, R"([{"translations":[{"text":"x"}]}])");
    QVERIFY(await(translator.translate({"Hello"}, "de", "en")).ok);
    QCOMPARE(azure_.requests().first().target, QByteArray("/translate?api-version=3.0&to=de&from=en"));
    QVERIFY(!azure_.requests().first().hasHeader("Ocp-Apim-Subscription-Region"));

    azure_.clearRequests();
    // The same translator must notice that the key is gone, and refuse without contacting the
    // server.
    config_->setValue("Translate/azure_key", QString());
    QVERIFY(translator.needsKey());
    QCOMPARE(await(translator.translate({"Hello"}, "de", "")).error,
             QStringLiteral("No subscription key is set for the translation service."));
    QCOMPARE(azure_.requests().size(), 0);
}

void TestClients::azureEndpoints_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<QString>("expected");
    // "<global>" is a marker that the test replaces with the address of the azure_ server.
    QTest::newRow("empty") << "" << "<global>";
    QTest::newRow("blank") << "   " << "<global>";
    QTest::newRow("trailing slashes") << " http://127.0.0.1:5// " << "http://127.0.0.1:5";
    // An address without a scheme gets https. One that has a scheme is kept as written, even if
    // unknown, so a typing error is not hidden behind a second prefix.
    QTest::newRow("no scheme") << "example.org" << "https://example.org";
    QTest::newRow("scheme in capitals kept") << "HTTP://x" << "HTTP://x";
    QTest::newRow("unknown scheme kept") << "htp://x" << "htp://x";
}

void TestClients::azureEndpoints()
{
    QFETCH(QString, configured);
    QFETCH(QString, expected);
    if (expected == QLatin1String("<global>"))
        expected = azure_.url(); // the environment's loopback override of the global endpoint
    QCOMPARE(azureEndpoint(configured), expected);
}

void TestClients::azureErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // Azure's codes have six digits: the HTTP status followed by three more. This one has a
    // message of its own; 400050 in the next row falls back to the general text for 400 plus the
    // service's message.
    QTest::newRow("400036") << 400 << QByteArray(R"({"error":{"code":400036,"message":"m"}})")
                            << QStringLiteral("The target language is not supported.");
    QTest::newRow("400050") << 400 << QByteArray(R"({"error":{"code":400050,"message":"m"}})")
                            << QStringLiteral("The service rejected the request: m");
    QTest::newRow("401 bare") << 401 << QByteArray()
                              << QStringLiteral("The subscription key or the endpoint is wrong.");
    QTest::newRow("401001") << 401 << QByteArray(R"({"error":{"code":401001,"message":"r"}})")
                            << QStringLiteral("The region does not match the resource: r");
    QTest::newRow("403 whatever the body") << 403 << QByteArray(R"({"error":{"code":403001,"message":"x"}})")
                                           << QStringLiteral("The free quota of the subscription is used up.");
    QTest::newRow("unknown code with message") << 418 << QByteArray(R"({"error":{"code":418001,"message":"x"}})")
                                               << QStringLiteral("x");
    QTest::newRow("unknown code with blank message") << 418 << QByteArray(R"({"error":{"code":418001,"message":"\u000b "}})")
                                                     << QStringLiteral("Translation failed (error 418001).");
    QTest::newRow("403 bare") << 403 << QByteArray() << QStringLiteral("The free quota of the subscription is used up.");
    // The code in the body outranks the HTTP status: 429001 begins with 429, so the user reads
    // about too many requests although the status was 500.
    QTest::newRow("body code decides") << 500 << QByteArray(R"({"error":{"code":429001}})")
                                       << QStringLiteral("Too many requests; try again in a moment.");
    // A code that is not a number is ignored, and the HTTP status takes over.
    QTest::newRow("non-number code") << 503 << QByteArray(R"({"error":{"code":"x"}})")
                                     << QStringLiteral("The translation service is temporarily unavailable.");
    // With no code in the body, one is formed from the status: 404 becomes 404000, and that is the
    // number shown.
    QTest::newRow("404 bare") << 404 << QByteArray() << QStringLiteral("Translation failed (error 404000).");
    QTest::newRow("not an array") << 200 << QByteArray("{}") << QStringLiteral("The service sent an unexpected reply.");
}

void TestClients::azureErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(parseAzureReply(status, body, 1).error, expected);
}

void TestClients::keysWithControlCharactersAreNeverSent()
{
    // Within a header, the line break would end the key's line and start a second header. The
    // whole key must be refused, not cut at the break.
    config_->setValue("Translate/deepl_key", protectString(QStringLiteral("abc\r\nX-Evil: 1")));
    DeepLTranslator deepl(config_.get());
    QCOMPARE(await(deepl.translate({"Hello"}, "de", "")).error,
             QStringLiteral("The API key contains characters that cannot be sent."));
    config_->setValue("Translate/azure_key", protectString(QStringLiteral("k\nX-Evil: 1")));
    // Points the client at a server whose requests are counted below, so an attempt to send the
    // key would be seen.
    config_->setValue("Translate/azure_endpoint", azure_.url());
    AzureTranslator azure(config_.get());
    QVERIFY(!await(azure.translate({"Hello"}, "de", "")).ok);
    QCOMPARE(deeplFree_.requests().size() + deeplPaid_.requests().size() + azure_.requests().size(), 0);
}

void TestClients::plainHttpAzureOnlyToLoopback()
{
    config_->setValue("Translate/azure_key", protectString(QStringLiteral("secret-key")));
    // The .invalid domain is reserved and does not resolve, so the test needs no network. The
    // error must be about https and not about an unreachable host, which shows that the address is
    // checked before a connection is tried. Plain http to a loopback address is accepted, as
    // azureRequest() relies on.
    config_->setValue("Translate/azure_endpoint", QStringLiteral("http://example.invalid"));
    AzureTranslator translator(config_.get());
    test::MessageCapture log;
    const Result<Translation> r = await(translator.translate({"Hello"}, "de", ""));
    QCOMPARE(r.error, QStringLiteral("The translation endpoint must use https."));
    QVERIFY(!log.lines().join('\n').contains(QStringLiteral("secret-key")));
}

void TestClients::redirectsAreNotFollowed()
{
    // Has no ":fx" suffix, so the request goes to the paid endpoint, where the redirect is set up.
    config_->setValue("Translate/deepl_key", protectString(QStringLiteral("abc")));
    FakeHttpServer::Reply redirect;
    // A client that follows a 307 repeats the same method and body at the new address, so the
    // user's text would reach a host that was not configured.
    redirect.status = 307;
    redirect.location = (elsewhere_.url() + QStringLiteral("/v2/translate")).toUtf8();
    deeplPaid_.setReply(redirect);
    DeepLTranslator translator(config_.get());
    const Result<Translation> r = await(translator.translate({"Hello"}, "de", ""));
    QCOMPARE(r.error, QStringLiteral("Translation failed (error 307)."));
    QCOMPARE(elsewhere_.requests().size(), 0);
}

// Replies that never come whole: each is a failure within the time-outs
// (shortened here; the program waits 15 s for silence and 60 s in all), and
// neither the text sent nor the reply's bulk reaches the log.
namespace {
// The first value limits the silence between bytes, the second the whole transfer, both in
// milliseconds.
constexpr translate::Timeouts kShortTimeouts{1000, 3000};
}

void TestClients::failingTransfers_data()
{
    using Mode = FakeHttpServer::Mode;
    // The mode is stored as a plain int, a type the data table knows, and cast back in the test.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<int>("notBeforeMs"); // the failure may not come sooner
    QTest::addColumn<qint64>("sentAtMost"); // body bytes the server may send before the client hangs up; 0 any
    const QString unreachable = QStringLiteral("Could not reach the translation service: ");
    // A valid reply of 16 bytes. Repeated 20 times at one byte every 40 ms it would need 12.8 s,
    // far beyond the 3 s deadline, though no single pause comes near the 1 s silence limit.
    const QByteArray whole = R"([["Hallo","en"]])";
    // Just over 5 MiB against a cap of 4 MiB, and well-formed JSON, so its size alone can be the
    // reason for refusing it.
    const QByteArray overCap = "[\"" + QByteArray(5 << 20, 'x') + "\"]";
    const QString unexpected = QStringLiteral("The service sent an unexpected reply.");
    const QString dropped = QStringLiteral("Google reply over 4194304 bytes dropped");
    QTest::newRow("closed half-way") << int(Mode::Reset) << 0 << QByteArray() << unreachable
                                     << QStringLiteral("Google request failed: ") << 0 << qint64(0);
    QTest::newRow("silence") << int(Mode::Hang) << 0 << QByteArray() << unreachable
                             << QStringLiteral("Google request failed: ") << 0 << qint64(0);
    // Each byte restarts the silence time-out, so only the deadline ends it;
    // coarse timers may fire up to 5 % early.
    QTest::newRow("a byte now and then") << int(Mode::Drip) << 40 << whole.repeated(20)
                                         << unreachable + QStringLiteral("no complete reply within 3 s")
                                         << QStringLiteral("Google request failed: no complete reply")
                                         << kShortTimeouts.deadlineMs * 9 / 10 << qint64(0);
    // The bytes that arrive would parse as a good answer. The transfer error must win, or a
    // truncated reply could pass as a complete one.
    QTest::newRow("cut short after a whole body") << int(Mode::CutShort) << 0 << whole << unreachable
                                                  << QStringLiteral("Google request failed: ") << 0 << qint64(0);
    QTest::newRow("over the cap") << int(Mode::Respond) << 0 << overCap << unexpected << dropped << 0 << qint64(0);
    // The length is known only as it arrives: the bytes counted so far must
    // end the reply while it streams (the network layer reports them about
    // every 100 ms), not its end.
    QTest::newRow("over the cap, length not announced")
        << int(Mode::Stream) << 2 << QByteArray(32 << 20, 'x') << unexpected << dropped << 0
        << 3 * translate::kMaxReplyBytes;
}

void TestClients::failingTransfers()
{
    QFETCH(int, mode);
    QFETCH(int, delayMs);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(QString, logged);
    QFETCH(int, notBeforeMs);
    QFETCH(qint64, sentAtMost);
    // Set before the request starts; with the default limits, the rows that wait for a time-out
    // would take up to a minute.
    translate::setTimeoutsForTesting(kShortTimeouts);
    FakeHttpServer::Reply reply;
    reply.mode = FakeHttpServer::Mode(mode);
    reply.delayMs = delayMs;
    reply.body = body;
    google_.setReply(reply);
    GoogleTranslator translator;
    test::MessageCapture log;
    QElapsedTimer clock;
    clock.start();
    const Result<Translation> r = await(translator.translate({"secret text"}, "de", ""));
    const qint64 ms = clock.elapsed();
    // Compares the beginning only, because the network layer's own description may follow. The
    // output is cut to 200 characters, since a reply wrongly accepted could be megabytes long.
    QVERIFY2(!r.ok && r.error.startsWith(error), qPrintable(describe(r).left(200)));
    QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n').left(2000)));
    QVERIFY2(ms >= notBeforeMs, qPrintable(QStringLiteral("failed after %1 ms").arg(ms)));
    // For the streamed row the bound is 3 * 4194304 = 12582912 bytes out of 32 MiB on offer.
    // Sending more would mean the client read on long after passing its cap.
    if (sentAtMost > 0)
        QVERIFY2(google_.drippedBytes() <= sentAtMost, qPrintable(QString::number(google_.drippedBytes())));
    const QString all = log.lines().join('\n');
    QVERIFY(!all.contains(QStringLiteral("secret text")));
    // The oversized replies run to megabytes, so a short log proves that they were not copied into
    // it.
    QVERIFY(all.size() < 4000);
}

void TestClients::destroyedWhileRunning()
{
    FakeHttpServer::Reply slow;
    // Holds the reply back so that the transfer is still open when the translator is destroyed.
    slow.delayMs = 2000;
    slow.body = R"(["x"])";
    google_.setReply(slow);
    auto translator = std::make_unique<GoogleTranslator>();
    QFuture<Result<Translation>> f = translator->translate({"Hello"}, "de", "");
    QSignalSpy received(&google_, &FakeHttpServer::requestReceived);
    // Waits until the server has the request. Without this the translator could be destroyed
    // before anything was sent, and the test would not cover a running transfer.
    QVERIFY(received.wait(30000));
    // Starts here so that it catches what the destruction itself logs: giving up a request on
    // purpose is not to be reported as a failure.
    test::MessageCapture log;
    translator.reset();
    // The future must still finish, or whoever waits on it would hang. It ends cancelled and
    // without a result, so a caller has to check for one before reading it, as await() does.
    QTRY_VERIFY_WITH_TIMEOUT(f.isFinished(), 30000);
    QVERIFY(f.isCanceled());
    QCOMPARE(f.resultCount(), 0);
    QVERIFY(log.lines().isEmpty());
}

// What each client tells the user when it fails, through its real path.
QString TestClients::failure(const QString& which)
{
    FakeHttpServer::Reply reset;
    reset.mode = FakeHttpServer::Mode::Reset;
    GoogleTranslator google;
    // Has no key to use here: init() clears the built-in one, and the fresh configuration holds
    // none. The row "deepl no key" depends on that.
    DeepLTranslator deepl(config_.get());
    // Set on every call, which undoes the removal that the row "azure no key" makes further down;
    // the second call thus starts from the same state as the first.
    config_->setValue("Translate/azure_key", protectString(QStringLiteral("k")));
    config_->setValue("Translate/azure_endpoint", azure_.url());
    AzureTranslator azure(config_.get());
    if (which == QLatin1String("google unreachable"))
        google_.setReply(reset);
    else if (which == QLatin1String("google 500"))
        google_.respond(500, "");
    else if (which == QLatin1String("google rate limit"))
        google_.respond(429, "");
    else if (which == QLatin1String("google odd reply"))
        google_.respond(200, "{}");
    else if (which == QLatin1String("azure 403"))
        azure_.respond(403, "");
    else if (which == QLatin1String("azure unreachable"))
        azure_.setReply(reset);
    if (which.startsWith(QLatin1String("google")))
        return await(google.translate({"Hello"}, "de", "")).error;
    if (which == QLatin1String("deepl nothing"))
        return await(deepl.translate({}, "de", "")).error;
    if (which == QLatin1String("deepl no key"))
        return await(deepl.translate({"Hello"}, "de", "")).error;
    // Goes through the parser alone, because sending a request would need a key.
    if (which == QLatin1String("deepl 403"))
        return parseDeepLReply(403, "{}", 1).error;
    if (which == QLatin1String("azure no key"))
        config_->setValue("Translate/azure_key", QString());
    // Serves all the Azure rows: each has prepared either a reply or a missing key above, and the
    // same call then fails in its own way.
    return await(azure.translate({"Hello"}, "de", "")).error;
}

// With the Chinese interface the clients' messages are Chinese too: every
// context they are translated in is in the catalogue.
void TestClients::failuresInTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("which");
    // These names are also the argument of failure(), so they must match the strings compared
    // there. A misspelt one would end up in the Azure call at its end.
    for (const char* row : {"google unreachable", "google 500", "google rate limit", "google odd reply",
                            "deepl nothing", "deepl no key", "deepl 403", "azure no key", "azure 403",
                            "azure unreachable"})
        QTest::newRow(row) << QString::fromLatin1(row);
}

void TestClients::failuresInTheInterfaceLanguage()
{
    QFETCH(QString, which);
    // The first run, without a translator, shows that the message exists and is not Chinese to
    // begin with; otherwise the second check could pass without any translation.
    const QString english = failure(which);
    QVERIFY(!english.isEmpty() && !hasChinese(english));
    QTranslator chinese;
    QVERIFY(chinese.load(kv::test::binDir() + QStringLiteral("/lang/zh_CN.qm")));
    // Must come before the second run: the clients translate a message when they create it, so the
    // string already returned does not change.
    QCoreApplication::installTranslator(&chinese);
    const QString shown = failure(which);
    // Removed before the check, because a failing QVERIFY2 leaves the function at once.
    QCoreApplication::removeTranslator(&chinese);
    QVERIFY2(hasChinese(shown), qPrintable(shown));
}

// Creates a QCoreApplication, which gives the network code its event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestClients)
#include "test_clients.moc"
