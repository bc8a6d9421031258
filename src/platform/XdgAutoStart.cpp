/*
 * Turns start at login on and off by writing, removing and reading back one desktop entry. Writing
 * passes the program's path through execLine(), which quotes it for the command line, and then
 * escapeValue(), which escapes it for the file. Reading undoes these layers in the opposite order,
 * readDesktopEntry() first and parseExecLine() second, so a change to one direction needs its
 * match in the other. The state lives in the file alone, and isEnabled() reads it afresh on each
 * call.
 */
#include "platform/XdgAutoStart.h"

#include "core/DurableFile.h"
#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace kv::win {
namespace {

const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
// Shared by quoteArgument() and parseExecLine(), so that what one escapes the other takes back.
const QString kEscapedInQuotes = QStringLiteral("\"`$\\");

QString configHome()
{
    const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is ignored, just like an unset variable.
    if (!env.isEmpty() && QDir::isAbsolutePath(env))
        return env;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Reserved characters must be quoted. Blanks of every kind are quoted too
// (an argument may always be quoted), so that no reader that trims a value
// can take a no-break space or the like from the ends of the line.
QString quoteArgument(const QString& arg)
{
    // An empty argument becomes a pair of quotes; without them it would vanish between the joining
    // spaces.
    const bool needsQuotes =
        arg.isEmpty() || std::any_of(arg.begin(), arg.end(), [](QChar c) { return kReserved.contains(c) || c.isSpace(); });
    if (!needsQuotes)
        return arg;
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        if (kEscapedInQuotes.contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// The escapes of a desktop-entry string value: \s \n \t \r and \\.
QString escapeValue(const QString& value)
{
    QString out;
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

// String values may hold no control character but the escaped ones.
bool holdsUnwritableControl(const QString& value)
{
    return std::any_of(value.begin(), value.end(), [](QChar c) {
        return (c.unicode() < 0x20 || c.unicode() == 0x7F) && c != QLatin1Char('\n') && c != QLatin1Char('\t') &&
               c != QLatin1Char('\r');
    });
}

// Only spaces and tabs around "=" and at the ends of a line are not part of
// a key or value; a no-break space or a vertical tab is.
QString stripBlanks(QStringView text)
{
    // The carriage return is included for files with CRLF line ends, since the reader splits at
    // the line feed alone.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r'); };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

QString unescapeValue(const QString& value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and stays as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value.at(++i).unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        // This also handles the doubled backslash; an unknown escape loses its backslash and keeps
        // the character.
        default: out += value.at(i);
        }
    }
    return out;
}

// The unlocalised keys of the [Desktop Entry] group, values unescaped.
QHash<QString, QString> readDesktopEntry(const QString& path)
{
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return keys;
    bool inGroup = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = stripBlanks(QString::fromUtf8(raw));
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the reading of keys, so an Exec line in an action group
            // does not replace the main one.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // indexOf() gives -1 for a line without "=" and 0 for an empty key; neither holds an
        // entry.
        if (!inGroup || line.startsWith(QLatin1Char('#')) || eq <= 0)
            continue;
        // Blanks are stripped before the escapes are undone, so a space written as \s at the end
        // of a value survives. When a key is repeated, the last one counts.
        keys.insert(stripBlanks(QStringView(line).left(eq)), unescapeValue(stripBlanks(QStringView(line).mid(eq + 1))));
    }
    return keys;
}

} // namespace

XdgAutoStart::XdgAutoStart(const QString& appName, const QString& exePath)
    : appName_(appName)
    , exePath_(exePath)
{
}

QString XdgAutoStart::entryPath() const
{
    return configHome() + QStringLiteral("/autostart/") + appName_ + QStringLiteral(".desktop");
}

QString XdgAutoStart::execLine(const QStringList& argv)
{
    QStringList quoted;
    for (const QString& arg : argv)
        quoted.append(quoteArgument(arg));
    // A literal percent sign would start a field code.
    return quoted.join(QLatin1Char(' ')).replace(QLatin1Char('%'), QStringLiteral("%%"));
}

QStringList XdgAutoStart::parseExecLine(const QString& exec)
{
    QStringList args;
    QString current;
    // Tells an empty quoted argument from no argument: a "" b gives three arguments, while extra
    // spaces between words add none.
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        // Tested before the quoting state, because execLine() doubles percent signs inside quotes
        // too.
        if (c == QLatin1Char('%')) {
            // Only the literal "%%" is understood; field codes are not ours.
            if (i + 1 == exec.size() || exec.at(i + 1) != QLatin1Char('%'))
                return {};
            ++i;
            current += c;
            inArg = true;
        } else if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a backslash escapes only the characters that quoteArgument()
                // escapes; before any other it is ordinary text.
                quoted = false;
            } else if (c == QLatin1Char('\\') && i + 1 < exec.size() && kEscapedInQuotes.contains(exec.at(i + 1))) {
                current += exec.at(++i);
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (quoted)
        return {};
    if (inArg)
        args.append(current);
    return args;
}

bool XdgAutoStart::isEnabled()
{
    if (appName_.isEmpty())
        return false;
    const QHash<QString, QString> entry = readDesktopEntry(entryPath());
    // A missing file or Exec key gives an empty list, which the test below must rule out before
    // first() is called. Arguments after the program do not matter.
    const QStringList argv = parseExecLine(entry.value(QStringLiteral("Exec")));
    // GNOME's session settings switch an entry off with its own key and
    // leave the file in place.
    return entry.value(QStringLiteral("Type")) == QLatin1String("Application") &&
           entry.value(QStringLiteral("Hidden")) != QLatin1String("true") &&
           entry.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false") && !argv.isEmpty() &&
           argv.first() == exePath_;
}

bool XdgAutoStart::setEnabled(bool on)
{
    if (appName_.isEmpty())
        return false;
    const QString path = entryPath();
    if (!on) {
        // exists() follows links and is false for a dangling one, so the link itself is asked
        // about too. Having nothing to remove counts as success.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return true;
        QFile file(path);
        if (file.remove())
            return true;
        logError("platform", QStringLiteral("autostart %1 failed: %2").arg(QStringLiteral("clear"), file.errorString()));
        return false;
    }

    // Checked before the folder is made, so a refusal leaves the disk as it was.
    if (holdsUnwritableControl(exePath_)) {
        logError("platform", QStringLiteral("autostart set failed: the program's path holds a control character, which a desktop entry cannot hold"));
        return false;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        logError("platform", QStringLiteral("mkdir(autostart) failed: %1").arg(folder));
        return false;
    }
    // Both texts go into one arg() call, so a "%2" inside the name is not taken for a place
    // marker. The two layers add up: the path /opt/a$b is quoted as "/opt/a\$b" and stands in the
    // file as "/opt/a\\$b".
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
                             .arg(escapeValue(appName_), escapeValue(execLine({exePath_})));
    const QString problem = replaceFile(path, text.toUtf8());
    if (problem.isEmpty())
        return true;
    logError("platform", QStringLiteral("autostart %1 failed: %2").arg(QStringLiteral("set"), problem));
    return false;
}

} // namespace kv::win

namespace kv {

std::unique_ptr<IAutoStart> makeAutoStart(const QString& name, const QString& executablePath)
{
    return std::make_unique<win::XdgAutoStart>(name, executablePath);
}

} // namespace kv
