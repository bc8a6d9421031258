// The Translate page: the service, the target, the protected DeepL key, and
// the connection test against loopback servers that speak DeepL and Google.
#include "RemoteText.h"
#include "SettingsTestSupport.h"

#include "FakeHttpServer.h"

#include "core/ProtectedString.h"
#include "settings/TranslatePage.h"
#include "translate/DeepLTranslator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QFormLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

using namespace kv;
using namespace kv::test;

namespace {

// One body serves both DeepL requests: the translation reads "translations",
// the usage query the two counts.
const QByteArray kDeepLReply =
    R"({"translations":[{"detected_source_language":"EN","text":"Hallo"}],"character_count":1234,"character_limit":500000})";

void select(QComboBox* combo, const QString& data)
{
    const int index = combo->findData(data);
    QVERIFY2(index >= 0, qPrintable(data));
    combo->setCurrentIndex(index);
}

// Types a key and leaves the field with Enter.
void typeKey(QLineEdit* edit, const QString& key)
{
    edit->clear();
    QTest::keyClicks(edit, key);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TestTranslatePage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void providerDecidesTheKeyRowAndTargets();
    void keyIsWrittenOnlyWhenChanged();
    void plainAndUnreadableStoredKeys();
    void keyThatCannotBeProtectedIsNotStored();
    void handConfiguredServiceIsKept();
    void testWithoutKeySendsNothing();
    void successfulDeepLTest();
    void failedTestShowsTheServiceError();
    void secondTestWhileTheFirstRuns();
    void restoreDefaultsKeepsTheKey();

private:
    FakeHttpServer google_, deeplFree_, deeplPaid_;
};

void TestTranslatePage::initTestCase()
{
    for (const char* v : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        qunsetenv(v);
    QVERIFY(google_.listen());
    QVERIFY(deeplFree_.listen());
    QVERIFY(deeplPaid_.listen());
    qputenv("KV_TRANSLATE_GOOGLE_URL", google_.url().toUtf8());
    qputenv("KV_TRANSLATE_DEEPL_FREE_URL", deeplFree_.url().toUtf8());
    qputenv("KV_TRANSLATE_DEEPL_PAID_URL", deeplPaid_.url().toUtf8());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestTranslatePage::init()
{
    for (FakeHttpServer* s : {&google_, &deeplFree_, &deeplPaid_}) {
        s->clearRequests();
        s->respond(200, kDeepLReply);
    }
    DeepLTranslator::setBuiltinKeyForTesting(QString());
}

void TestTranslatePage::providerDecidesTheKeyRowAndTargets()
{
    TempConfig c;
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    auto* provider = child<QComboBox>(&page, "translateProvider");
    auto* target = child<QComboBox>(&page, "translateTarget");
    auto* keyRow = child<QWidget>(&page, "translateKeyRow");
    auto* hint = child<QLabel>(&page, "translateHint");
    QVERIFY(keyRow->isHidden());
    QVERIFY(!hint->text().contains(QStringLiteral("<a ")));

    select(target, QStringLiteral("de"));
    select(provider, QStringLiteral("deepl"));
    QVERIFY(keyRow->isVisible());
    QVERIFY(page.findChild<QFormLayout*>()->labelForField(keyRow)->isVisible());
    QVERIFY(hint->text().contains(QStringLiteral("<a href=\"%1\">Get a DeepL API key</a>").arg(TranslatePage::signUpUrl())));
    QVERIFY(hint->text().contains(QStringLiteral("your user account on this computer")));
    QCOMPARE(target->currentData().toString(), QStringLiteral("de")); // DeepL offers it too
    QCOMPARE(c.config->get<QString>("Translate/provider"), QStringLiteral("deepl"));

    select(provider, QStringLiteral("google"));
    select(target, QStringLiteral("zh-CN"));
    select(provider, QStringLiteral("deepl")); // DeepL names it zh-Hans
    QCOMPARE(target->currentIndex(), 0);
    QCOMPARE(target->currentText(), QStringLiteral("Same as the interface language"));
    QCOMPARE(c.config->get<QString>("Translate/target"), QString());
}

void TestTranslatePage::keyIsWrittenOnlyWhenChanged()
{
    TempConfig c;
    c.config->setValue("Translate/provider", QStringLiteral("deepl"));
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    auto* key = child<QLineEdit>(&page, "translateKey");
    QCOMPARE(key->echoMode(), QLineEdit::Password);
    QSignalSpy spy(c.config.get(), &Config::changed);
    typeKey(key, QStringLiteral("  abc-123:fx "));
    QCOMPARE(changedKeys(spy), QStringList(QStringLiteral("Translate/deepl_key")));
    const QString stored = spy.at(0).at(1).toString();
    QVERIFY(stored.startsWith(QStringLiteral("dpapi:")));
    QCOMPARE(unprotectString(stored), QStringLiteral("abc-123:fx"));

    select(child<QComboBox>(&page, "translateTarget"), QStringLiteral("fr"));
    QCOMPARE(changedKeys(spy), QStringList({"Translate/deepl_key", "Translate/target"}));
    QCOMPARE(c.config->get<QString>("Translate/deepl_key"), stored);

    child<QPushButton>(&page, "translateShowKey")->click();
    QCOMPARE(key->echoMode(), QLineEdit::Normal);
    QCOMPARE(child<QPushButton>(&page, "translateShowKey")->text(), QStringLiteral("Hide"));

    typeKey(key, QString());
    QCOMPARE(c.config->value("Translate/deepl_key"), QVariant(QString()));

    // A restart shows the key that was stored.
    typeKey(key, QStringLiteral("k2"));
    c.restart();
    TranslatePage again;
    again.load(c.config.get());
    QCOMPARE(child<QLineEdit>(&again, "translateKey")->text(), QStringLiteral("k2"));
}

void TestTranslatePage::plainAndUnreadableStoredKeys()
{
    TempConfig c;
    c.writeRaw("[Translate]\nprovider=deepl\ndeepl_key=plain-key\n");
    {
        TranslatePage page;
        page.load(c.config.get());
        QCOMPARE(child<QLineEdit>(&page, "translateKey")->text(), QStringLiteral("plain-key"));
        select(child<QComboBox>(&page, "translateTarget"), QStringLiteral("de"));
        QCOMPARE(c.config->get<QString>("Translate/deepl_key"), QStringLiteral("plain-key"));
        typeKey(child<QLineEdit>(&page, "translateKey"), QStringLiteral("new-key"));
        QVERIFY(c.config->get<QString>("Translate/deepl_key").startsWith(QStringLiteral("dpapi:")));
    }
    // Sealed under another key: nothing to show, and nothing overwritten.
    const QString foreign = QStringLiteral("dpapi:") + QString::fromLatin1(QByteArray(80, 'x').toBase64());
    c.config->setValue("Translate/deepl_key", foreign);
    TranslatePage page;
    page.load(c.config.get());
    QCOMPARE(child<QLineEdit>(&page, "translateKey")->text(), QString());
    select(child<QComboBox>(&page, "translateTarget"), QStringLiteral("fr"));
    QCOMPARE(c.config->get<QString>("Translate/deepl_key"), foreign);
}

void TestTranslatePage::keyThatCannotBeProtectedIsNotStored()
{
    // The private key cannot be made: a file stands where its folder goes.
    QTemporaryDir data;
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    writeFile(data.filePath(QStringLiteral("Korvane")), "not a folder");
    TempConfig c;
    c.config->setValue("Translate/provider", QStringLiteral("deepl"));
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    QSignalSpy spy(c.config.get(), &Config::changed);
    MessageCapture log;
    typeKey(child<QLineEdit>(&page, "translateKey"), QStringLiteral("secret-key-123"));
    qputenv("XDG_DATA_HOME", oldData);

    QCOMPARE(spy.count(), 0);
    QCOMPARE(child<QLineEdit>(&page, "translateKey")->text(), QString());
    auto* error = child<QLabel>(&page, "errorLabel");
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().startsWith(QStringLiteral("The key was not stored")), qPrintable(error->text()));
    QVERIFY(log.contains(QStringLiteral("The DeepL key was not stored")));
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains(QStringLiteral("secret-key-123")), qPrintable(line));
}

void TestTranslatePage::handConfiguredServiceIsKept()
{
    TempConfig c;
    c.writeRaw("[Translate]\nprovider=azure\nazure_key=k\nazure_region=westeurope\n");
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    auto* provider = child<QComboBox>(&page, "translateProvider");
    QCOMPARE(provider->currentText(), QStringLiteral("Azure Translator"));
    QVERIFY(child<QWidget>(&page, "translateKeyRow")->isHidden());
    select(child<QComboBox>(&page, "translateTarget"), QStringLiteral("de"));
    child<QPushButton>(&page, "translateTest")->click();
    QCOMPARE(c.config->get<QString>("Translate/provider"), QStringLiteral("azure"));
    QCOMPARE(c.config->get<QString>("Translate/target"), QStringLiteral("de"));
}

void TestTranslatePage::testWithoutKeySendsNothing()
{
    TempConfig c;
    c.config->setValue("Translate/provider", QStringLiteral("deepl"));
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    child<QPushButton>(&page, "translateTest")->click();
    auto* result = child<QLabel>(&page, "translateTestResult");
    QVERIFY(result->isVisible());
    QCOMPARE(result->text(), QStringLiteral("Enter the API key first."));
    QVERIFY(child<QPushButton>(&page, "translateTest")->isEnabled());
    QTest::qWait(0);
    QCOMPARE(deeplFree_.requests().size() + deeplPaid_.requests().size(), 0);
}

void TestTranslatePage::successfulDeepLTest()
{
    TempConfig c;
    c.config->setValue("Translate/provider", QStringLiteral("deepl"));
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    typeKey(child<QLineEdit>(&page, "translateKey"), QStringLiteral("user-key:fx"));
    auto* button = child<QPushButton>(&page, "translateTest");
    auto* result = child<QLabel>(&page, "translateTestResult");
    button->click();
    QCOMPARE(result->text(), QStringLiteral("Testing..."));
    QVERIFY(!button->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(result->text(),
                              QStringLiteral("Connected: \"Hello\" is \"Hallo\". Used 1,234 of 500,000 characters."), 20000);
    QVERIFY(button->isEnabled());
    QCOMPARE(deeplPaid_.requests().size(), 0);
    const QList<FakeHttpServer::Request>& sent = deeplFree_.requests();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0).method, QByteArray("POST"));
    const QJsonObject body = QJsonDocument::fromJson(sent.at(0).body).object();
    QCOMPARE(body.value(QStringLiteral("text")).toArray(), QJsonArray({QStringLiteral("Hello")}));
    QCOMPARE(body.value(QStringLiteral("source_lang")).toString(), QStringLiteral("EN"));
    QCOMPARE(body.value(QStringLiteral("target_lang")).toString(), QStringLiteral("EN-GB"));
    QCOMPARE(sent.at(1).method, QByteArray("GET"));
    QCOMPARE(sent.at(1).target, QByteArray("/v2/usage"));
}

// The service's message is shown as it came, never rendered as markup.
void TestTranslatePage::failedTestShowsTheServiceError()
{
    const QByteArray message = QJsonDocument(QJsonObject{{"message", kv::test::markupMessage()}}).toJson();
    deeplFree_.respond(418, message);
    TempConfig c;
    c.config->setValue("Translate/provider", QStringLiteral("deepl"));
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    typeKey(child<QLineEdit>(&page, "translateKey"), QStringLiteral("user-key:fx"));
    child<QPushButton>(&page, "translateTest")->click();
    auto* result = child<QLabel>(&page, "translateTestResult");
    QTRY_VERIFY_WITH_TIMEOUT(child<QPushButton>(&page, "translateTest")->isEnabled(), 20000);
    QVERIFY2(result->text().contains(kv::test::markupMessage()), qPrintable(result->text()));
    QVERIFY(!kv::test::drawsRed(result));
    QCOMPARE(deeplFree_.requests().size(), 1);
}

void TestTranslatePage::secondTestWhileTheFirstRuns()
{
    TempConfig c;
    c.config->setValue("Translate/provider", QStringLiteral("deepl"));
    c.config->setValue("Translate/deepl_key", protectString(QStringLiteral("user-key:fx")));
    TranslatePage page;
    page.load(c.config.get());
    page.show();
    auto* button = child<QPushButton>(&page, "translateTest");
    auto* result = child<QLabel>(&page, "translateTestResult");
    FakeHttpServer::Reply slow;
    slow.body = R"({"translations":[{"text":"Langsam"}],"character_count":1,"character_limit":2})";
    slow.delayMs = 1500;
    deeplFree_.setReply(slow);
    button->click();
    // The translation is in; its usage query is still on the way when the
    // user tests again, which drops the first test's translator.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(deeplFree_.requests().size(), 2, 10000);
    FakeHttpServer::Reply second;
    second.body = kDeepLReply;
    second.delayMs = 300;
    deeplFree_.setReply(second);
    button->click();
    QTRY_COMPARE_WITH_TIMEOUT(deeplFree_.requests().size(), 3, 10000);
    // The first test's cancelled usage query neither ends this test early
    // nor writes into its line.
    QVERIFY(!button->isEnabled());
    QCOMPARE(result->text(), QStringLiteral("Testing..."));
    QTRY_COMPARE_WITH_TIMEOUT(result->text(),
                              QStringLiteral("Connected: \"Hello\" is \"Hallo\". Used 1,234 of 500,000 characters."), 20000);
    QVERIFY(button->isEnabled());
}

void TestTranslatePage::restoreDefaultsKeepsTheKey()
{
    TempConfig c;
    c.config->setValue("Translate/provider", QStringLiteral("deepl"));
    c.config->setValue("Translate/target", QStringLiteral("de"));
    const QString sealed = protectString(QStringLiteral("kept"));
    c.config->setValue("Translate/deepl_key", sealed);
    TranslatePage page;
    page.load(c.config.get());
    child<QPushButton>(&page, "restoreDefaults")->click();
    QCOMPARE(c.config->get<QString>("Translate/provider"), QStringLiteral("google"));
    QCOMPARE(c.config->get<QString>("Translate/target"), QString());
    QCOMPARE(c.config->get<QString>("Translate/deepl_key"), sealed);
    QCOMPARE(child<QComboBox>(&page, "translateTarget")->currentIndex(), 0);
}

QTEST_MAIN(TestTranslatePage)
#include "test_translate_page.moc"
