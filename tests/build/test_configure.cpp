// The project's CMake helpers, run on a scratch project: a configure run
// that changes nothing must leave the generated sources alone, or every
// build after it relinks what they feed; a test program's own moc call must
// read our headers and follow their changes.
#include "TestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs a tool to its end; the limit only ends a hang.
bool runTool(const QString& tool, const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    const bool ended = p.waitForFinished(180000);
    *output = p.readAll();
    return ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool runCMake(const QStringList& args, QByteArray* output)
{
    return runTool(QStringLiteral("cmake"), args, output);
}

// A scratch project in dir/project that includes the project's CMake
// helpers, then body; returns cmake's arguments to configure it in dir/build.
QStringList scratchProject(const QTemporaryDir& dir, const QByteArray& body)
{
    const QString source = dir.filePath(QStringLiteral("project"));
    kv::test::writeFile(source + QStringLiteral("/CMakeLists.txt"),
                        "cmake_minimum_required(VERSION 3.22)\nproject(scratch CXX)\n"
                        "include(" + QFile::encodeName(kv::test::sourceDir()) + "/cmake/KvModules.cmake)\n" + body);
    return {QStringLiteral("-S"), source, QStringLiteral("-B"), dir.filePath(QStringLiteral("build")),
            QStringLiteral("-G"), QStringLiteral("Ninja")};
}

} // namespace

class TestConfigure : public QObject {
    Q_OBJECT

private slots:
    void generatedSourcesAreWrittenOnlyWhenTheyChange();
    void testMocReadsOurHeadersAndFollowsThem();
};

void TestConfigure::generatedSourcesAreWrittenOnlyWhenTheyChange()
{
    QTemporaryDir dir;
    const QStringList configure = scratchProject(dir, "add_subdirectory(empty)\n");
    const QString build = dir.filePath(QStringLiteral("build"));
    kv::test::writeFile(dir.filePath(QStringLiteral("project/empty/CMakeLists.txt")), "kv_add_module(kv_empty)\n");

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

// A header of ours declares a meta-type that a slot of the test takes: moc
// registers it only when it reads that header. Its output, run again after
// the header changed, must not depend on itself (moc finds the file it
// writes through the test's own #include of it), or ninja stops the next
// build with a dependency cycle.
void TestConfigure::testMocReadsOurHeadersAndFollowsThem()
{
    QTemporaryDir dir;
    const QStringList configure = scratchProject(dir, "find_package(Qt6 REQUIRED COMPONENTS Core)\n"
                        "add_executable(test_x test_x.cpp)\n"
                        "target_include_directories(test_x PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/inc)\n"
                        "kv_one_file_moc(test_x ${CMAKE_CURRENT_SOURCE_DIR}/test_x.cpp)\n");
    const QString source = dir.filePath(QStringLiteral("project"));
    const QString build = dir.filePath(QStringLiteral("build"));
    kv::test::writeFile(source + QStringLiteral("/inc/Thing.h"), "struct Thing {};\nQ_DECLARE_METATYPE(Thing)\n");
    kv::test::writeFile(source + QStringLiteral("/test_x.cpp"),
                        "#include \"Thing.h\"\n#include <QObject>\n"
                        "class TestX : public QObject {\n    Q_OBJECT\nprivate slots:\n    void take(Thing) {}\n};\n"
                        "#include \"test_x.moc\"\n");
    QByteArray output;
    QVERIFY2(runCMake(configure, &output), output.constData());
    const QString moc = QStringLiteral("test_x_testmoc/test_x.moc");
    const QStringList buildMoc{QStringLiteral("-C"), build, moc};

    QVERIFY2(runTool(QStringLiteral("ninja"), buildMoc, &output), output.constData());
    QVERIFY(kv::test::readFile(build + QLatin1Char('/') + moc).contains("QMetaType::fromType< Thing >"));

    // The header changes just after moc ran (dated from moc's output, as
    // ninja compares the two).
    QFile file(source + QStringLiteral("/inc/Thing.h"));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QFileInfo(build + QLatin1Char('/') + moc).lastModified().addMSecs(5),
                             QFileDevice::FileModificationTime));
    file.close();
    QVERIFY2(runTool(QStringLiteral("ninja"), buildMoc, &output), output.constData());
    QVERIFY2(output.contains("test_x.cpp"), output.constData()); // moc ran again
    QVERIFY2(runTool(QStringLiteral("ninja"), buildMoc, &output), output.constData());
    QVERIFY2(output.contains("no work to do"), output.constData());
}

QTEST_GUILESS_MAIN(TestConfigure)
#include "test_configure.moc"
