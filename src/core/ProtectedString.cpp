#include "core/ProtectedString.h"

#include "core/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {
namespace {

const QLatin1String kPrefix("dpapi:");

using SecretKey = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
    SecretKey bytes {};
    ~KeyHolder() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString dataHome()
{
    // The base directory spec: a relative XDG_DATA_HOME is ignored.
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool readAll(int fd, unsigned char* out, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

bool writeAll(int fd, const unsigned char* data, size_t n)
{
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, data + done, n - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += size_t(w);
    }
    return true;
}

enum class KeyRead { Ok, Missing, Refused };

// A refused key stays refused until the user mends it: each reason is
// logged once, not at every secret read.
void warnOnce(const QString& message)
{
    static QMutex mutex;
    static QSet<QString> said;
    QMutexLocker lock(&mutex);
    if (!said.contains(message)) {
        said.insert(message);
        logWarning("app", message);
    }
}

// Reads an existing key file. A file that is not ours, that others may read,
// or that is not exactly one key long is refused with a warning: using it
// would either leak secrets or seal them under a key someone else knows.
KeyRead readKeyFile(const QString& path, SecretKey& key)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return KeyRead::Missing;
        warnOnce(QStringLiteral("cannot open secret key %1: %2").arg(path, errnoText()));
        return KeyRead::Refused;
    }
    struct stat st {};
    QString problem;
    if (::fstat(fd, &st) != 0)
        problem = errnoText();
    else if (!S_ISREG(st.st_mode))
        problem = QStringLiteral("not a regular file");
    else if (st.st_uid != ::getuid())
        problem = QStringLiteral("owned by another user");
    else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        problem = QStringLiteral("readable by others (mode %1)").arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    else if (st.st_size != off_t(key.size()) || !readAll(fd, key.data(), key.size()))
        problem = QStringLiteral("damaged");
    ::close(fd);
    if (problem.isEmpty())
        return KeyRead::Ok;
    warnOnce(QStringLiteral("refusing secret key %1: %2").arg(path, problem));
    return KeyRead::Refused;
}

// Creates the key file so that it appears complete or not at all: the key is
// written to a private temporary file (O_EXCL, 0600) and then hard-linked to
// its name, which fails instead of replacing a key another process made.
bool createKeyFile(const QString& path)
{
    const QString dir = QFileInfo(path).absolutePath();
    const QString parent = QFileInfo(dir).absolutePath();
    if (!QDir().mkpath(parent) || (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)) {
        logWarning("app", QStringLiteral("cannot create %1: %2").arg(dir, errnoText()));
        return false;
    }
    KeyHolder fresh;
    randombytes_buf(fresh.bytes.data(), fresh.bytes.size());
    // Unique per call, not per process: threads of one process may all find
    // the key missing at once.
    const QByteArray temp =
        QFile::encodeName(path + QStringLiteral(".%1-%2.tmp").arg(::getpid()).arg(randombytes_random(), 8, 16, QLatin1Char('0')));
    const int fd = ::open(temp.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        logWarning("app", QStringLiteral("cannot create secret key %1: %2").arg(path, errnoText()));
        return false;
    }
    const bool written = writeAll(fd, fresh.bytes.data(), fresh.bytes.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && (::link(temp.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
    if (!linked)
        logWarning("app", QStringLiteral("cannot create secret key %1: %2").arg(path, errnoText()));
    ::unlink(temp.constData());
    return linked;
}

// The per-user key; created on first use only when create is set.
bool obtainKey(SecretKey& key, bool create)
{
    if (!sodiumReady())
        return false;
    const QString path = secretKeyPath();
    KeyRead r = readKeyFile(path, key);
    if (r == KeyRead::Missing && create && createKeyFile(path))
        r = readKeyFile(path, key);
    return r == KeyRead::Ok;
}

} // namespace

QString secretKeyPath()
{
    return dataHome() + QStringLiteral("/Korvane/secret.key");
}

QString protectString(const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    KeyHolder key;
    if (!obtainKey(key.bytes, true)) {
        logWarning("app", QStringLiteral("cannot protect a secret: no usable key at %1").arg(secretKeyPath()));
        return QString();
    }
    const QByteArray message = plain.toUtf8();
    QByteArray blob(qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + message.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<unsigned long long>(message.size()), nonce, key.bytes.data());
    return kPrefix + QString::fromLatin1(blob.toBase64());
}

QString unprotectString(const QString& text)
{
    if (!text.startsWith(kPrefix))
        return text;
    // Invalid Base64 characters are skipped, as a hand-edited file may hold line breaks.
    const QByteArray blob = QByteArray::fromBase64(text.mid(kPrefix.size()).toLatin1());
    const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    if (blob.size() < overhead)
        return QString();
    KeyHolder key;
    if (!obtainKey(key.bytes, false))
        return QString();
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    QByteArray message(blob.size() - overhead, Qt::Uninitialized);
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()), nonce + crypto_secretbox_NONCEBYTES,
                                              static_cast<unsigned long long>(blob.size() - crypto_secretbox_NONCEBYTES), nonce,
                                              key.bytes.data());
    if (rc != 0)
        return QString();
    return QString::fromUtf8(message);
}

} // namespace kv
