/*
 * Checks three things with Qt Test data tables: how a list of arguments becomes options, how such
 * a list is judged before use, and how the command shown to the user is spelled. Qt calls each
 * function ending in _data first, then runs the test function of the same name once for every row.
 * Parsing has no error result in these rows and skips what it cannot use, while the check of the
 * same kind of line names one problem. The last test also needs real files and a symbolic link,
 * which it makes in a temporary folder for each row.
 */
#include "app/CommandLine.h"
#include "app/TerminalCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        // The order of these columns fixes the order of the values in every row, and the types
        // must match too. A plain string literal is accepted for a QString column.
        QTest::addColumn<QStringList>("args");
        // The rows fix the codes: 0 when no command was given, 1 for snip, 2 for paste.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("config");
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("crashTest");

        QTest::newRow("nothing") << QStringList{} << 0 << "" << QStringList{} << "" << false << false;
        QTest::newRow("snip to file") << QStringList{"snip", "--output", "shot.png"} << 1 << "shot.png" << QStringList{}
                                      << "" << false << false;
        QTest::newRow("fullscreen snip") << QStringList{"snip", "--fullscreen"} << 1 << "" << QStringList{} << ""
                                         << true << false;
        // The list takes a.png and b.png, and --fullscreen both ends it and is still parsed as an
        // option, so the flag is true.
        QTest::newRow("files stop at the next option")
            << QStringList{"paste", "--files", "a.png", "b.png", "--fullscreen"} << 2 << "" << QStringList{"a.png", "b.png"}
            << "" << true << false;
        QTest::newRow("commands after --files are file names")
            << QStringList{"--files", "snip", "paste"} << 0 << "" << QStringList{"snip", "paste"} << "" << false << false;
        // A second --files appends to the list instead of replacing it, whereas a repeated
        // --config replaces the earlier value.
        QTest::newRow("files runs add up")
            << QStringList{"--files", "a", "--config", "d", "--files", "b"} << 0 << "" << QStringList{"a", "b"} << "d"
            << false << false;
        // The missing value leaves the path empty and keeps the command at 1. The check further
        // down reports this same line as a mistake.
        QTest::newRow("--output last is ignored") << QStringList{"snip", "--output"} << 1 << "" << QStringList{} << ""
                                                  << false << false;
        // The word after --output is taken whatever it looks like, so the path is "--fullscreen"
        // and the flag stays false.
        QTest::newRow("value taken even when it looks like an option")
            << QStringList{"snip", "--output", "--fullscreen"} << 1 << "--fullscreen" << QStringList{} << "" << false
            << false;
        // Together with the mirrored row below, this rules out a fixed ranking of the commands:
        // only the position decides.
        QTest::newRow("later command wins") << QStringList{"snip", "paste", "paste"} << 2 << "" << QStringList{} << ""
                                            << false << false;
        QTest::newRow("later command wins, other way") << QStringList{"paste", "snip", "snip"} << 1 << ""
                                                       << QStringList{} << "" << false << false;
        QTest::newRow("later --config wins") << QStringList{"--config", "a", "--config", "b"} << 0 << ""
                                             << QStringList{} << "b" << false << false;
        // None of these words is recognised and all are skipped. As --Files opens no list, x is
        // not collected either.
        QTest::newRow("case matters") << QStringList{"SNIP", "--Files", "x", "-fullscreen"} << 0 << "" << QStringList{}
                                      << "" << false << false;
        QTest::newRow("crash test") << QStringList{"--crash-test"} << 0 << "" << QStringList{} << "" << false << true;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        const kv::CommandLineOptions o = kv::parseArguments(args);
        // QTEST finds the expected value by column name, so these names must equal the ones in
        // parse_data. The first mismatch ends the row.
        QTEST(o.command, "command");
        QTEST(o.outputPath, "output");
        QTEST(o.files, "files");
        QTEST(o.configDir, "config");
        QTEST(o.fullscreen, "fullscreen");
        QTEST(o.crashTest, "crashTest");
    }

    void check_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("action");
        // Empty for every action but Bad, where it holds the exact text expected.
        QTest::addColumn<QString>("problem");
        using C = kv::CommandLineCheck;
        // The cast makes the enumerator fit the int column; the test casts the result in the same
        // way.
        QTest::newRow("nothing") << QStringList{} << int(C::Run) << "";
        QTest::newRow("every option") << QStringList{"paste", "--files", "a", "b", "--config", "d", "--fullscreen",
                                                     "--crash-test", "snip", "--output", "o.png"}
                                      << int(C::Run) << "";
        // Before --files, snap would be an unknown command; after it the word is a file name and
        // is not judged.
        QTest::newRow("words after --files are files") << QStringList{"paste", "--files", "snap", "x"} << int(C::Run) << "";
        // An empty list is accepted here, unlike --output and --config, which must have a value.
        QTest::newRow("--files with no file") << QStringList{"paste", "--files"} << int(C::Run) << "";
        QTest::newRow("a value may look like an option") << QStringList{"snip", "--output", "--bogus"} << int(C::Run) << "";
        QTest::newRow("help") << QStringList{"--help"} << int(C::Help) << "";
        // The mistake stands first, yet help is the answer, so a bad word must not end the search
        // for --help.
        QTest::newRow("help wins over a mistake") << QStringList{"snap", "--help", "--bogus"} << int(C::Help) << "";
        QTest::newRow("help wins over version") << QStringList{"--version", "--help"} << int(C::Help) << "";
        QTest::newRow("version") << QStringList{"snip", "--version"} << int(C::Version) << "";
        // Looking for --help anywhere in the list would not do: words taken as values have to be
        // stepped over.
        QTest::newRow("help as a file name is a file name") << QStringList{"snip", "--output", "--help"} << int(C::Run)
                                                            << "";
        QTest::newRow("unknown command") << QStringList{"snap"} << int(C::Bad) << "unknown command snap";
        QTest::newRow("unknown option") << QStringList{"snip", "--bogus"} << int(C::Bad) << "unknown option --bogus";
        QTest::newRow("single dash") << QStringList{"-h"} << int(C::Bad) << "unknown option -h";
        QTest::newRow("case matters") << QStringList{"SNIP"} << int(C::Bad) << "unknown command SNIP";
        QTest::newRow("output without value") << QStringList{"snip", "--output"} << int(C::Bad)
                                              << "--output needs a value";
        // An empty string counts as no value, so it gives the same message as a line that ends
        // after --output.
        QTest::newRow("output with an empty value") << QStringList{"snip", "--output", ""} << int(C::Bad)
                                                    << "--output needs a value";
        QTest::newRow("config without value") << QStringList{"--config"} << int(C::Bad) << "--config needs a value";
        // Options with no command to use them would be handed on and do
        // nothing; beside a command, an option it does not use is ignored.
        QTest::newRow("files without paste") << QStringList{"--config", "d", "--files", "x.png"} << int(C::Bad)
                                             << "--files is used only with the command paste";
        QTest::newRow("output without snip") << QStringList{"--output", "o.png"} << int(C::Bad)
                                             << "--output is used only with the command snip";
        QTest::newRow("fullscreen alone") << QStringList{"--fullscreen"} << int(C::Bad)
                                          << "--fullscreen is used only with the command snip";
        QTest::newRow("files beside snip are ignored") << QStringList{"snip", "--files", "x.png"} << int(C::Run) << "";
        QTest::newRow("fullscreen beside paste is ignored") << QStringList{"paste", "--files", "a.png", "--fullscreen"}
                                                            << int(C::Run) << "";
        QTest::newRow("files as a value is no option") << QStringList{"snip", "--output", "--files"} << int(C::Run)
                                                       << "";
        QTest::newRow("config and crash test need no command") << QStringList{"--config", "d", "--crash-test"}
                                                               << int(C::Run) << "";
        // Whether an option has a command can be decided only once the whole line is read, since
        // snip follows its options here.
        QTest::newRow("the command may come last") << QStringList{"--fullscreen", "--output", "o.png", "snip"}
                                                   << int(C::Run) << "";
        // This line has two mistakes: --files without a command, and --bogus. The unknown word is
        // reported although --files stands earlier.
        QTest::newRow("an unknown word is named first") << QStringList{"--files", "x", "--bogus"} << int(C::Bad)
                                                        << "unknown option --bogus";
        // Among unknown words the order on the line decides, so snap is named and --bogus is not.
        QTest::newRow("the first mistake is named") << QStringList{"snap", "--bogus"} << int(C::Bad)
                                                    << "unknown command snap";
    }
    void check()
    {
        QFETCH(QStringList, args);
        const kv::CommandLineCheck c = kv::checkArguments(args);
        QTEST(int(c.action), "action");
        QTEST(c.problem, "problem");
    }

    // What the notices tell the user to type: the bare name only when the
    // PATH leads to this very program.
    void terminalCommand_data()
    {
        QTest::addColumn<QString>("program"); // inside the fixture folder
        QTest::addColumn<QString>("found");   // "" when the PATH has no korvane
        QTest::addColumn<QString>("expected"); // <dir> is the fixture folder
        QTest::newRow("not on the PATH") << "bin/korvane" << "" << "<dir>/bin/korvane";
        // The path found differs as text from the program's path but leads to the same file, so
        // comparing the two strings would not be enough.
        QTest::newRow("a link to it on the PATH") << "bin/korvane" << "link/korvane" << "korvane";
        QTest::newRow("another korvane on the PATH") << "bin/korvane" << "other/korvane" << "<dir>/bin/korvane";
        QTest::newRow("a folder a shell would split") << "my bin/korvane" << "" << "'<dir>/my bin/korvane'";
        // Inside single quotes a shell cannot escape a quote. The text closes the quotes, adds an
        // escaped quote and opens them again: it's becomes 'it'\''s'.
        QTest::newRow("a quote in the folder") << "it's/korvane" << "" << "'<dir>/it'\\''s/korvane'";
    }
    void terminalCommand()
    {
        QFETCH(QString, program);
        QFETCH(QString, found);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        // The temporary folder may itself be reached through a link. Using its resolved path for
        // both input and expectation keeps the comparison independent of that.
        const QString root = QFileInfo(dir.path()).canonicalFilePath();
        // Empty files are enough. The second one exists in every row, so the row that finds it
        // compares two real, different files.
        for (const QString& file : {program, QStringLiteral("other/korvane")}) {
            QVERIFY(QDir(root).mkpath(QFileInfo(file).path()));
            QFile f(root + QLatin1Char('/') + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(root).mkpath(QStringLiteral("link")));
        // The link has the program's bare name but sits in another folder, which must exist before
        // the link is made.
        QVERIFY(QFile::link(root + QLatin1Char('/') + program, root + QStringLiteral("/link/korvane")));
        const QString foundPath = found.isEmpty() ? QString() : root + QLatin1Char('/') + found;
        // The placeholder is filled in at run time because the folder's name differs on each run;
        // in the quoted rows it lies inside the quotes.
        QCOMPARE(kv::terminalCommand(root + QLatin1Char('/') + program, foundPath),
                 expected.replace(QLatin1String("<dir>"), root));
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_commandline.moc"
