/*
 * Decides whether a setting's value is acceptable and turns it into the form the program uses. The
 * factory functions fix a kind together with its limits or words; read() then hands the value to
 * the reader of that kind, which gives back the cleaned value or nothing. The numeric readers
 * build on number(), the colour, hotkey, folder and image format readers on trimmedText().
 * describe() words the same rule for people.
 */
#include "core/ConfigCheck.h"

#include <QColor>
#include <QFileInfo>
#include <QImageWriter>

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
    // "nan" and "inf" convert without an error. A NaN would also pass the range test in
    // readReal(), as every comparison with it is false.
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> wholeNumber(const QVariant& v)
{
    const std::optional<double> d = number(v);
    // "90.0" passes as 90, while "1.5" is refused because trunc() gives 1. The limit lies just
    // below 2^53, up to which a double holds each whole number exactly, so the cast neither rounds
    // nor overflows.
    if (!d || std::trunc(*d) != *d || std::fabs(*d) > 9.0e15)
        return std::nullopt;
    return qint64(*d);
}

std::optional<QVariant> readBool(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v;
    if (!isText(v)) {
        // A number set by the program counts too: 1 or 1.0 is true, 0 is false, 2 is refused.
        const std::optional<qint64> n = wholeNumber(v);
        if (n && (*n == 0 || *n == 1))
            return QVariant(*n == 1);
        return std::nullopt;
    }
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return QVariant(true);
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return QVariant(false);
    return std::nullopt;
}

// Blanks around a text are never part of the value.
std::optional<QVariant> trimmedText(const QVariant& v)
{
    if (!isText(v))
        return std::nullopt;
    return QVariant(v.toString().trimmed());
}

bool isHotkey(const QString& text)
{
    // A blank hotkey is accepted and reads as empty text.
    if (text.trimmed().isEmpty())
        return true;
    QStringList parts;
    for (const QString& p : text.split(QLatin1Char(',')))
        if (!p.trimmed().isEmpty())
            parts.append(p.trimmed());
    // Blank parts are already dropped, so "16777264,,0" still has two parts and passes; "16777264"
    // alone does not.
    if (parts.size() != 2)
        return false;
    bool keyOk = false, modsOk = false;
    const qlonglong key = parts[0].toLongLong(&keyOk);
    parts[1].toLongLong(&modsOk);
    // Both parts are read in base 10, so "0x41" is refused. The key must be above zero; the
    // modifiers may be any whole number.
    return keyOk && modsOk && key > 0;
}

QString numberText(double d)
{
    // Ten digits keep a limit such as 16777264 readable; the default of six would show
    // 1.67773e+07.
    return QString::number(d, 'g', 10);
}

// The reads of the kinds: the value used, or nothing when it is refused.

std::optional<QVariant> readWhole(const QVariant& v, double min, double max)
{
    const std::optional<qint64> n = wholeNumber(v);
    // Both ends belong to the range: with 0 to 100, 100 passes and 101 is refused.
    if (!n || double(*n) < min || double(*n) > max)
        return std::nullopt;
    return QVariant(qlonglong(*n));
}

std::optional<QVariant> readReal(const QVariant& v, double min, double max)
{
    const std::optional<double> d = number(v);
    if (!d || *d < min || *d > max)
        return std::nullopt;
    return QVariant(*d);
}

// In the set's own spelling.
std::optional<QVariant> readWord(const QVariant& v, const QStringList& words)
{
    const QString text = v.toString().trimmed();
    for (const QString& w : words) {
        if (w.compare(text, Qt::CaseInsensitive) == 0)
            return QVariant(w);
    }
    return std::nullopt;
}

// Lower case, as the image writer names its formats.
std::optional<QVariant> readImageFormat(const QVariant& v)
{
    const std::optional<QVariant> text = trimmedText(v);
    // A value that is not text becomes an empty format and is refused below.
    const QString format = text ? text->toString().toLower() : QString();
    if (format.isEmpty() || !isWritableImageFormat(format.toLatin1()))
        return std::nullopt;
    return QVariant(format);
}

std::optional<QVariant> readColour(const QVariant& v)
{
    const std::optional<QVariant> text = trimmedText(v);
    if (!text || !QColor::fromString(text->toString()).isValid())
        return std::nullopt;
    // The trimmed text is returned, not a QColor, so the caller converts it again.
    return text;
}

std::optional<QVariant> readHotkey(const QVariant& v)
{
    const std::optional<QVariant> text = trimmedText(v);
    if (!text || !isHotkey(text->toString()))
        return std::nullopt;
    return text;
}

// Empty means the default place; an existing file that is no folder is refused.
std::optional<QVariant> readFolder(const QVariant& v)
{
    const std::optional<QVariant> path = trimmedText(v);
    if (!path)
        return std::nullopt;
    const QString p = path->toString();
    // A path that does not exist yet passes. The disk is asked on each read, so the answer for one
    // path can change during a run.
    if (!p.isEmpty() && QFileInfo::exists(p) && !QFileInfo(p).isDir())
        return std::nullopt;
    return path;
}

} // namespace

ConfigCheck ConfigCheck::text() { return ConfigCheck(Kind::Text); }
ConfigCheck ConfigCheck::boolean() { return ConfigCheck(Kind::Bool); }
ConfigCheck ConfigCheck::colour() { return ConfigCheck(Kind::Colour); }
ConfigCheck ConfigCheck::hotkey() { return ConfigCheck(Kind::Hotkey); }
ConfigCheck ConfigCheck::folder() { return ConfigCheck(Kind::Folder); }
ConfigCheck ConfigCheck::imageFormat() { return ConfigCheck(Kind::ImageFormat); }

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


std::optional<QVariant> ConfigCheck::read(const QVariant& value) const
{
    switch (kind_) {
    // Text is handed back untouched, with its blanks and its type, unlike the other text kinds.
    case Kind::Text: return value;
    case Kind::Bool: return readBool(value);
    case Kind::Int: return readWhole(value, min_, max_);
    case Kind::Real: return readReal(value, min_, max_);
    case Kind::Word: return readWord(value, words_);
    case Kind::ImageFormat: return readImageFormat(value);
    case Kind::Colour: return readColour(value);
    case Kind::Hotkey: return readHotkey(value);
    case Kind::Folder: return readFolder(value);
    }
    return std::nullopt;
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
    case Kind::ImageFormat: return QStringLiteral("an image format that can be written, such as png");
    }
    return {};
}

bool isWritableImageFormat(const QByteArray& format)
{
    // The list is fetched once, on the first call. The comparison is case-sensitive, so callers
    // pass lower case as readImageFormat() does.
    static const QList<QByteArray> formats = QImageWriter::supportedImageFormats();
    return formats.contains(format);
}

} // namespace kv
