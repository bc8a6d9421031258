#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include "core/ConfigCheck.h"

#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>

class QSettings;
class QTimer;

namespace kv {

// The one configuration store: an INI file with a built-in table of
// defaults. Keys and sections match in any case. The first write after a quiet period reaches the disk at once;
// further writes within the next 200 ms are synced together when that
// window ends.
class Config : public QObject {
    Q_OBJECT
public:
    explicit Config(const QString& iniPath, QObject* parent = nullptr);
    ~Config() override;

    // The stored value as its check takes it (see ConfigCheck::read); else
    // def when valid; else the table's default; else an invalid variant. A
    // stored value that the key's check refuses counts as absent, and is
    // logged once.
    QVariant value(const char* key, const QVariant& def = QVariant()) const;

    // Typed reads. Text from the file converts as QVariant does, except
    // that a bool is true only for "true" or "1" (any case): Qt would read
    // "abc" as true. A text that does not convert gives the zero value.
    template <typename T>
    T get(const char* key) const
    {
        return convert<T>(value(key));
    }
    template <typename T>
    T get(const char* key, const T& def) const
    {
        return convert<T>(value(key, QVariant::fromValue(def)));
    }
    template <typename T>
    static T convert(const QVariant& v)
    {
        if constexpr (std::is_same_v<T, bool>)
            return toBool(v);
        else
            return v.template value<T>();
    }
    static bool toBool(const QVariant& v);

    // One read per kind of setting: the stored value as its check takes it
    // (a word in the set's spelling, "90.0" as 90, a colour without the
    // blanks around it), else the built-in default, the refusal logged with
    // the default named. What the check accepts is what these give.
    // A word from its set, or an image format.
    QString word(const char* key) const;
    // A whole number in its range.
    int whole(const char* key) const;
    // A number in its range.
    double real(const char* key) const;
    QColor colour(const char* key) const;

    void setValue(const char* key, const QVariant& v);

    // What a stored value of key may be; nothing for a key not in the table.
    static std::optional<ConfigCheck> check(const char* key);

    // The built-in default for key, or an invalid variant.
    static QVariant defaultValue(const char* key);
    // Every key of the built-in table.
    static QStringList defaultKeys();

    QString fileName() const;

Q_SIGNALS:
    void changed(const QString& key, const QVariant& value);
    // The settings file could not be written; told once per failure streak.
    void writeFailed(const QString& folder, const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVariant typed(const char* key, std::initializer_list<ConfigCheck::Kind> kinds) const;
    QVariant storedValue(const QString& key) const;
    void matchSpellings();
    void flush();
    void syncNow();
    bool writeSettings(bool& restored);
    struct FileIdentity;
    bool written(const FileIdentity& before);

    std::unique_ptr<QSettings> settings_;
    QTimer* saveTimer_ = nullptr;
    // Values set since the last write that reached the disk whole; handed
    // to settings_ only when it writes.
    QHash<QString, QVariant> unsaved_;
    // A setting stored under another case, by the program's key: read
    // through it until the program writes the setting.
    QHash<QString, QString> otherSpelling_;
    mutable QSet<QString> reportedBad_;
    mutable QSet<QString> misread_;
    bool dirty_ = false;
    bool syncFailed_ = false;
    bool formatNoted_ = false;
};

} // namespace kv
