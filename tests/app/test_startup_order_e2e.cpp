// What a start does first: the pinned images come back before the
// read-ahead for the first snip begins, so they do not wait behind it.
#include "ExternalTool.h"
#include "KorvaneProcess.h"
#include "PinnedOnScreen.h"
#include "SyntheticImages.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kv::test;

class StartupOrderEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pinnedImagesComeBackBeforeTheReadAhead()
    {
        constexpr int kPins = 10;
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        QStringList files;
        for (int i = 0; i < kPins; ++i) {
            files << dir.filePath(QStringLiteral("%1.png").arg(i));
            QVERIFY(patternPicture(QSize(900 + 10 * i, 700)).save(files.last()));
        }
        std::optional<KorvaneProcess> korvane(std::in_place, data, QStringList{"paste", "--files"} + files);
        QTRY_COMPARE_WITH_TIMEOUT(pinnedOnScreen().size(), kPins, kStartLimitMs);
        QCOMPARE(korvane->terminate(), QString());
        const int earlier = korvane->log().count(QStringLiteral("prepare: "));
        korvane.reset();

        // The snip's read-ahead logs "prepare" when its captures are done.
        korvane.emplace(data, QStringList());
        QVERIFY(korvane->waitForLog(QStringLiteral("prepare: "), earlier + 1));
        QCOMPARE(pinnedOnScreen().size(), kPins);
        QCOMPARE(korvane->terminate(), QString());
    }
};

QTEST_MAIN(StartupOrderEndToEndTest)
#include "test_startup_order_e2e.moc"
