#pragma once

#include <QElapsedTimer>
#include <QString>

namespace kv {

enum class LogLevel : int { Info = 0, Warning = 1, Error = 2 };

// "I", "W", "E"; "?" for anything else.
const char* logLevelLetter(LogLevel level);

// Formats "[time] [level] [category] message" and writes it to stderr (when
// stderr is a terminal) and to the log file; without an open file the line
// goes to Qt's message handler. Callable from any thread at any time.
void logMessage(LogLevel level, const char* category, const QString& message);

inline void logInfo(const char* category, const QString& message) { logMessage(LogLevel::Info, category, message); }
inline void logWarning(const char* category, const QString& message) { logMessage(LogLevel::Warning, category, message); }
inline void logError(const char* category, const QString& message) { logMessage(LogLevel::Error, category, message); }

// Opens (or reopens) the log file for appending. maxBytes <= 0 turns
// rotation off; keep is the number of rotated files kept beside it.
void openLogFile(const QString& path, qint64 maxBytes, int keep);
void setLogEnabled(bool on);
bool isLogEnabled();
void closeLogFile();

// "kvlog.txt", 2 -> "<folder>/kvlog.2.txt"; "log", 1 -> "<folder>/log.1".
QString rotatedLogName(const QString& path, int n);

// A value from outside (a setting, a name) as a log line quotes it: cut to
// a few hundred characters, since a value of megabytes would fill the log
// and rotate the earlier one away at every start.
QString shownValue(const QString& text);

// Logs "<label>: <n> ms" at Info level when it goes out of scope.
class ScopedTimer {
public:
    ScopedTimer(const char* category, QString label);
    ~ScopedTimer();
    ScopedTimer(const ScopedTimer&) = delete;
    ScopedTimer& operator=(const ScopedTimer&) = delete;

    qint64 elapsed() const;

private:
    const char* category_;
    QString label_;
    QElapsedTimer clock_;
};

} // namespace kv
