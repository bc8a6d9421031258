/*
 * Finds what to type in a terminal to start this program, comparing canonical paths so that a
 * symbolic link on the PATH still counts as the program.
 */
#include "app/TerminalCommand.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kv {

namespace {

QString shellQuoted(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:@%=,-]+$"));
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    // Single quotes allow no escapes inside, so each quote closes the string, adds an escaped one
    // and reopens it: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString terminalCommand(const QString& programPath, const QString& found)
{
    const QString program = QFileInfo(programPath).canonicalFilePath();
    // canonicalFilePath() is empty for a missing file; without the check two missing files would
    // compare equal.
    if (!found.isEmpty() && !program.isEmpty() && QFileInfo(found).canonicalFilePath() == program)
        return QStringLiteral("korvane");
    return shellQuoted(program.isEmpty() ? programPath : program);
}

QString terminalCommand()
{
    return terminalCommand(QCoreApplication::applicationFilePath(),
                           QStandardPaths::findExecutable(QStringLiteral("korvane")));
}

} // namespace kv
