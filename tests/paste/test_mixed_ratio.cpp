// Pinned images on two monitors of different scale factors: KV1 at 1.5
// (physical 0,0 1920x1080) and KV2 at 1 (physical 1920,0 2560x1440), on the
// X.Org dummy server (see CMakeLists.txt).
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "paste/PasterManager.h"
#include "paste/PasterShadow.h"
#include "paste/PasterWindow.h"

#include "ExternalTool.h"
#include "FakeSound.h"
#include "PasteFixtures.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;
using namespace kv::test;

namespace {

// The window's top-left on the X screen, as xdotool reports it.
QPoint nativePos(QWidget& w)
{
    return xdoWindowGeometry(QString::number(w.winId())).topLeft();
}

} // namespace

class MixedRatioTest : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<HistoryManager> history_;
    FakeSound sound_;
    std::unique_ptr<PasterManager> manager_;

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        config_ = std::make_unique<Config>(tmp_.filePath(QStringLiteral("k.ini")));
        history_ = std::make_unique<HistoryManager>(tmp_.filePath(QStringLiteral("history")), config_.get());
        history_->load();
        manager_ = std::make_unique<PasterManager>(history_.get(), &sound_, config_.get());
    }

    void cleanupTestCase()
    {
        manager_.reset();
        history_.reset();
    }

    void screenList()
    {
        const QList<ScreenInfo> screens = pasterScreens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens.at(0).physical, QRect(0, 0, 1920, 1080));
        QCOMPARE(screens.at(0).geometry, QRect(0, 0, 1280, 720));
        QCOMPARE(screens.at(1).physical, QRect(1920, 0, 2560, 1440));
    }

    // The physical position is exact on both screens, on the X server too.
    void placedAtPhysicalPosition_data()
    {
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<QPoint>("logical");
        QTest::addColumn<QSize>("size");
        QTest::newRow("scaled screen") << QPoint(301, 151) << QPoint(201, 101) << QSize(300, 150);
        QTest::newRow("plain screen") << QPoint(2020, 100) << QPoint(2020, 100) << QSize(200, 100);
    }

    void placedAtPhysicalPosition()
    {
        QFETCH(QPoint, corner);
        QFETCH(QPoint, logical);
        QFETCH(QSize, size);
        PasterWindow* w = manager_->pasteImage(quadrantPicture(), corner);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->state().pos, corner);
        QCOMPARE(w->geometry().topLeft(), logical);
        QTRY_COMPARE(nativePos(*w), corner);
        // The paster's physical size is its pixels at that screen's ratio.
        QCOMPARE(QSize(qRound(w->width() * w->devicePixelRatioF()), qRound(w->height() * w->devicePixelRatioF())),
                 size);
        w->closeWith(true);
    }

    void fitsToTheScreenAtTheCorner()
    {
        const QImage big(1800, 900, QImage::Format_ARGB32);
        // On KV1 the image is 2700 x 1350 physical pixels: 0.9 x 1920 / 2700.
        QVERIFY(qAbs(manager_->fitScale(QPoint(10, 10), big) - 0.64) < 1e-9);
        QCOMPARE(manager_->fitScale(QPoint(2000, 10), big), 1.0);
        QCOMPARE(manager_->clampToScreen(QPoint(1800, 1000), quadrantPicture(), 1.0), QPoint(1620, 930));
    }

    void draggedAcrossKeepsPhysicalPosition()
    {
        PasterWindow* w = manager_->pasteImage(quadrantPicture(), QPoint(2100, 200));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->setLogicalPos(QPoint(100, 100)); // onto KV1
        QCOMPARE(w->state().pos, QPoint(150, 150));
        w->zoomTo(2.0, QPoint(100, 100));
        QCOMPARE(w->geometry().topLeft(), QPoint(100, 100));
        QTRY_COMPARE(nativePos(*w), QPoint(150, 150));
        w->closeWith(true);
    }
};

QTEST_MAIN(MixedRatioTest)
#include "test_mixed_ratio.moc"
