#include "app/CommandLine.h"

#include <QTest>

class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QStringList>("args");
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
        QTest::newRow("files stop at the next option")
            << QStringList{"paste", "--files", "a.png", "b.png", "--fullscreen"} << 2 << "" << QStringList{"a.png", "b.png"}
            << "" << true << false;
        QTest::newRow("commands after --files are file names")
            << QStringList{"--files", "snip", "paste"} << 0 << "" << QStringList{"snip", "paste"} << "" << false << false;
        QTest::newRow("files runs add up")
            << QStringList{"--files", "a", "--config", "d", "--files", "b"} << 0 << "" << QStringList{"a", "b"} << "d"
            << false << false;
        QTest::newRow("--output last is ignored") << QStringList{"snip", "--output"} << 1 << "" << QStringList{} << ""
                                                  << false << false;
        QTest::newRow("value taken even when it looks like an option")
            << QStringList{"snip", "--output", "--fullscreen"} << 1 << "--fullscreen" << QStringList{} << "" << false
            << false;
        QTest::newRow("later command wins") << QStringList{"snip", "paste", "paste"} << 2 << "" << QStringList{} << ""
                                            << false << false;
        QTest::newRow("later command wins, other way") << QStringList{"paste", "snip", "snip"} << 1 << ""
                                                       << QStringList{} << "" << false << false;
        QTest::newRow("later --config wins") << QStringList{"--config", "a", "--config", "b"} << 0 << ""
                                             << QStringList{} << "b" << false << false;
        QTest::newRow("case matters") << QStringList{"SNIP", "--Files", "x", "-fullscreen"} << 0 << "" << QStringList{}
                                      << "" << false << false;
        QTest::newRow("crash test") << QStringList{"--crash-test"} << 0 << "" << QStringList{} << "" << false << true;
    }
    void parse()
    {
        QFETCH(QStringList, args);
        const kv::CommandLineOptions o = kv::parseArguments(args);
        QTEST(o.command, "command");
        QTEST(o.outputPath, "output");
        QTEST(o.files, "files");
        QTEST(o.configDir, "config");
        QTEST(o.fullscreen, "fullscreen");
        QTEST(o.crashTest, "crashTest");
    }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_commandline.moc"
