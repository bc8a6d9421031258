#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>
#include <optional>

namespace kv {

// What a stored setting may hold: its range, its set of words or its form.
// A value read from config.ini is checked against it; one it does not
// accept (a hand edit, an old version's value) gives the default instead.
class ConfigCheck {
public:
    enum class Kind { Text, Bool, Int, Real, Word, Colour, Hotkey, Folder, ImageFormat };

    static ConfigCheck text();
    static ConfigCheck boolean();
    static ConfigCheck integer(qint64 min, qint64 max);
    static ConfigCheck real(double min, double max);
    // One of these words; case and surrounding blanks do not matter.
    static ConfigCheck word(std::initializer_list<const char*> words);
    // A colour's name or #RGB form, blanks around it allowed.
    static ConfigCheck colour();
    // An extension that the image writer can write ("png", "tif"); case
    // and surrounding blanks do not matter.
    static ConfigCheck imageFormat();
    // The hotkey text: empty, or a key code above 0 and the modifier bits,
    // two whole numbers joined by a comma.
    static ConfigCheck hotkey();
    // A folder's path; empty means the default place. An existing file
    // that is not a folder is refused.
    static ConfigCheck folder();

    Kind kind() const { return kind_; }
    // The value the program uses for a stored one, or nothing when the
    // check refuses it. What is accepted is what is used: a word comes back
    // in the set's own spelling, a format lower case, a number as a number
    // ("90.0" and "9e1" as 90), a bool as a bool, and texts without the
    // blanks around them.
    std::optional<QVariant> read(const QVariant& value) const;
    bool accepts(const QVariant& value) const { return read(value).has_value(); }
    // What the check accepts, for the log: "a whole number from 1 to 9".
    QString describe() const;

private:
    explicit ConfigCheck(Kind kind) : kind_(kind) {}
    Kind kind_;
    double min_ = 0;
    double max_ = 0;
    QStringList words_;
};

// Whether the image writer writes format, named as it names them ("png",
// "jpg"). Its list is made once: the plugins are looked up to make it.
bool isWritableImageFormat(const QByteArray& format);

} // namespace kv
