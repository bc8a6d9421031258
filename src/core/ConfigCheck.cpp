#include "core/ConfigCheck.h"

#include <QColor>
#include <QFileInfo>

#include <cmath>
#include <optional>

namespace kv {
namespace {

bool isText(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

// A number from the file's text ("5", " 1.5 ") or from a value set by
// the program; nothing for any other text.
std::optional<double> number(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return std::nullopt;
    bool ok = false;
    const double d = isText(v) ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> wholeNumber(const QVariant& v)
{
    const std::optional<double> d = number(v);
    if (!d || std::trunc(*d) != *d || std::fabs(*d) > 9.0e15)
        return std::nullopt;
    return qint64(*d);
}

bool isBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return true;
    if (!isText(v)) {
        const std::optional<qint64> n = wholeNumber(v);
        return n && (*n == 0 || *n == 1);
    }
    const QString t = v.toString().trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("false") || t == QLatin1String("1") || t == QLatin1String("0");
}

bool isHotkey(const QString& text)
{
    if (text.trimmed().isEmpty())
        return true;
    QStringList parts;
    for (const QString& p : text.split(QLatin1Char(',')))
        if (!p.trimmed().isEmpty())
            parts.append(p.trimmed());
    if (parts.size() != 2)
        return false;
    bool keyOk = false, modsOk = false;
    const qlonglong key = parts[0].toLongLong(&keyOk);
    parts[1].toLongLong(&modsOk);
    return keyOk && modsOk && key > 0;
}

QString numberText(double d)
{
    return QString::number(d, 'g', 10);
}

} // namespace

ConfigCheck ConfigCheck::text() { return ConfigCheck(Kind::Text); }
ConfigCheck ConfigCheck::boolean() { return ConfigCheck(Kind::Bool); }
ConfigCheck ConfigCheck::colour() { return ConfigCheck(Kind::Colour); }
ConfigCheck ConfigCheck::hotkey() { return ConfigCheck(Kind::Hotkey); }
ConfigCheck ConfigCheck::folder() { return ConfigCheck(Kind::Folder); }

ConfigCheck ConfigCheck::integer(qint64 min, qint64 max)
{
    ConfigCheck c(Kind::Int);
    c.min_ = double(min);
    c.max_ = double(max);
    return c;
}

ConfigCheck ConfigCheck::real(double min, double max)
{
    ConfigCheck c(Kind::Real);
    c.min_ = min;
    c.max_ = max;
    return c;
}

ConfigCheck ConfigCheck::word(std::initializer_list<const char*> words)
{
    ConfigCheck c(Kind::Word);
    for (const char* w : words)
        c.words_.append(QLatin1String(w));
    return c;
}


bool ConfigCheck::accepts(const QVariant& value) const
{
    switch (kind_) {
    case Kind::Text:
        return true;
    case Kind::Bool:
        return isBool(value);
    case Kind::Int: {
        const std::optional<qint64> n = wholeNumber(value);
        return n && double(*n) >= min_ && double(*n) <= max_;
    }
    case Kind::Real: {
        const std::optional<double> d = number(value);
        return d && *d >= min_ && *d <= max_;
    }
    case Kind::Word:
        return words_.contains(value.toString().trimmed(), Qt::CaseInsensitive);
    case Kind::Colour:
        return isText(value) && QColor::fromString(value.toString().trimmed()).isValid();
    case Kind::Hotkey:
        return isText(value) && isHotkey(value.toString());
    case Kind::Folder: {
        const QString path = value.toString().trimmed();
        return path.isEmpty() || !QFileInfo::exists(path) || QFileInfo(path).isDir();
    }
    }
    return false;
}

QString ConfigCheck::describe() const
{
    switch (kind_) {
    case Kind::Text: return QStringLiteral("any text");
    case Kind::Bool: return QStringLiteral("true or false");
    case Kind::Int: return QStringLiteral("a whole number from %1 to %2").arg(numberText(min_), numberText(max_));
    case Kind::Real: return QStringLiteral("a number from %1 to %2").arg(numberText(min_), numberText(max_));
    case Kind::Word: return QStringLiteral("one of %1").arg(words_.join(QStringLiteral(", ")));
    case Kind::Colour: return QStringLiteral("a colour such as #FF0000");
    case Kind::Hotkey: return QStringLiteral("a key code and modifiers such as \"16777264, 0\"");
    case Kind::Folder: return QStringLiteral("a folder, not a file");
    }
    return {};
}

} // namespace kv
