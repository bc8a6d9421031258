/*
 * Checks the dependencies between the folders of src/ against a fixed table by reading source and
 * CMake files as text; nothing is built. layers() holds the direct dependencies, allowed() follows
 * them down to the full set, and the tests compare that set with the quoted includes and the
 * linked kv_ modules they find. A separate test keeps D-Bus and X11 to named folders. The scanning
 * tests collect their findings and fail once at the end, so one run lists them together.
 */
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Which libraries each library of src/ builds on directly. A library may
// include from, and link, these and everything below them; nothing may
// reach upwards or sideways. The README's architecture section says the
// same in words.
const QMap<QString, QStringList>& layers()
{
    // Keys are folder names under src/. Only direct dependencies are listed: snip names annotation
    // and input, and allowed() adds ui, platform and core.
    static const QMap<QString, QStringList> table = {
        {QStringLiteral("core"), {}},
        {QStringLiteral("platform"), {QStringLiteral("core")}},
        {QStringLiteral("input"), {QStringLiteral("platform")}},
        {QStringLiteral("ui"), {QStringLiteral("platform")}},
        {QStringLiteral("annotation"), {QStringLiteral("ui")}},
        {QStringLiteral("snip"), {QStringLiteral("annotation"), QStringLiteral("input")}},
        {QStringLiteral("paste"), {QStringLiteral("annotation"), QStringLiteral("input")}},
        // The recognised-text dialog is a widget.
        {QStringLiteral("ocr"), {QStringLiteral("ui")}},
        {QStringLiteral("translate"), {QStringLiteral("core")}},
        // The Snip page names the annotation tools.
        {QStringLiteral("settings"), {QStringLiteral("input"), QStringLiteral("annotation"), QStringLiteral("ocr"),
                                      QStringLiteral("translate")}},
        {QStringLiteral("app"), {QStringLiteral("settings"), QStringLiteral("snip"), QStringLiteral("paste")}},
    };
    return table;
}

// The library itself and everything it may build on.
QSet<QString> allowed(const QString& library)
{
    // Works through a queue that starts with the library itself. For snip it adds annotation and
    // input, then ui and platform, then core. Having the library in its own set is what lets its
    // files include each other.
    QSet<QString> seen{library};
    QStringList todo{library};
    while (!todo.isEmpty()) {
        // takeFirst() runs once, before the inner loop, so appending to the queue inside it does
        // not disturb the iteration. A name missing from the table gives an empty list and so may
        // use only itself.
        for (const QString& below : layers().value(todo.takeFirst())) {
            // platform is reached through both ui and input but queued once; the same test would
            // end the walk if the table ever held a cycle.
            if (!seen.contains(below)) {
                seen.insert(below);
                todo.append(below);
            }
        }
    }
    return seen;
}

QString srcDir() { return kv::test::sourceDir() + QStringLiteral("/src"); }

QStringList libraryFolders()
{
    // Gives bare folder names, which have to equal the table's keys. A path that does not exist
    // gives an empty list.
    return QDir(srcDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

class LayeringTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rulesFormALadder_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("mayUse");
        QTest::newRow("core uses nothing") << "core" << "platform" << false;
        QTest::newRow("ui on platform") << "ui" << "platform" << true;
        QTest::newRow("ui not on input") << "ui" << "input" << false;
        // No direct entry exists for this pair; it holds through annotation, ui, platform and
        // core, so it proves that allowed() follows the chain.
        QTest::newRow("annotation on core, through ui") << "annotation" << "core" << true;
        QTest::newRow("snip not on paste") << "snip" << "paste" << false;
        QTest::newRow("translate on core alone") << "translate" << "platform" << false;
        QTest::newRow("app on everything") << "app" << "translate" << true;
        QTest::newRow("nothing on app") << "settings" << "app" << false;
    }
    void rulesFormALadder()
    {
        QFETCH(QString, library);
        QFETCH(QString, other);
        QFETCH(bool, mayUse);
        QCOMPARE(allowed(library).contains(other), mayUse);
    }

    // A new folder must be placed in the ladder before it can be checked.
    void everyLibraryHasItsPlace()
    {
        const QStringList folders = libraryFolders();
        // With a wrong path the list would be empty and the loop would pass without checking
        // anything, so the count is tested first.
        QVERIFY2(folders.size() > 5, "the source tree was not found");
        for (const QString& folder : folders)
            QVERIFY2(layers().contains(folder), qPrintable(folder + QStringLiteral(" is missing from the table")));
    }

    void includesRunDownwards()
    {
        // Captures the first folder of a quoted include: "core/Ids.h" gives core. Includes in
        // angle brackets, or without a folder, do not match. The multiline option lets ^ match at
        // every line and not only at the start of the file.
        const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"(\\w+)/"),
                                         QRegularExpression::MultilineOption);
        QStringList problems;
        for (const QString& library : libraryFolders()) {
            const QSet<QString> ok = allowed(library);
            QDirIterator it(srcDir() + QLatin1Char('/') + library, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString text = QString::fromUtf8(kv::test::readFile(path));
                for (auto m = include.globalMatch(text); m.hasNext();) {
                    const QString target = m.next().captured(1);
                    // Folders that are not in the table are no library of src/ and are passed
                    // over.
                    if (layers().contains(target) && !ok.contains(target))
                        problems.append(path.mid(srcDir().size() + 1) + QStringLiteral(" includes ") + target);
                }
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The desktop's buses are spoken where the operating-system calls live
    // (D-Bus also by the composition root's desktop notifications), not by
    // the widgets or the annotation editor above them.
    void systemCallsStayInTheirRooms_data()
    {
        QTest::addColumn<QString>("include");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QStringList>("folders");
        // The include text is only a beginning, so one row covers the whole family of headers,
        // while the link text is the CMake target's name.
        QTest::newRow("D-Bus") << "<QDBus" << "Qt6::DBus" << QStringList{"platform", "app"};
        QTest::newRow("X11") << "<xcb/" << "PkgConfig::XCB" << QStringList{"platform", "input"};
    }
    void systemCallsStayInTheirRooms()
    {
        QFETCH(QString, include);
        QFETCH(QString, link);
        QFETCH(QStringList, folders);
        QStringList problems;
        for (const QString& library : libraryFolders()) {
            // The folders named in the row may use the interface, so neither their CMake file nor
            // their sources are read.
            if (folders.contains(library))
                continue;
            if (kv::test::readFile(srcDir() + QLatin1Char('/') + library + QStringLiteral("/CMakeLists.txt"))
                    .contains(link.toUtf8()))
                problems.append(library + QStringLiteral(" links ") + link);
            QDirIterator it(srcDir() + QLatin1Char('/') + library, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (kv::test::readFile(path).contains(QByteArray("#include ") + include.toUtf8()))
                    problems.append(path.mid(srcDir().size() + 1) + QStringLiteral(" includes ") + include);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The libraries each folder links (kv_add_module(kv_x LIBS kv_y ...)).
    void linksRunDownwards()
    {
        // The second group runs to the first closing bracket, across line breaks too, so a list of
        // libraries spread over several lines is read whole.
        const QRegularExpression module(QStringLiteral("kv_add_module\\s*\\(\\s*kv_(\\w+)([^)]*)\\)"));
        const QRegularExpression lib(QStringLiteral("\\bkv_(\\w+)"));
        QStringList problems;
        for (const QString& library : libraryFolders()) {
            const QString text = QString::fromUtf8(kv::test::readFile(srcDir() + QLatin1Char('/') + library +
                                                                     QStringLiteral("/CMakeLists.txt")));
            const QRegularExpressionMatch m = module.match(text);
            // Without this check a folder whose CMake file does not match would yield no links and
            // seem to obey the rules.
            QVERIFY2(m.hasMatch(), qPrintable(library + QStringLiteral(" has no kv_add_module")));
            const QSet<QString> ok = allowed(library);
            // Searches only what follows the module's own name: "kv_snip LIBS kv_annotation
            // kv_input" gives annotation and input, each then looked up in the set allowed for
            // snip.
            for (auto l = lib.globalMatch(m.captured(2)); l.hasNext();) {
                const QString target = l.next().captured(1);
                if (layers().contains(target) && !ok.contains(target))
                    problems.append(library + QStringLiteral(" links kv_") + target);
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(LayeringTest)
#include "test_layering.moc"
