// A pinned picture is held once: the window and the store's cache share one
// copy, in the form the window paints, whatever the snip handed over; the
// copy written is in that form too, so after a restart the picture read
// back is shared the same way; and the picture painted ahead for a restored
// window's first paint goes once the window shows it.
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "paste/PasterManager.h"
#include "paste/PasterWindow.h"

#include "FakeSound.h"
#include "PasteFixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kv;
using namespace kv::test;

Q_DECLARE_METATYPE(QImage::Format)

// The program's pieces a pin goes through, on one data folder.
struct Program {
    Config config;
    HistoryManager history;
    FakeSound sound;
    PasterManager manager;
    explicit Program(const QTemporaryDir& dir)
        : config(dir.filePath(QStringLiteral("korvane.ini")))
        , history(dir.filePath(QStringLiteral("history")), &config)
        , manager(&history, &sound, &config)
    {
        history.load();
    }
    // The store's picture of the entry, which it has in memory.
    QImage stored(const EntryId& id)
    {
        const QFuture<QImage> f = history.loadImage(id);
        return f.isFinished() && f.resultCount() > 0 ? f.result() : QImage();
    }
};

class PinCopiesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<Program> program_;

    // Ends the run as an exit does, then starts again and reopens the pins.
    void restart()
    {
        program_.reset();
        program_ = std::make_unique<Program>(*tmp_);
        program_->manager.restorePinned();
    }

private Q_SLOTS:
    void init()
    {
        tmp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp_->isValid());
        program_ = std::make_unique<Program>(*tmp_);
    }

    void cleanup() { program_.reset(); }

    void heldOnce_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QImage::Format>("kept");
        const QImage opaque = gradientPicture(300, 200);
        QImage seeThrough = opaque.convertToFormat(QImage::Format_ARGB32);
        seeThrough.setPixel(3, 3, qRgba(10, 20, 30, 128));
        QTest::newRow("snip: premultiplied, opaque")
            << opaque.convertToFormat(QImage::Format_ARGB32_Premultiplied) << QImage::Format_RGB32;
        QTest::newRow("opaque ARGB32") << opaque.convertToFormat(QImage::Format_ARGB32) << QImage::Format_RGB32;
        QTest::newRow("RGB32") << opaque.convertToFormat(QImage::Format_RGB32) << QImage::Format_RGB32;
        QTest::newRow("translucent") << seeThrough << QImage::Format_ARGB32;
    }

    void heldOnce()
    {
        QFETCH(QImage, picture);
        QFETCH(QImage::Format, kept);
        // Recorded as the snip controller records a snip, then pinned.
        program_->history.add(picture, HistoryEntry::Snip, {}, QRect());
        PasterWindow* w = program_->manager.pasteImage(picture, QPoint(10, 10));
        QVERIFY(w);
        const EntryId id = w->id();
        QCOMPARE(w->image().format(), kept);
        QCOMPARE(program_->stored(id).constBits(), w->image().constBits());
        QCOMPARE(w->image().convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));

        restart();
        QTRY_VERIFY_WITH_TIMEOUT(program_->manager.window(id), 60000);
        PasterWindow* back = program_->manager.window(id);
        QCOMPARE(back->image().format(), kept);
        QCOMPARE(program_->stored(id).constBits(), back->image().constBits());
        QCOMPARE(back->image().convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
    }

    void paintedAheadGoesOnceShown()
    {
        PasterWindow* w = program_->manager.pasteImage(gradientPicture(400, 240), QPoint(10, 10));
        const EntryId id = w->id();
        PasterState s = w->state();
        s.scale = 0.25;
        program_->history.setState(id, s.toJson());
        delete w;
        restart();
        QTRY_VERIFY_WITH_TIMEOUT(program_->manager.window(id), 60000);
        PasterWindow* back = program_->manager.window(id);
        QVERIFY(!paintAhead(back->image(), back->state(), back->devicePixelRatioF()).pixels.isNull());
        QVERIFY(QTest::qWaitForWindowExposed(back));
        QTRY_VERIFY_WITH_TIMEOUT(back->paintedPicture().pixels.isNull(), 60000);
    }
};

QTEST_MAIN(PinCopiesTest)
#include "test_pin_copies.moc"
