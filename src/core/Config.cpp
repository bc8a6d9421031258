#include "core/Config.h"

#include "core/ConfigKeys.h"
#include "core/Log.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

namespace kv {

// Which file stands at path now (through symbolic links): the device and
// inode, or nothing when there is none.
struct Config::FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    static FileIdentity of(const QString& path)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
        return {true, st.st_dev, st.st_ino};
    }
    bool operator==(const FileIdentity&) const = default;
};

namespace {

// Whether the file ends with a whole line and holds one line per setting,
// as QSettings writes them (section lines start with '['). Qt 6.4 puts a
// file in place even when its last part could not be written (a full
// disk), so a write cut short shows here: lines missing or one cut off.
bool holdsSettings(const QString& path, qsizetype count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    if (!text.isEmpty() && !text.endsWith('\n'))
        return false;
    qsizetype lines = 0;
    for (const QByteArray& line : text.split('\n'))
        lines += !line.isEmpty() && !line.startsWith('[');
    return lines == count;
}

QString defaultSaveDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Korvane");
}

QHash<QString, QVariant> buildDefaults()
{
    QHash<QString, QVariant> d;
#define KV_INSERT_DEFAULT(name, text, def) d.insert(QLatin1String(keys::name), QVariant(def));
    KV_CONFIG_KEYS(KV_INSERT_DEFAULT)
#undef KV_INSERT_DEFAULT
    return d;
}

const QHash<QString, QVariant>& defaults()
{
    static const QHash<QString, QVariant> table = buildDefaults();
    return table;
}

bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Values of different types differ unless both are numbers: the boolean
// true written over the text "true" read from the file is a real change.
// (QVariant's own equality would convert text and booleans.)
bool sameValue(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != b.typeId() && !(isNumber(a) && isNumber(b)))
        return false;
    return a == b;
}

} // namespace

Config::Config(const QString& iniPath, QObject* parent)
    : QObject(parent),
      settings_(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)),
      saveTimer_(new QTimer(this))
{
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(200);
    connect(saveTimer_, &QTimer::timeout, this, &Config::flush);
    // QSettings would sync by itself on the next turn of the event loop
    // after every change; the store decides when the file is written.
    settings_->installEventFilter(this);
}

bool Config::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == settings_.get() && event->type() == QEvent::UpdateRequest)
        return true;
    return QObject::eventFilter(watched, event);
}

Config::~Config()
{
    // The last write failed: try once more, so a disk that was full for a
    // while does not leave a cut-off file behind.
    if (syncFailed_ && !dirty_) {
        const QStringList keys = settings_->allKeys();
        if (!keys.isEmpty()) {
            settings_->setValue(keys.first(), settings_->value(keys.first()));
            dirty_ = true;
        }
    }
    flush();
}

QVariant Config::value(const char* key, const QVariant& def) const
{
    const QVariant fallback = def.isValid() ? def : defaultValue(key);
    return settings_->value(QLatin1String(key), fallback);
}

void Config::setValue(const char* key, const QVariant& v)
{
    const QString k = QLatin1String(key);
    if (sameValue(settings_->value(k), v))
        return;
    settings_->setValue(k, v);
    if (saveTimer_->isActive()) {
        dirty_ = true;
    } else {
        syncNow();
        saveTimer_->start();
    }
    Q_EMIT changed(k, v);
}

bool Config::toBool(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray)
        return v.toBool();
    const QString text = v.toString().trimmed();
    return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1");
}

QVariant Config::defaultValue(const char* key)
{
    return defaults().value(QLatin1String(key));
}

QStringList Config::defaultKeys()
{
    return defaults().keys();
}

QString Config::fileName() const
{
    return settings_->fileName();
}

void Config::flush()
{
    saveTimer_->stop();
    if (dirty_)
        syncNow();
}

void Config::syncNow()
{
    const FileIdentity before = FileIdentity::of(settings_->fileName());
    settings_->sync();
    dirty_ = false;
    // A failed write is reported once per failure streak, so a read-only or
    // full disk never loses settings without a trace.
    const bool failed = !written(before);
    if (!failed)
        QFile::setPermissions(settings_->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    if (failed && !syncFailed_)
        logWarning("app", QStringLiteral("cannot write settings to %1").arg(settings_->fileName()));
    syncFailed_ = failed;
}

// QSettings keeps the first error it met for good: a line it cannot read
// (a '#' comment, a line without '=') leaves status() at FormatError after
// every later sync, and an access error stays after the disk has recovered.
// And a write cut short by a full disk still counts as done. So the file
// tells: QSettings saves by writing a new file and renaming it over the old
// one, so a written file is another file than before, and it is whole.
bool Config::written(const FileIdentity& before)
{
    if (settings_->status() == QSettings::FormatError && !formatNoted_) {
        logWarning("app", QStringLiteral("%1 holds lines that are not settings (a comment starts with ';'): "
                                         "they are ignored, and not kept when the file is written")
                              .arg(settings_->fileName()));
        formatNoted_ = true;
    }
    const FileIdentity after = FileIdentity::of(settings_->fileName());
    return after.exists && after != before && holdsSettings(settings_->fileName(), settings_->allKeys().size());
}

} // namespace kv
