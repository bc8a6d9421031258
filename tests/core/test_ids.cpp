/*
 * Tests short random ids, secrets stored in protected form, and display names for language codes.
 * The secret tests depend on a key file under XDG_DATA_HOME, so init() points that variable at a
 * new temporary directory before a test runs, and the first successful protectString() there
 * creates the key. The refusal and other-account tests need a fixed order: protect first, then
 * change the key file or the directory, then read back.
 */
#include "core/Ids.h"
#include "core/LanguageNames.h"
#include "core/ProtectedString.h"

#include "TestSupport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace kv;

// Qt Test runs the private slots as tests, except init(), which it calls before them, and the
// _data slots, which supply rows to the test of the same name.
class IdsTest : public QObject {
    Q_OBJECT

private:
    // Owns the current directory; assigning a new one deletes the old one together with the key in
    // it.
    std::unique_ptr<QTemporaryDir> dataHome_;

    void useDataHome(const QString& dir) { qputenv("XDG_DATA_HOME", QFile::encodeName(dir)); }
    void makeKeyFile(mode_t mode);

private Q_SLOTS:
    void init();

    void randomIdsUseTheWholeAlphabetAndNothingElse();
    void validIdForm_data();
    void validIdForm();

    void protectRoundTrip_data();
    void protectRoundTrip();
    void storedValues_data();
    void storedValues();
    void sameSecretProtectsDifferentlyEachTime();
    void keyFileIsPrivateAndOutsideTheDataFolder();
    void firstUseFromManyThreadsSharesOneKey();
    void otherKeyOrDamagedBlobGivesEmpty();
    void unsafeKeyFileIsRefused_data();
    void unsafeKeyFileIsRefused();
    void unusableKeyNeverStoresTheSecretInClear();

    void languageNames_data();
    void languageNames();
};

// Qt Test calls this before each data row as well, so two rows of one test never share a key file.
void IdsTest::init()
{
    dataHome_ = std::make_unique<QTemporaryDir>();
    useDataHome(dataHome_->path());
}

void IdsTest::makeKeyFile(mode_t mode)
{
    QVERIFY(QDir().mkpath(QFileInfo(secretKeyPath()).absolutePath()));
    QFile f(secretKeyPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(32, 'k'));
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(secretKeyPath()).constData(), mode), 0);
}

void IdsTest::randomIdsUseTheWholeAlphabetAndNothingElse()
{
    const QString alphabet = idAlphabet();
    // 32 symbols in 6 places give 32^6 = 2^30 possible ids, the figure the repeat check below
    // rests on.
    QCOMPARE(alphabet.size(), 32);
    QSet<QChar> seen;
    QSet<QString> ids;
    for (int i = 0; i < 10000; ++i) {
        const QString id = randomId();
        QCOMPARE(id.size(), 6);
        QVERIFY2(isValidId(id), qPrintable(id));
        for (const QChar c : id)
            seen.insert(c);
        ids.insert(id);
    }
    // 10,000 ids of 6 characters are 60,000 draws, about 1,875 for each symbol, so an even
    // generator will practically never leave one out.
    QCOMPARE(seen.size(), 32);
    for (const QChar c : {u'I', u'O', u'0', u'1'})
        QVERIFY(!seen.contains(c));
    // 10,000 draws from 2^30 values repeat one about once in twenty runs, but
    // more than a handful of repeats means the generator is broken.
    QVERIFY2(ids.size() >= 9990, qPrintable(QString::number(ids.size())));
}

void IdsTest::validIdForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("generated form") << "AB23XZ" << true;
    QTest::newRow("parent path") << "../victim" << false;
    // This row and the next are exactly six characters long, so a length check alone would let
    // them through; the alphabet has to reject them.
    QTest::newRow("absolute path") << "/home/" << false;
    QTest::newRow("six dots and slashes") << "../../" << false;
    QTest::newRow("lower case") << "ab23xz" << false;
    // Differs from the accepted "AB23XZ" in the last character only, as does the next row, so that
    // character must be the reason for the refusal.
    QTest::newRow("letter O") << "AB23XO" << false;
    QTest::newRow("digit 1") << "AB23X1" << false;
    QTest::newRow("too short") << "AB23X" << false;
    QTest::newRow("too long") << "AB23XZZ" << false;
    QTest::newRow("empty") << "" << false;
}

void IdsTest::validIdForm()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidId(text), valid);
}

void IdsTest::protectRoundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("ascii key") << "0f3c9a1e-7b2d-4c8e-9f10-abcdef012345:fx";
    QTest::newRow("non-ascii") << QStringLiteral("clé-Übergröße-密钥-🔑");
    QTest::newRow("one char") << "x";
    // A secret that already begins with the prefix must be wrapped like any other. Passed through
    // unchanged it would be read back as a blob of three bytes and come out empty.
    QTest::newRow("looks protected") << "dpapi:AAAA";
}

void IdsTest::protectRoundTrip()
{
    QFETCH(QString, secret);
    const QString stored = protectString(secret);
    QVERIFY(stored.startsWith(QLatin1String("dpapi:")));
    // A very short secret such as "x" can turn up in the base64 text by chance, so only longer
    // ones are searched for.
    if (secret.size() > 4)
        QVERIFY(!stored.contains(secret));
    QCOMPARE(unprotectString(stored), secret);
}

void IdsTest::storedValues_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("plain");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("prefix alone") << "dpapi:" << "";
    // The prefix is matched by exact case, and text without it is returned as it stands, which is
    // how a key typed in by hand keeps working.
    QTest::newRow("prefix in capitals is plain") << "DPAPI:abc" << "DPAPI:abc";
    QTest::newRow("hand-written plain key") << "my-plain-key" << "my-plain-key";
    // 39 bytes encode to 52 base64 characters without padding, so the text itself decodes; what
    // comes out is too short to be a blob.
    QTest::newRow("shorter than nonce and tag") << "dpapi:" + QString::fromLatin1(QByteArray(39, 'a').toBase64()) << "";
    QTest::newRow("not base64 at all") << "dpapi:!!!!" << "";
}

void IdsTest::storedValues()
{
    QFETCH(QString, stored);
    QFETCH(QString, plain);
    QCOMPARE(unprotectString(stored), plain);
}

void IdsTest::sameSecretProtectsDifferentlyEachTime()
{
    // An empty secret stays empty instead of becoming a prefixed blob, so an empty result for a
    // non-empty secret can only mean failure.
    QCOMPARE(protectString(QString()), QString());
    const QString a = protectString(QStringLiteral("key"));
    const QString b = protectString(QStringLiteral("key"));
    QVERIFY(!a.isEmpty());
    QVERIFY(a != b);
    QCOMPARE(unprotectString(a), unprotectString(b));
}

void IdsTest::keyFileIsPrivateAndOutsideTheDataFolder()
{
    // Must come before the first protectString(), which creates the key.
    QVERIFY(!QFile::exists(secretKeyPath()));
    QVERIFY(!protectString(QStringLiteral("key")).isEmpty());
    QCOMPARE(secretKeyPath(), dataHome_->path() + "/Korvane/secret.key");
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(secretKeyPath()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and leaves the permissions.
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(st.st_uid, ::getuid());
    QCOMPARE(qint64(st.st_size), qint64(32));
    QCOMPARE(::stat(QFile::encodeName(dataHome_->path() + "/Korvane").constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // No temporary file is left beside the key.
    QCOMPARE(QDir(dataHome_->path() + "/Korvane").entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The key is created on first use; threads that all find it missing at the
// same moment must still end up with one key that opens every result.
void IdsTest::firstUseFromManyThreadsSharesOneKey()
{
    constexpr int kThreads = 8;
    // Sized before the threads start: each one writes only its own element, so the vector needs no
    // lock and never moves.
    std::vector<QString> stored(kThreads);
    std::atomic<int> waiting {kThreads};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // The counter is a starting gate: each thread takes one off and spins until it reaches
            // zero, so the calls below overlap while the key is still missing.
            --waiting;
            while (waiting > 0)
                std::this_thread::yield();
            stored[size_t(i)] = protectString(QStringLiteral("key %1").arg(i));
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Reading uses the key that ended up on disk; a thread that had protected with a different one
    // would fail here.
    for (int i = 0; i < kThreads; ++i)
        QCOMPARE(unprotectString(stored[size_t(i)]), QStringLiteral("key %1").arg(i));
}

void IdsTest::otherKeyOrDamagedBlobGivesEmpty()
{
    const QString stored = protectString(QStringLiteral("account A's key"));
    QVERIFY(!stored.isEmpty());

    // Skips the six characters of "dpapi:" to reach the base64 part.
    QByteArray blob = QByteArray::fromBase64(stored.mid(6).toLatin1());
    // Flips one bit and keeps the length, so the damage can be noticed only by checking the
    // content.
    blob[blob.size() - 1] = char(blob.at(blob.size() - 1) ^ 0x01);
    QCOMPARE(unprotectString("dpapi:" + QString::fromLatin1(blob.toBase64())), QString());

    // Changing the data home in mid-test stands in for a second account; the stored text is
    // undamaged, only its key is out of reach.
    QTemporaryDir otherAccount;
    useDataHome(otherAccount.path());
    QCOMPARE(unprotectString(stored), QString());
    // The other account has no key yet: reading must not create one.
    QVERIFY(!QFile::exists(secretKeyPath()));
}

void IdsTest::unsafeKeyFileIsRefused_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("foreignOwner");
    QTest::newRow("readable by all") << 0644 << false;
    QTest::newRow("readable by group") << 0640 << false;
    // The mode is the accepted 0600, so the owner alone must cause the refusal.
    QTest::newRow("owned by another user") << 0600 << true;
}

void IdsTest::unsafeKeyFileIsRefused()
{
    QFETCH(int, mode);
    QFETCH(bool, foreignOwner);
    // Protecting while the key is still acceptable gives a valid blob, so the empty results below
    // come from the refusal and not from bad input.
    const QString stored = protectString(QStringLiteral("secret-123"));
    QVERIFY(!stored.isEmpty());
    QCOMPARE(::chmod(QFile::encodeName(secretKeyPath()).constData(), mode_t(mode)), 0);
    if (foreignOwner) {
        if (::getuid() != 0)
            QSKIP("changing a file's owner needs root");
        QCOMPARE(::chown(QFile::encodeName(secretKeyPath()).constData(), 65534, 65534), 0);
    }

    // One protect and three reads follow, four refusals in all, yet the log may hold a single line
    // about them.
    kv::test::MessageCapture capture;
    QCOMPARE(protectString(QStringLiteral("secret-123")), QString());
    for (int i = 0; i < 3; ++i) // every settings page reads its secrets again
        QCOMPARE(unprotectString(stored), QString());
    // Said once, not at every read.
    QCOMPARE(capture.lines().filter(QStringLiteral("refusing secret key")).size(), 1);
    for (const QString& line : capture.lines())
        QVERIFY2(!line.contains(QLatin1String("secret-123")), qPrintable(line));
}

void IdsTest::unusableKeyNeverStoresTheSecretInClear()
{
    // The key's folder cannot be made: a file stands where it should be.
    QFile blocker(dataHome_->path() + "/Korvane");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    kv::test::MessageCapture capture;
    // The empty string is the failure signal; handing back the plain text would let a caller save
    // it unprotected.
    QCOMPARE(protectString(QStringLiteral("hunter2-key")), QString());
    QVERIFY(capture.contains(QStringLiteral("cannot protect a secret")));
    for (const QString& line : capture.lines())
        QVERIFY2(!line.contains(QLatin1String("hunter2")), qPrintable(line));
}

void IdsTest::languageNames_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("en") << "en" << "English";
    QTest::newRow("en_US not American English") << "en_US" << "English (United States)";
    // Both separators are accepted, the hyphen here and the underscore in the row above.
    QTest::newRow("en-GB") << "en-GB" << "English (United Kingdom)";
    QTest::newRow("es") << "es" << "Español";
    QTest::newRow("es_MX") << "es_MX" << "Español (México)";
    QTest::newRow("pt_BR") << "pt_BR" << "Português (Brasil)";
    QTest::newRow("de capitalised") << "de" << "Deutsch";
    QTest::newRow("fr capitalised") << "fr" << "Français";
    // A code with no known name is shown as it is, so the result is empty only for an empty code.
    QTest::newRow("unknown code") << "xx" << "xx";
    QTest::newRow("empty") << "" << "";
}

void IdsTest::languageNames()
{
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(languageDisplayName(code), name);
}

QTEST_GUILESS_MAIN(IdsTest)
#include "test_ids.moc"
