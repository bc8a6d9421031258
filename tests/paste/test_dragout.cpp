// A real drop of a pinned image's drag-out into another program: Alt + drag
// with xdotool, each step started when the one before has shown its effect.
// The drag runs its own event loop inside the paster's mouse handler, so the
// steps are chained by timers and signals that run in that loop.
#include "paste/PasterWindow.h"

#include "ExternalTool.h"
#include "PasteFixtures.h"
#include "TestSupport.h"

#include <QDrag>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace kv;
using namespace kv::test;

namespace {

constexpr int kLimitMs = 60000; // only ends a hang

} // namespace

class DragOutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dropDeliversTheFileWithItsPixels()
    {
        QProcess target;
        QStringList lines;
        connect(&target, &QProcess::readyReadStandardOutput, this, [&] {
            while (target.canReadLine())
                lines.append(QString::fromUtf8(target.readLine()).trimmed());
        });
        target.start(binDir() + QStringLiteral("/paste_drop_target"), {"900", "100", "300", "300"});
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains(QStringLiteral("ready")), kLimitMs);

        PasterState state;
        state.pos = QPoint(100, 100);
        PasterWindow w(QStringLiteral("DROP42"), quadrantPicture(), state);
        w.setAttribute(Qt::WA_DeleteOnClose, false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage handedOut = w.renderedImage().convertToFormat(QImage::Format_ARGB32);

        // 1. Alt + press on the picture and a move past the drag distance.
        // 2. Once the drag runs: over the target. 3. Once the target sees it: release.
        bool overSent = false;
        bool releaseSent = false;
        QTimer step;
        connect(&step, &QTimer::timeout, this, [&] {
            if (!overSent && w.findChild<QDrag*>()) {
                overSent = true;
                xdotoolAsync(this, {"mousemove", "1000", "200", "mousemove", "1010", "210"});
            }
            if (overSent && !releaseSent && lines.contains(QStringLiteral("over"))) {
                releaseSent = true;
                xdotoolAsync(this, {"mousemove", "1020", "220", "mouseup", "1", "keyup", "alt"});
            }
        });
        step.start(10);
        const QPoint c = w.geometry().center();
        xdotoolAsync(this, {"mousemove", QString::number(c.x()), QString::number(c.y()), "keydown", "alt", "mousedown", "1",
                            "mousemove_relative", "--", "20", "0", "mousemove_relative", "--", "20", "0"});

        const auto dropped = [&] {
            for (const QString& line : lines)
                if (line.startsWith(QLatin1String("drop ")))
                    return line.mid(5);
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!dropped().isEmpty(), kLimitMs);
        QCOMPARE(QFileInfo(dropped()).fileName(), QStringLiteral("DROP42.png"));
        QCOMPARE(QImage(dropped()).convertToFormat(QImage::Format_ARGB32), handedOut);
        QCOMPARE(w.geometry().topLeft(), QPoint(100, 100)); // a drag-out does not move the picture
        target.kill();
        target.waitForFinished();
    }
};

QTEST_MAIN(DragOutTest)
#include "test_dragout.moc"
