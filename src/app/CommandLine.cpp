#include "app/CommandLine.h"

namespace kv {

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

} // namespace kv
