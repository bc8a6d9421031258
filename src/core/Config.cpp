#include "core/Config.h"

#include "core/ConfigBackup.h"
#include "core/ConfigCheck.h"
#include "core/ConfigKeys.h"
#include "core/DurableFile.h"
#include "core/Log.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSettings>
#include <QStorageInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <climits>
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
    // Counted in place: a value of megabytes is not copied line by line.
    qsizetype lines = 0;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf('\n', start);
        lines += end > start && text.at(start) != '[';
        start = end + 1;
    }
    return lines == count;
}

QString defaultSaveDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Korvane");
}

QHash<QString, QVariant> buildDefaults()
{
    QHash<QString, QVariant> d;
#define KV_INSERT_DEFAULT(name, text, def, check) d.insert(QLatin1String(keys::name), QVariant(def));
    KV_CONFIG_KEYS(KV_INSERT_DEFAULT)
#undef KV_INSERT_DEFAULT
    return d;
}

const QHash<QString, QVariant>& defaults()
{
    static const QHash<QString, QVariant> table = buildDefaults();
    return table;
}

// The check column of the key list, spelled out.
QHash<QString, ConfigCheck> buildChecks()
{
    QHash<QString, ConfigCheck> c;
#define BOOL ConfigCheck::boolean()
#define TEXT ConfigCheck::text()
#define INT(min, max) ConfigCheck::integer(min, max)
#define REAL(min, max) ConfigCheck::real(min, max)
#define WORDS(...) ConfigCheck::word({__VA_ARGS__})
#define COLOUR ConfigCheck::colour()
#define HOTKEY ConfigCheck::hotkey()
#define FOLDER ConfigCheck::folder()
#define IMAGE_FORMAT ConfigCheck::imageFormat()
#define WHEEL WORDS("zoom", "opacity", "rotate", "none")
#define KV_INSERT_CHECK(name, text, def, check) c.insert(QLatin1String(keys::name), check);
    KV_CONFIG_KEYS(KV_INSERT_CHECK)
#undef KV_INSERT_CHECK
#undef WHEEL
#undef IMAGE_FORMAT
#undef FOLDER
#undef HOTKEY
#undef COLOUR
#undef WORDS
#undef REAL
#undef INT
#undef TEXT
#undef BOOL
    return c;
}

const QHash<QString, ConfigCheck>& checks()
{
    static const QHash<QString, ConfigCheck> table = buildChecks();
    return table;
}

// Every key of the table by its spelling in lower case; a key of
// [General] also as "general/<key>", which is how QSettings reads it from a
// section written [general].
QHash<QString, QString> buildSpellings()
{
    QHash<QString, QString> table;
    for (auto it = defaults().cbegin(); it != defaults().cend(); ++it) {
        table.insert(it.key().toLower(), it.key());
        if (!it.key().contains(QLatin1Char('/')))
            table.insert(QStringLiteral("general/") + it.key().toLower(), it.key());
    }
    return table;
}

const QHash<QString, QString>& spellings()
{
    static const QHash<QString, QString> table = buildSpellings();
    return table;
}

// How many one-letter edits turn a into b.
int editDistance(const QString& a, const QString& b)
{
    QList<int> row(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The key of the table that a mistyped key most likely meant. Only its
// start is compared: a key of megabytes must not hold up the start.
QString nearestKey(const QString& key)
{
    const QString lower = key.left(64).toLower();
    QString best;
    int bestDistance = INT_MAX;
    for (const QString& known : Config::defaultKeys()) {
        const int d = editDistance(lower, known.toLower());
        if (d < bestDistance || (d == bestDistance && known < best)) {
            best = known;
            bestDistance = d;
        }
    }
    return best;
}

// A value written by hand without quotes around a comma ("16777264, 0")
// reads as a list; it is the same text.
QVariant asWritten(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(QStringLiteral(", "));
    return stored;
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

// A link planted at the settings file is not followed: its target would be
// rewritten, and made private, outside the data folder. The link goes; the
// settings are written to a file of their own. Empty when no link is in the
// way now, else why the one there stays.
QString linkInTheWay(const QString& iniPath)
{
    const RemovedLink link = removeLink(iniPath);
    if (link.kept())
        return QStringLiteral("%1 is a link to %2 that cannot be removed (%3)").arg(iniPath, link.target, link.error);
    if (link.found())
        logWarning("app", QStringLiteral("%1 was a link to %2: replaced by a file of its own (the file it named is left as it is)")
                              .arg(iniPath, link.target));
    return {};
}

// Before the file is read: the temporary files of the writes of its side
// files that a kill cut off are removed, and, unless the settings file is a
// link that stays, a write that a kill cut off is undone.
void repairAtStart(const QString& iniPath, bool ownFile)
{
    const QFileInfo info(iniPath);
    for (const QString& name : removeTemporaryFiles(info.absolutePath(), info.fileName()))
        logInfo("app", QStringLiteral("removed the unfinished write %1").arg(name));
    if (ownFile && configbackup::repairAtStart(iniPath))
        logWarning("app", QStringLiteral("%1 was cut short by a write that did not finish; restored the last good copy")
                              .arg(iniPath));
}

} // namespace

Config::Config(const QString& iniPath, QObject* parent)
    : QObject(parent),
      saveTimer_(new QTimer(this))
{
    // A link that cannot be removed is read through, but nothing is ever
    // written, backed up or restored through it.
    const QString linked = linkInTheWay(iniPath);
    if (!linked.isEmpty())
        logWarning("app", linked + QStringLiteral(": settings are not written through it"));
    repairAtStart(iniPath, linked.isEmpty());
    settings_ = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(200);
    connect(saveTimer_, &QTimer::timeout, this, &Config::flush);
    // QSettings would sync by itself on the next turn of the event loop
    // after every change; the store decides when the file is written.
    settings_->installEventFilter(this);
    if (linked.isEmpty() && QFile::exists(iniPath))
        configbackup::keep(iniPath);
    matchSpellings();
}

// Keys are read in any case ("Border_Color", "[translate] PROVIDER"); the
// program writes its own spelling in their place. A key that names no
// setting is told once, with the setting it most likely meant.
void Config::matchSpellings()
{
    const QString file = settings_->fileName();
    QStringList stored = settings_->allKeys();
    std::sort(stored.begin(), stored.end());
    for (const QString& key : stored) {
        if (defaults().contains(key))
            continue;
        const auto own = spellings().constFind(key.toLower());
        if (own == spellings().cend()) {
            logWarning("app", QStringLiteral("%1 in %2 names no setting (the nearest is %3): ignored")
                                  .arg(shownValue(key), file, nearestKey(key)));
        } else if (settings_->contains(*own) || otherSpelling_.contains(*own)) {
            logWarning("app", QStringLiteral("%1 in %2 repeats %3 in another case: ignored")
                                  .arg(shownValue(key), file, otherSpelling_.value(*own, *own)));
        } else {
            otherSpelling_.insert(*own, key);
        }
    }
}

bool Config::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == settings_.get() && event->type() == QEvent::UpdateRequest)
        return true;
    return QObject::eventFilter(watched, event);
}

Config::~Config()
{
    // The last write failed: try once more, so the values set while the
    // disk was full reach it when it has room again.
    if (!unsaved_.isEmpty())
        dirty_ = true;
    flush();
}

QVariant Config::value(const char* key, const QVariant& def) const
{
    const QString k = QLatin1String(key);
    const QVariant fallback = def.isValid() ? def : defaultValue(key);
    const QVariant stored = asWritten(storedValue(k));
    if (!stored.isValid())
        return fallback;
    const auto check = checks().constFind(k);
    if (check == checks().cend())
        return stored;
    if (std::optional<QVariant> used = check->read(stored))
        return *used;
    // Told once per key and run, however often the value is read.
    if (!reportedBad_.contains(k)) {
        reportedBad_.insert(k);
        logWarning("app", QStringLiteral("%1 = \"%2\" in %3 is not %4: using %5")
                              .arg(k, shownValue(stored.toString()), settings_->fileName(), check->describe(),
                                   fallback.toString().isEmpty() ? QStringLiteral("\"\"") : fallback.toString()));
    }
    return fallback;
}

QString Config::word(const char* key) const
{
    return typed(key, {ConfigCheck::Kind::Word, ConfigCheck::Kind::ImageFormat}).toString();
}

int Config::whole(const char* key) const
{
    return int(std::clamp<qlonglong>(typed(key, {ConfigCheck::Kind::Int}).toLongLong(), INT_MIN, INT_MAX));
}

double Config::real(const char* key) const
{
    return typed(key, {ConfigCheck::Kind::Real}).toDouble();
}

QColor Config::colour(const char* key) const
{
    return QColor::fromString(typed(key, {ConfigCheck::Kind::Colour}).toString());
}

// The value of a key of one of these kinds, as the program uses it; the
// built-in default stands in for a missing or refused one. A key read as
// another kind is the program's own mistake: logged once, in every build.
QVariant Config::typed(const char* key, std::initializer_list<ConfigCheck::Kind> kinds) const
{
    const QString k = QLatin1String(key);
    const auto c = checks().constFind(k);
    const bool fits = c != checks().cend() && std::find(kinds.begin(), kinds.end(), c->kind()) != kinds.end();
    if (!fits && !misread_.contains(k)) {
        misread_.insert(k);
        logError("app", QStringLiteral("%1 is read as another kind of setting than it is").arg(k));
    }
    return value(key);
}

std::optional<ConfigCheck> Config::check(const char* key)
{
    const auto it = checks().constFind(QLatin1String(key));
    if (it == checks().cend())
        return std::nullopt;
    return *it;
}

void Config::setValue(const char* key, const QVariant& v)
{
    const QString k = QLatin1String(key);
    if (sameValue(storedValue(k), v))
        return;
    unsaved_.insert(k, v);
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

// The value set last, written or not.
QVariant Config::storedValue(const QString& key) const
{
    const auto it = unsaved_.constFind(key);
    if (it != unsaved_.cend())
        return *it;
    const auto other = otherSpelling_.constFind(key);
    return settings_->value(other != otherSpelling_.cend() ? *other : key);
}

void Config::syncNow()
{
    const QString file = settings_->fileName();
    dirty_ = false;
    const QString linked = linkInTheWay(file); // planted while the program runs
    bool restored = false;
    const bool failed = !linked.isEmpty() || !writeSettings(restored);
    if (!failed)
        unsaved_.clear();
    // A failed write is reported once per failure streak, so a read-only or
    // full disk never loses settings without a trace.
    if (failed && !syncFailed_) {
        logWarning("app", QStringLiteral("cannot write settings to %1%2")
                              .arg(file, !linked.isEmpty() ? QStringLiteral(": ") + linked
                                         : restored       ? QStringLiteral(": its last good copy is kept")
                                                          : QString()));
        const QString folder = QFileInfo(file).absolutePath();
        // QSettings keeps no reason; a full disk is the one that space returning mends.
        const QString reason = !linked.isEmpty()                          ? linked
                               : QStorageInfo(folder).bytesAvailable() == 0 ? tr("No space left on device")
                                                                            : tr("The file could not be written");
        Q_EMIT writeFailed(folder, reason);
    }
    syncFailed_ = failed;
}

// The values set since the last good write reach QSettings only here, right
// before it writes them: so it never holds a change while a link it would
// write through stays (its destructor writes what it holds). After a failed
// write the file on disk is the last good copy again, which QSettings reads
// back before merging its own changes: they are all handed to it again.
bool Config::writeSettings(bool& restored)
{
    const QString file = settings_->fileName();
    for (auto it = unsaved_.cbegin(); it != unsaved_.cend(); ++it) {
        // The user's spelling gives way to the program's: one line per setting.
        const auto other = otherSpelling_.constFind(it.key());
        if (other != otherSpelling_.cend()) {
            settings_->remove(*other);
            otherSpelling_.erase(other);
        }
        settings_->setValue(it.key(), it.value());
    }
    const FileIdentity before = FileIdentity::of(file);
    configbackup::markWriting(file, true);
    settings_->sync();
    const bool ok = written(before);
    // A full disk leaves an empty or cut-off file in place of the old one.
    restored = !ok && configbackup::restore(file);
    if (ok) {
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        configbackup::keep(file);
    }
    configbackup::markWriting(file, false);
    return ok;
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

#include "moc_Config.cpp"
