#include "app/CommandLine.h"

#include <utility>

namespace kv {
namespace {

bool isOption(const QString& a)
{
    return a.startsWith(QLatin1Char('-'));
}

} // namespace

CommandLineOptions parseArguments(const QStringList& args)
{
    CommandLineOptions o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const bool hasNext = i + 1 < args.size();
        if (a == QLatin1String("snip")) {
            o.command = 1;
        } else if (a == QLatin1String("paste")) {
            o.command = 2;
        } else if (a == QLatin1String("--output") && hasNext) {
            o.outputPath = args.at(++i);
        } else if (a == QLatin1String("--config") && hasNext) {
            o.configDir = args.at(++i);
        } else if (a == QLatin1String("--fullscreen")) {
            o.fullscreen = true;
        } else if (a == QLatin1String("--crash-test")) {
            o.crashTest = true;
        } else if (a == QLatin1String("--files")) {
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                o.files.append(args.at(++i));
        }
    }
    return o;
}

CommandLineCheck checkArguments(const QStringList& args)
{
    // --help and --version win wherever they stand, except as the value of
    // --output or --config; otherwise the first problem is reported.
    bool help = false;
    bool version = false;
    QString problem;
    auto fail = [&problem](const QString& text) {
        if (problem.isEmpty())
            problem = text;
    };
    QStringList commands;
    // The options that only a command uses, in the order given, with it.
    QList<std::pair<QString, QString>> needing;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (a == QLatin1String("--help")) {
            help = true;
        } else if (a == QLatin1String("--version")) {
            version = true;
        } else if (a == QLatin1String("--output") || a == QLatin1String("--config")) {
            // An empty value names no file or folder either.
            if (i + 1 >= args.size() || args.at(i + 1).isEmpty())
                fail(QStringLiteral("%1 needs a value").arg(a));
            if (a == QLatin1String("--output"))
                needing.append({a, QStringLiteral("snip")});
            ++i; // taken as it stands, also when it begins with "--"
        } else if (a == QLatin1String("--files")) {
            needing.append({a, QStringLiteral("paste")});
            while (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1String("--")))
                ++i;
        } else if (a == QLatin1String("--fullscreen")) {
            needing.append({a, QStringLiteral("snip")});
        } else if (a == QLatin1String("snip") || a == QLatin1String("paste")) {
            commands.append(a);
        } else if (a != QLatin1String("--crash-test")) {
            fail(isOption(a) ? QStringLiteral("unknown option %1").arg(a) : QStringLiteral("unknown command %1").arg(a));
        }
    }
    // Options with no command at all would be handed on and do nothing:
    // "--files x.png" without paste pins nothing. Beside a command, an
    // option it does not use is ignored ("paste --files a --fullscreen").
    if (commands.isEmpty())
        for (const auto& [option, command] : needing)
            fail(QStringLiteral("%1 is used only with the command %2").arg(option, command));
    if (help)
        return {CommandLineCheck::Help, {}};
    if (version)
        return {CommandLineCheck::Version, {}};
    if (!problem.isEmpty())
        return {CommandLineCheck::Bad, problem};
    return {};
}

QString usageText()
{
    return QStringLiteral(
        "Usage: korvane [snip | paste] [options]\n"
        "\n"
        "Without a command Korvane starts in the tray; while it runs, a command\n"
        "is handed to the running program.\n"
        "\n"
        "  snip                take a snip, to the clipboard or to --output\n"
        "  paste               pin the clipboard, or the images after --files\n"
        "  --output <file>     save the snip to this file\n"
        "  --fullscreen        snip the whole desktop at once, without the overlay\n"
        "  --files <file>...   images to pin with paste\n"
        "  --config <folder>   keep the settings, history and log in this folder\n"
        "  --crash-test        crash on purpose, to try the crash report\n"
        "  --help              show this text\n"
        "  --version           show the version\n");
}

} // namespace kv
