#include "annotation/AnnotationScene.h"
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "paste/PasterManager.h"
#include "paste/PasterWindow.h"

#include "FakeSound.h"
#include "ExternalTool.h"
#include "PasteFixtures.h"
#include "TestSupport.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kv;
using namespace kv::test;

namespace {

// A picture whose alpha varies from pixel to pixel, over a colour gradient.
QImage translucentPicture(int w, int h)
{
    QImage image = gradientPicture(w, h).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = (line[x] & 0xffffff) | quint32(40 + (x * 3 + y) % 216) << 24;
    }
    return image;
}

// The picture as the window's painter shows it, drawn here the plain way:
// shrunk with smooth filtering (at scale 1 without), turned, then mirrored.
QImage paintedByThePainter(const QImage& picture, const PasterState& s, QSize window, double ratio)
{
    QImage out(window * ratio, picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform, s.scale != 1.0);
    p.translate(window.width() / 2.0, window.height() / 2.0);
    p.scale(s.flipH ? -1 : 1, s.flipV ? -1 : 1);
    p.rotate(s.rotation);
    const QSizeF unturned = s.rotation % 180 ? QSizeF(window).transposed() : QSizeF(window);
    p.drawImage(QRectF(QPointF(-unturned.width() / 2, -unturned.height() / 2), unturned), picture);
    return out;
}

QImage grabbed(QWidget* w)
{
    QImage image = w->grab().toImage();
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

QJsonObject readMeta(const QString& dir)
{
    QFile f(dir + QStringLiteral("/meta.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

// The manager with a real history store and configuration on a temporary
// folder: pinning, groups and the show/hide switch, restoring after a
// restart, configuration pushes, browsing and the clipboard.
class PasterManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<Config> config_;
    std::unique_ptr<HistoryManager> history_;
    FakeSound sound_;
    std::unique_ptr<PasterManager> manager_;
    int created_ = 0;

    void start()
    {
        config_ = std::make_unique<Config>(tmp_->filePath(QStringLiteral("korvane.ini")));
        history_ = std::make_unique<HistoryManager>(tmp_->filePath(QStringLiteral("history")), config_.get());
        history_->load();
        manager_ = std::make_unique<PasterManager>(history_.get(), &sound_, config_.get());
        manager_->setWindowCreator([this](const EntryId& id, const QImage& image, const PasterState& state) {
            ++created_;
            return new PasterWindow(id, image, state);
        });
    }

    // Ends the run as an exit does: windows go first, then the store,
    // which writes everything pending.
    void stop()
    {
        manager_.reset();
        history_.reset();
        config_.reset();
    }

    void restart()
    {
        stop();
        start();
        manager_->restorePinned();
    }

    QString entryDir(const EntryId& id) const { return tmp_->filePath(QStringLiteral("history/") + id); }

private Q_SLOTS:
    void init()
    {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        sound_.played.clear();
        created_ = 0;
        start();
    }

    void cleanup()
    {
        stop();
        QGuiApplication::clipboard()->clear();
    }

    void fitAndClamp_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("pos");
        // The test display is one 1920 x 1080 screen.
        QTest::newRow("fits") << QSize(400, 200) << QPoint(100, 100) << 1.0 << QPoint(100, 100);
        QTest::newRow("too wide") << QSize(4000, 1000) << QPoint(0, 0) << 0.432 << QPoint(0, 0);
        QTest::newRow("too wide only") << QSize(4000, 500) << QPoint(0, 0) << 0.432 << QPoint(0, 0);
        QTest::newRow("too tall only") << QSize(500, 4000) << QPoint(0, 0) << 0.243 << QPoint(0, 0);
        QTest::newRow("floor") << QSize(40000, 40000) << QPoint(0, 0) << 0.05 << QPoint(0, 0);
        QTest::newRow("near the corner") << QSize(400, 200) << QPoint(1800, 1000) << 1.0 << QPoint(1520, 880);
        QTest::newRow("off every screen") << QSize(400, 200) << QPoint(99999, 99999) << 1.0 << QPoint(1520, 880);
        QTest::newRow("left of the screen") << QSize(400, 200) << QPoint(-500, 10) << 1.0 << QPoint(0, 10);
    }

    void fitAndClamp()
    {
        QFETCH(QSize, image);
        QFETCH(QPoint, corner);
        QFETCH(double, scale);
        QFETCH(QPoint, pos);
        const QImage picture(image, QImage::Format_ARGB32);
        const double s = manager_->fitScale(corner, picture);
        QVERIFY2(qAbs(s - scale) < 1e-9, qPrintable(QString::number(s)));
        QCOMPARE(manager_->clampToScreen(corner, picture, s), pos);
    }

    void pinStoresEntryAndPlays()
    {
        config_->setValue("Paste/default_opacity", 5.0);
        PasterWindow* w = manager_->pasteImage(quadrantPicture(), QPoint(100, 100));
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->geometry().topLeft(), QPoint(100, 100));
        QCOMPARE(w->state().opacity, 1.0);
        QCOMPARE(sound_.played, QList<int>{SoundKind::Paste});
        const auto entry = history_->entry(w->id());
        QVERIFY(entry && entry->alive && entry->kind == HistoryEntry::Paste);
        QCOMPARE(PasterState::fromJson(entry->state), w->state());

        QSignalSpy failed(manager_.get(), &PasterManager::pasteFailed);
        QVERIFY(!manager_->pasteImage(QImage(), QPoint()));
        QCOMPARE(failed.value(0).value(0).toString(), QStringLiteral("The image is empty"));
        QCOMPARE(history_->entries(HistoryEntry::Paste).size(), 1);
    }

    // A fresh pin takes the keyboard, unless a window that keeps it is open
    // (a snip overlay): then the pin shows and the keyboard stays there.
    void freshPinAndTheKeyboard_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::newRow("nothing keeps it") << false;
        QTest::newRow("an open snip keeps it") << true;
    }
    void freshPinAndTheKeyboard()
    {
        QFETCH(bool, kept);
        QWidget snip;
        snip.setGeometry(600, 500, 200, 100);
        snip.show();
        snip.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&snip));
        manager_->setKeyboardKeeper([kept] { return kept; });
        PasterWindow* w = manager_->pasteImage(quadrantPicture(), QPoint(100, 100));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QWidget* wanted = kept ? &snip : static_cast<QWidget*>(w);
        // The X server has the keyboard where it was asked to be by now:
        // xdotool's question reaches it after our requests.
        QTRY_COMPARE(toolOutput(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).toULongLong(),
                     quint64(wanted->winId()));
        QTRY_VERIFY(wanted->isActiveWindow());
    }

    // allVisible x own group x own visible flag -> shown.
    void visibilityTruthTable_data()
    {
        QTest::addColumn<bool>("allVisible");
        QTest::addColumn<bool>("currentGroup");
        QTest::addColumn<bool>("ownVisible");
        QTest::addColumn<bool>("shown");
        for (int i = 0; i < 8; ++i) {
            const bool all = i & 4, current = i & 2, own = i & 1;
            QTest::addRow("all=%d current=%d own=%d", all, current, own) << all << current << own << (all && current && own);
        }
    }

    void visibilityTruthTable()
    {
        QFETCH(bool, allVisible);
        QFETCH(bool, currentGroup);
        QFETCH(bool, ownVisible);
        QFETCH(bool, shown);
        PasterWindow* w = manager_->pasteImage(quadrantPicture(), QPoint(10, 10), currentGroup ? 0 : 1);
        QVERIFY(w);
        if (!ownVisible)
            w->hidePaster();
        manager_->setAllVisible(allVisible);
        QCOMPARE(w->isVisible(), shown);
    }

    void pinningWhileHiddenRevealsCurrentGroup()
    {
        PasterWindow* same = manager_->pasteImage(quadrantPicture(), QPoint(10, 10), 0);
        PasterWindow* hidden = manager_->pasteImage(filled(30, 30, Qt::red), QPoint(10, 10), 0);
        PasterWindow* other = manager_->pasteImage(filled(40, 30, Qt::red), QPoint(10, 10), 1);
        hidden->hidePaster();
        manager_->toggleAllVisible();
        QVERIFY(!same->isVisible() && !other->isVisible());
        PasterWindow* fresh = manager_->pasteImage(filled(50, 30, Qt::red), QPoint(10, 10));
        QVERIFY(manager_->allVisible());
        QVERIFY(fresh->isVisible() && same->isVisible());
        QVERIFY(!hidden->isVisible() && !other->isVisible());
    }

    void groupSwitch_data()
    {
        QTest::addColumn<int>("maxGroups");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("one") << 1 << 0 << 0;
        // A count the store refuses gives the default, 5 groups.
        QTest::newRow("zero") << 0 << 0 << 1;
        QTest::newRow("negative") << -3 << 0 << 1;
        QTest::newRow("wraps") << 3 << 2 << 0;
        QTest::newRow("after lowering") << 3 << 4 << 2;
    }

    void groupSwitch()
    {
        QFETCH(int, maxGroups);
        QFETCH(int, from);
        QFETCH(int, to);
        config_->setValue("Paste/max_groups", maxGroups);
        manager_->setGroup(from);
        manager_->nextGroup();
        QCOMPARE(manager_->currentGroup(), to);
    }

    // No pinned image becomes unreachable: one hidden by its own menu comes
    // back with the show-all switch, one in a group beyond a lowered group
    // count is shown with the group it now falls in.
    void nothingBecomesUnreachable()
    {
        PasterWindow* hidden = manager_->pasteImage(quadrantPicture(), QPoint(10, 10), 0);
        PasterWindow* far = manager_->pasteImage(filled(30, 30, Qt::red), QPoint(10, 10), 4);
        hidden->hidePaster();
        config_->setValue("Paste/max_groups", 2);
        manager_->setGroup(0);
        QVERIFY(far->isVisible()); // 4 mod 2 = group 0
        manager_->toggleAllVisible();
        manager_->toggleAllVisible();
        QVERIFY(hidden->isVisible());
        QVERIFY(hidden->state().visible);
    }

    // The main road: what was open comes back after a restart, where and
    // how it was left; what was closed or destroyed does not.
    void restartRoundTrip()
    {
        PasterWindow* hidden = manager_->pasteImage(quadrantPicture(), QPoint(100, 100));
        PasterWindow* closed = manager_->pasteImage(filled(30, 30, Qt::green), QPoint(200, 200));
        PasterWindow* destroyed = manager_->pasteImage(filled(40, 30, Qt::blue), QPoint(300, 300));
        const EntryId hiddenId = hidden->id(), closedId = closed->id(), destroyedId = destroyed->id();
        hidden->hidePaster();
        hidden->rotateBy(90);
        closed->closeWith(false);
        destroyed->closeWith(true);
        PasterState annotated;
        annotated.annotations = QJsonArray{rectAnnotation(1, 1, 5, 5)};
        PasterWindow* fourth = manager_->pasteImage(filled(60, 50, Qt::yellow), QPoint(400, 400));
        fourth->zoomTo(2.0, fourth->geometry().topLeft());
        const EntryId fourthId = fourth->id();
        QCOMPARE(manager_->windows().size(), 2);

        created_ = 0;
        sound_.played.clear();
        restart();
        QTRY_COMPARE(manager_->windows().size(), 2);
        QCOMPARE(created_, 2);
        QVERIFY(sound_.played.isEmpty()); // restored quietly
        PasterWindow* back = manager_->window(hiddenId);
        QVERIFY(back);
        QVERIFY(!back->isVisible());
        QCOMPARE(back->state().rotation, 90);
        PasterWindow* zoomed = manager_->window(fourthId);
        QVERIFY(zoomed && zoomed->isVisible());
        QCOMPARE(zoomed->state().scale, 2.0);
        QCOMPARE(zoomed->geometry(), QRect(400, 400, 120, 100));
        QTRY_VERIFY(!QDir(entryDir(destroyedId)).exists());
        QCOMPARE(readMeta(entryDir(closedId)).value(QStringLiteral("alive")).toBool(true), false);

        manager_->restorePinned();
        QCOMPARE(created_, 2);
    }

    // Images not yet in the store's cache arrive later; restoring never
    // waits for them, and a restore asked again meanwhile opens nothing twice.
    void restoreAsynchronously()
    {
        for (int i = 0; i < 4; ++i)
            manager_->pasteImage(filled(200 + i, 100, Qt::cyan), QPoint(20 * i, 20 * i));
        config_->setValue("History/preload_count", 0);
        created_ = 0;
        stop();
        start();
        manager_->restorePinned();
        manager_->restorePinned();
        QTRY_COMPARE(manager_->windows().size(), 4);
        QTest::qWait(100); // no late duplicates
        QCOMPARE(created_, 4);
    }

    // Stored states come from files: crafted values give a usable window.
    void restoreBoundsStoredState()
    {
        PasterWindow* w = manager_->pasteImage(quadrantPicture(), QPoint(10, 10));
        const EntryId id = w->id();
        const QJsonObject crafted{{"pos", QJsonArray{-90000, 70000}}, {"scale", 1e9}, {"rotation", 45},
                                  {"clickThrough", true}, {"annotations", QJsonArray{QJsonObject{{"kind", 7}}, 3}}};
        history_->setState(id, crafted);
        delete w; // reopened at the next start, with the crafted state
        restart();
        QTRY_VERIFY(manager_->window(id));
        PasterWindow* back = manager_->window(id);
        QCOMPARE(back->state().scale, 20.0);
        QCOMPARE(back->state().rotation, 0);
        // It meets a screen again: the primary one, at its scale.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY(screen.intersects(back->geometry()));
        QCOMPARE(back->geometry().topLeft(), screen.topLeft());
    }

    // Restored large pictures come painted ahead at their window's size; what
    // the window shows is still exactly what the painter makes of the
    // picture, and after a zoom the window paints the new size itself.
    void restoredPictureAsPainted_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("paintedAhead");
        const QImage opaque = gradientPicture(400, 240), translucent = translucentPicture(400, 240);
        QTest::newRow("shrunk") << opaque << 0.25 << 0 << false << true;
        QTest::newRow("shrunk, translucent") << translucent << 0.3 << 0 << false << true;
        QTest::newRow("shrunk, turned, mirrored") << opaque << 0.5 << 90 << true << true;
        QTest::newRow("turned, translucent") << translucent << 0.5 << 270 << false << true;
        QTest::newRow("own size: a plain copy") << opaque << 1.0 << 0 << false << false;
        QTest::newRow("enlarged: no copy of twice the pixels") << opaque << 2.0 << 180 << false << false;
    }

    void restoredPictureAsPainted()
    {
        QFETCH(QImage, picture);
        QFETCH(double, scale);
        QFETCH(int, rotation);
        QFETCH(bool, flipH);
        QFETCH(bool, paintedAhead);
        PasterWindow* w = manager_->pasteImage(picture, QPoint(10, 10));
        const EntryId id = w->id();
        PasterState stored = w->state();
        stored.scale = scale;
        stored.rotation = rotation;
        stored.flipH = flipH;
        history_->setState(id, stored.toJson());
        delete w;
        restart();
        QTRY_VERIFY(manager_->window(id));
        PasterWindow* back = manager_->window(id);
        QVERIFY(QTest::qWaitForWindowExposed(back));
        const double ratio = back->devicePixelRatioF();
        QCOMPARE(!paintAhead(back->image(), back->state(), ratio).pixels.isNull(), paintedAhead);
        QCOMPARE(grabbed(back), paintedByThePainter(picture, back->state(), back->size(), ratio));

        back->zoomTo(scale * 1.2, back->geometry().topLeft());
        QCOMPARE(grabbed(back), paintedByThePainter(picture, back->state(), back->size(), ratio));
    }

    void unreadableImageIsSkipped()
    {
        PasterWindow* good = manager_->pasteImage(quadrantPicture(), QPoint(10, 10));
        PasterWindow* bad = manager_->pasteImage(filled(30, 30, Qt::red), QPoint(10, 10));
        const EntryId goodId = good->id(), badId = bad->id();
        stop();
        QFile image(entryDir(badId) + QStringLiteral("/image.png"));
        QVERIFY(image.open(QIODevice::WriteOnly | QIODevice::Truncate));
        image.write("not a png");
        image.close();
        MessageCapture log;
        start();
        manager_->restorePinned();
        QTRY_VERIFY(log.contains(QStringLiteral("cannot restore paster ") + badId));
        QTRY_VERIFY(manager_->window(goodId));
        QVERIFY(history_->entry(badId)->alive); // tried again next time
    }

    void configurationIsPushed()
    {
        PasterWindow* w = manager_->pasteImage(quadrantPicture(), QPoint(10, 10));
        config_->setValue("Annotation/width", 64);
        QCOMPARE(w->annotationStyle().width, 64);
        config_->setValue("Annotation/width", 0); // refused by the store: the default
        QCOMPARE(w->annotationStyle().width, 3);
        config_->setValue("Annotation/color", QStringLiteral("nonsense"));
        QCOMPARE(w->annotationStyle().color, QColor(Qt::red));
        config_->setValue("Annotation/color", QStringLiteral("#00FF00"));
        QCOMPARE(w->annotationStyle().color, QColor(Qt::green));
        config_->setValue("Annotation/color", QStringLiteral("  #0000FF ")); // taken by the store: used
        QCOMPARE(w->annotationStyle().color, QColor(Qt::blue));
        config_->setValue("Annotation/width", QStringLiteral("9.0"));
        QCOMPARE(w->annotationStyle().width, 9);
        // A wheel action the store refuses: the log names the default used.
        MessageCapture log;
        config_->setValue("Paste/wheel_ctrl", QStringLiteral("spin"));
        const QStringList lines = log.lines().filter(QStringLiteral("Paste/wheel_ctrl = \"spin\""));
        QVERIFY2(lines.size() == 1 && lines.first().endsWith(QStringLiteral("using opacity")), qPrintable(log.lines().join('\n')));
    }

    void parsesWheelActions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("action");
        QTest::newRow("padded") << " Opacity " << int(WheelAction::Opacity);
        QTest::newRow("zoom") << "ZOOM" << int(WheelAction::Zoom);
        QTest::newRow("none") << "none" << int(WheelAction::None);
        QTest::newRow("bogus") << "bogus" << int(WheelAction::Rotate);
        QTest::newRow("empty") << "" << int(WheelAction::Rotate);
    }

    void parsesWheelActions()
    {
        QFETCH(QString, text);
        QFETCH(int, action);
        QCOMPARE(int(parseWheelAction(text, WheelAction::Rotate)), action);
    }

    // Browsing shows earlier pins in turn and never mixes one image's
    // annotations with another's.
    void browsing()
    {
        PasterWindow* first = manager_->pasteImage(filled(10, 10, Qt::red), QPoint(10, 10));
        first->browse(-1);
        QCOMPARE(first->image().pixelColor(0, 0), QColor(Qt::red)); // one entry: nothing
        manager_->pasteImage(filled(10, 10, Qt::green), QPoint(10, 10));
        QTest::qWait(2); // distinct times
        PasterWindow* newest = manager_->pasteImage(filled(10, 10, Qt::blue), QPoint(10, 10));
        newest->browse(-1); // back from the newest wraps to the oldest
        QCOMPARE(newest->image().pixelColor(0, 0), QColor(Qt::red));
        newest->browse(1);
        QCOMPARE(newest->image().pixelColor(0, 0), QColor(Qt::blue));
    }

    // Browsing in an annotated paster and back, and a restart while it
    // shows another picture: its drawings are back each time, with its own
    // picture, and its entry never loses them.
    void browsingKeepsTheDrawings()
    {
        manager_->pasteImage(filled(10, 10, Qt::red), QPoint(10, 10));
        QTest::qWait(2); // distinct times
        PasterWindow* w = manager_->pasteImage(filled(10, 10, Qt::blue), QPoint(10, 10));
        const EntryId id = w->id();
        PasterState annotated = w->state();
        annotated.annotations = QJsonArray{rectAnnotation(1, 1, 5, 5)};
        history_->setState(id, annotated.toJson());
        delete w;
        restart();
        QTRY_VERIFY(manager_->window(id));
        w = manager_->window(id);
        QVERIFY(w->hasAnnotations());
        const QJsonArray drawn = w->annotation()->scene()->toJson();

        w->browse(1);
        QTRY_COMPARE(w->image().pixelColor(0, 0), QColor(Qt::red));
        QVERIFY(!w->hasAnnotations());
        w->browse(-1);
        QCOMPARE(w->image().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(w->annotation()->scene()->toJson(), drawn);

        w->browse(1);
        QTRY_COMPARE(w->image().pixelColor(0, 0), QColor(Qt::red));
        restart();
        QTRY_VERIFY(manager_->window(id));
        w = manager_->window(id);
        QCOMPARE(w->image().pixelColor(0, 0), QColor(Qt::blue));
        QCOMPARE(w->annotation()->scene()->toJson(), drawn);
    }

    void clipboard()
    {
        QSignalSpy failed(manager_.get(), &PasterManager::pasteFailed);
        QGuiApplication::clipboard()->clear();
        manager_->pasteFromClipboard();
        QTRY_COMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("The clipboard is empty"));

        QGuiApplication::clipboard()->setImage(quadrantPicture(64, 64));
        manager_->pasteFromClipboard();
        QCOMPARE(manager_->windows().size(), 1);
        // The same pixels at another ratio are the same paster.
        MessageCapture log;
        QGuiApplication::clipboard()->setImage(quadrantPicture(64, 64, 2.0));
        manager_->pasteFromClipboard();
        QCOMPARE(manager_->windows().size(), 1);
        QVERIFY(log.contains(QStringLiteral("already pinned as ") + manager_->windows().first()->id()));

        // A picture of 16 bits a channel is kept in 8, and is the same
        // paster when it comes again.
        QImage deep(64, 64, QImage::Format_RGBX64);
        for (int y = 0; y < deep.height(); ++y)
            for (int x = 0; x < deep.width(); ++x)
                deep.setPixelColor(x, y, QColor::fromRgba64(quint16(x * 1001 + 3), quint16(y * 1011 + 5), 40000));
        QGuiApplication::clipboard()->setImage(deep);
        manager_->pasteFromClipboard();
        QCOMPARE(manager_->windows().size(), 2);
        PasterWindow* deepOne = manager_->findPasterByImage(deep);
        QVERIFY(deepOne);
        QCOMPARE(deepOne->image().format(), QImage::Format_RGB32);
        QCOMPARE(deepOne->image(), deep.convertToFormat(QImage::Format_RGB32));
        QGuiApplication::clipboard()->setImage(deep);
        manager_->pasteFromClipboard();
        QCOMPARE(manager_->windows().size(), 2);

        // Colour cards are always pinned anew, centred on the cursor.
        QGuiApplication::clipboard()->setText(QStringLiteral("#1e90ff"));
        QCursor::setPos(700, 500);
        manager_->pasteFromClipboard();
        manager_->pasteFromClipboard();
        QCOMPARE(manager_->windows().size(), 4);
        for (PasterWindow* w : manager_->windows())
            if (w->image().size() != QSize(64, 64))
                QVERIFY((w->geometry().center() - QPoint(700, 500)).manhattanLength() <= 2);
    }

    void aDozenPasters()
    {
        for (int i = 0; i < 12; ++i)
            manager_->pasteImage(filled(100 + i, 80, QColor::fromHsv(i * 30, 200, 200)), QPoint(40 * i, 30 * i), i % 3);
        QCOMPARE(manager_->windows().size(), 12);
        int shown = 0;
        for (PasterWindow* w : manager_->windows())
            shown += w->isVisible();
        QCOMPARE(shown, 4); // group 0 of three
        manager_->nextGroup();
        shown = 0;
        for (PasterWindow* w : manager_->windows())
            shown += w->isVisible() && w->state().group == 1;
        QCOMPARE(shown, 4);
        restart();
        QTRY_COMPARE(manager_->windows().size(), 12);
    }
};

QTEST_MAIN(PasterManagerTest)
#include "test_manager.moc"
