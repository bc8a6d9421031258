#include "core/Config.h"

#include "core/Log.h"

#include <QEvent>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace kv {
namespace {

QHash<QString, QVariant> buildDefaults()
{
    const QString empty = QStringLiteral("");
    QHash<QString, QVariant> d;
    // General
    d.insert(QStringLiteral("first_run"), true);
    d.insert(QStringLiteral("language"), empty);
    d.insert(QStringLiteral("theme"), QStringLiteral("dark"));
    d.insert(QStringLiteral("as_admin"), false);
    d.insert(QStringLiteral("start_on_boot"), false);
    d.insert(QStringLiteral("portable"), false);
    d.insert(QStringLiteral("sound_enabled"), false);
    d.insert(QStringLiteral("log_enabled"), true);
    // Hotkeys: key code and modifier bits of the first chord ("16777264, 0" is F1)
    d.insert(QStringLiteral("Hotkey/snip"), QStringLiteral("16777264, 0"));
    d.insert(QStringLiteral("Hotkey/paste"), QStringLiteral("16777266, 0"));
    d.insert(QStringLiteral("Hotkey/toggle_pasters"), empty);
    d.insert(QStringLiteral("Hotkey/switch_group"), empty);
    d.insert(QStringLiteral("Hotkey/snip_and_pin"), empty);
    d.insert(QStringLiteral("Hotkey/snip_to_file"), empty);
    d.insert(QStringLiteral("Hotkey/snip_fullscreen"), empty);
    d.insert(QStringLiteral("Hotkey/ocr"), empty);
    d.insert(QStringLiteral("Hotkey/win_click_snip"), true);
    // Snipping and annotation
    d.insert(QStringLiteral("Snip/auto_detect_window"), true);
    d.insert(QStringLiteral("Snip/detect_controls"), false);
    d.insert(QStringLiteral("Snip/show_magnifier"), true);
    d.insert(QStringLiteral("Snip/show_hints"), true);
    d.insert(QStringLiteral("Snip/ask_for_confirm_on_esc"), false);
    d.insert(QStringLiteral("Snip/border_color"), QStringLiteral("#1E90FF"));
    d.insert(QStringLiteral("Snip/copy_then_pin"), false);
    d.insert(QStringLiteral("Snip/default_tool"), 0);
    d.insert(QStringLiteral("Snip/scroll_max_height"), 20000);
    d.insert(QStringLiteral("Annotation/color"), QStringLiteral("#FF0000"));
    d.insert(QStringLiteral("Annotation/width"), 3);
    // Pinned images
    d.insert(QStringLiteral("Paste/default_opacity"), 1.0);
    d.insert(QStringLiteral("Paste/zoom_step"), 1.1);
    d.insert(QStringLiteral("Paste/remember_position"), true);
    d.insert(QStringLiteral("Paste/thumbnail_size"), 96);
    d.insert(QStringLiteral("Paste/border_visible"), true);
    d.insert(QStringLiteral("Paste/max_groups"), 5);
    d.insert(QStringLiteral("Paste/wheel_plain"), QStringLiteral("zoom"));
    d.insert(QStringLiteral("Paste/wheel_ctrl"), QStringLiteral("opacity"));
    d.insert(QStringLiteral("Paste/wheel_shift"), QStringLiteral("rotate"));
    // Settings dialog, output, history, text recognition, translation, update
    d.insert(QStringLiteral("Settings/last_page"), QStringLiteral("general"));
    d.insert(QStringLiteral("Output/save_dir"),
             QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Korvane"));
    d.insert(QStringLiteral("Output/filename_template"), QStringLiteral("Korvane_yyyy-MM-dd_HH-mm-ss"));
    d.insert(QStringLiteral("Output/format"), QStringLiteral("png"));
    d.insert(QStringLiteral("Output/jpeg_quality"), 90);
    d.insert(QStringLiteral("Output/copy_path_after_save"), false);
    d.insert(QStringLiteral("History/max_entries"), 100);
    d.insert(QStringLiteral("History/preload_count"), 30);
    d.insert(QStringLiteral("Ocr/language"), empty);
    d.insert(QStringLiteral("Ocr/engine"), QStringLiteral("rapid"));
    d.insert(QStringLiteral("Translate/provider"), QStringLiteral("google"));
    d.insert(QStringLiteral("Translate/target"), empty);
    d.insert(QStringLiteral("Translate/azure_endpoint"), empty);
    d.insert(QStringLiteral("Translate/azure_region"), empty);
    d.insert(QStringLiteral("Translate/azure_key"), empty);
    d.insert(QStringLiteral("Translate/deepl_key"), empty);
    d.insert(QStringLiteral("Translate/deepl_builtin_exhausted"), false);
    d.insert(QStringLiteral("Update/last_feed"), 0);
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
    const bool failed = settings_->status() != QSettings::NoError;
    if (!failed)
        QFile::setPermissions(settings_->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    if (failed && !syncFailed_)
        logWarning("app", QStringLiteral("cannot write settings to %1").arg(settings_->fileName()));
    syncFailed_ = failed;
}

} // namespace kv
