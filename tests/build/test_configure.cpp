// The project's CMake helpers, run on a scratch project: a configure run
// that changes nothing must leave the generated sources alone, or every
// build after it relinks what they feed.
#include "TestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs cmake to its end; the limit only ends a hang.
bool runCMake(const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("cmake"), args);
    const bool ended = p.waitForFinished(180000);
    *output = p.readAll();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestConfigure : public QObject {
    Q_OBJECT

private slots:
    void generatedSourcesAreWrittenOnlyWhenTheyChange();
};

void TestConfigure::generatedSourcesAreWrittenOnlyWhenTheyChange()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("project"));
    const QString build = dir.filePath(QStringLiteral("build"));
    kv::test::writeFile(source + QStringLiteral("/CMakeLists.txt"),
                        "cmake_minimum_required(VERSION 3.22)\nproject(scratch CXX)\n"
                        "include(" + QFile::encodeName(kv::test::sourceDir()) + "/cmake/KvModules.cmake)\n"
                        "add_subdirectory(empty)\n");
    kv::test::writeFile(source + QStringLiteral("/empty/CMakeLists.txt"), "kv_add_module(kv_empty)\n");
    const QStringList configure{QStringLiteral("-S"), source, QStringLiteral("-B"), build, QStringLiteral("-G"), QStringLiteral("Ninja")};

    QByteArray output;
    QVERIFY2(runCMake(configure, &output), output.constData());
    const QString stub = build + QStringLiteral("/empty/kv_empty_empty.cpp");
    QCOMPARE(kv::test::readFile(stub), QByteArray("// kv_empty has no sources yet\n"));
    // Dated an hour back, so a rewrite shows whatever the clock's resolution.
    const QDateTime written = QDateTime::currentDateTime().addSecs(-3600);
    QFile file(stub);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
    file.close();

    QVERIFY2(runCMake(configure, &output), output.constData());
    QCOMPARE(QFileInfo(stub).lastModified(), written);
}

QTEST_GUILESS_MAIN(TestConfigure)
#include "test_configure.moc"
