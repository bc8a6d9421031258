#include "core/Config.h"

#include "core/ConfigKeys.h"
#include "core/Log.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace kv {
namespace {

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
    settings_->sync();
    dirty_ = false;
    // A failed write is reported once per failure streak, so a read-only or
    // full disk never loses settings without a trace.
    const bool failed = writeFailed();
    if (!failed)
        QFile::setPermissions(settings_->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    if (failed && !syncFailed_)
        logWarning("app", QStringLiteral("cannot write settings to %1").arg(settings_->fileName()));
    syncFailed_ = failed;
}

// QSettings keeps the first error it met for good, and a line it cannot
// read (a '#' comment, a line without '=') is one: from then on status()
// says FormatError whether a write succeeds or not, and never reports a
// later access error. So only an access error means the write failed; after
// a format error, a file that is there and writable is taken as written.
bool Config::writeFailed()
{
    switch (settings_->status()) {
    case QSettings::NoError:
        return false;
    case QSettings::AccessError:
        return true;
    case QSettings::FormatError:
        break;
    }
    if (!formatNoted_)
        logWarning("app", QStringLiteral("%1 holds lines that are not settings (a comment starts with ';'): "
                                         "they are ignored, and not kept when the file is written")
                              .arg(settings_->fileName()));
    formatNoted_ = true;
    return !QFileInfo(settings_->fileName()).isWritable();
}

} // namespace kv
