// What a start does first: the pinned images come back before the
// read-ahead for the first snip begins, so they do not wait behind it.
#include "ExternalTool.h"
#include "KorvaneProcess.h"
#include "PinnedOnScreen.h"
#include "SyntheticImages.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <optional>

using namespace kv::test;

namespace {

const QString kReadAheadBegins = QStringLiteral("Start-up read-ahead begins");

QStringList pastedIds(const QString& log)
{
    QStringList ids;
    static const QRegularExpression pasted(QStringLiteral("Paste image (\\S+) at "));
    for (auto it = pasted.globalMatch(log); it.hasNext();)
        ids << it.next().captured(1);
    return ids;
}

// The X server maps a window some time after the program shows it: on a
// loaded machine seconds later, so the wait only ends a hang. One xdotool
// run a look, not three a window: on busy cores every process started is slow.
bool waitForPinsOnScreen(int count)
{
    const QString title = QStringLiteral("^Korvane [A-Za-z0-9]+$");
    return QTest::qWaitFor([&] { return xdoSearchVisible(title).size() == count; }, kStartLimitMs);
}

// On a failure, what the program wrote and what the X server shows, in
// full on standard error (QtTest cuts a long failure message short).
bool told(bool ok, const KorvaneProcess& korvane)
{
    if (ok)
        return true;
    QString windows;
    for (const QString& line : toolOutput(QStringLiteral("xwininfo"), {"-root", "-tree"}).split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("Korvane")))
            windows += line.trimmed() + QLatin1Char('\n');
    QString visible;
    for (const Pinned& p : pinnedOnScreen())
        visible += QStringLiteral(" %1").arg(p.id);
    std::fprintf(stderr, "--- the program's log:\n%s--- its windows (xwininfo -root -tree):\n%s--- pinned images mapped:%s\n",
                 qPrintable(korvane.log()), qPrintable(windows), qPrintable(visible));
    return false;
}

} // namespace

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
        QVERIFY2(told(korvane->waitForLog(QStringLiteral("Paste image "), kPins), *korvane), "not all pinned");
        QVERIFY2(told(waitForPinsOnScreen(kPins), *korvane), "pinned images not on the screen within a minute");
        const QStringList ids = pastedIds(korvane->log());
        QCOMPARE(ids.size(), kPins);
        QCOMPARE(korvane->terminate(), QString());
        const QString earlier = korvane->log();
        korvane.reset();

        // The log of this start alone: each pin is restored, then the
        // read-ahead begins.
        korvane.emplace(data, QStringList());
        QVERIFY2(told(korvane->waitForLog(kReadAheadBegins, earlier.count(kReadAheadBegins) + 1), *korvane),
                 "no read-ahead within a minute");
        const QString run = korvane->log().mid(earlier.size());
        const qsizetype readAhead = run.indexOf(kReadAheadBegins);
        for (const QString& id : ids) {
            const qsizetype restored = run.indexOf(QStringLiteral("Restored pinned image %1 at ").arg(id));
            QVERIFY2(told(restored >= 0 && restored < readAhead, *korvane),
                     qPrintable(QStringLiteral("pin %1 not restored before the read-ahead").arg(id)));
        }
        QVERIFY2(told(waitForPinsOnScreen(kPins), *korvane), "restored pins not on the screen within a minute");
        QCOMPARE(korvane->terminate(), QString());
    }
};

QTEST_MAIN(StartupOrderEndToEndTest)
#include "test_startup_order_e2e.moc"
