// The history cards: thumbnails made, stored and read, the size taken from
// the file header alone, and the card's colours.
#include "SyntheticImages.h"
#include "ui/HistoryCards.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;

namespace {

QImage filled(int w, int h)
{
    return kv::test::solidPicture({w, h}, Qt::darkCyan, QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestHistoryCards : public QObject {
    Q_OBJECT
private slots:
    void fit_data();
    void fit();
    void storedThumbnail();
    void brokenThumbnailIsReplaced();
    void nothingWrittenWithoutAnImage();
    void sizeFromTheHeaderAlone();
    void cardColours();
};

// The longer side is brought down to size and the other follows in proportion; nothing is
// enlarged. For 1920 x 1080 and 160 the height is 1080 * 160 / 1920 = 90.
void TestHistoryCards::fit_data()
{
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("landscape") << QSize(1920, 1080) << 160 << QSize(160, 90);
    QTest::newRow("portrait") << QSize(1080, 1920) << 160 << QSize(90, 160);
    QTest::newRow("fits already") << QSize(100, 50) << 160 << QSize(100, 50);
    QTest::newRow("exactly 160") << QSize(160, 160) << 160 << QSize(160, 160);
    // 20 * 160 / 161 is 19.87, and the fraction is dropped rather than rounded up to 20.
    QTest::newRow("one side over") << QSize(161, 20) << 160 << QSize(160, 19);
    // A size of 0 leaves no pixels, so the result is a null image, as it is for a null source.
    QTest::newRow("size 0") << QSize(100, 50) << 0 << QSize(0, 0);
    QTest::newRow("null image") << QSize() << 160 << QSize(0, 0);
}

void TestHistoryCards::fit()
{
    QFETCH(QSize, source);
    QFETCH(int, size);
    QFETCH(QSize, expected);
    // QSize() is invalid, so the "null image" row passes a null QImage to fitThumbnail.
    QImage image = source.isValid() ? filled(source.width(), source.height()) : QImage();
    if (!image.isNull())
        image.setDevicePixelRatio(2.0);
    const QImage t = fitThumbnail(image, size);
    QCOMPARE(t.size(), expected);
    if (!t.isNull()) {
        // An image that fits keeps its ratio; a reduced one has ratio 1.
        QCOMPARE(t.devicePixelRatio(), source == expected ? 2.0 : 1.0);
    }
}

void TestHistoryCards::storedThumbnail()
{
    QTemporaryDir dir;
    // The entry's folder has to exist beforehand: historyThumbnail stores into it but does not
    // create it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("abc123")));
    const QImage t = historyThumbnail(dir.path(), QStringLiteral("abc123"), filled(1920, 1080));
    QCOMPARE(t.size(), QSize(160, 90));
    // Read straight from the file, which shows that the call above wrote the reduced image and did
    // not just return it.
    QCOMPARE(QImage(thumbnailPath(dir.path(), QStringLiteral("abc123"))).size(), QSize(160, 90));
    // Once stored it is read, not made again from another image.
    QCOMPARE(historyThumbnail(dir.path(), QStringLiteral("abc123"), filled(50, 50)).size(), QSize(160, 90));
    QCOMPARE(readThumbResult(dir.path(), QStringLiteral("abc123"), QString()).thumbnail.size(), QSize(160, 90));
}

void TestHistoryCards::brokenThumbnailIsReplaced()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("abc123")));
    const QString path = thumbnailPath(dir.path(), QStringLiteral("abc123"));
    QFile garbage(path);
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a png");
    // Closing flushes the bytes to disk, so the calls below meet a file that exists but does not
    // decode.
    garbage.close();
    QVERIFY(readThumbResult(dir.path(), QStringLiteral("abc123"), QString()).thumbnail.isNull());
    // An unreadable file counts as no thumbnail: a new one is made from the given image and takes
    // the broken file's place. At 100 x 50 the image fits already and is stored in its own size.
    QCOMPARE(historyThumbnail(dir.path(), QStringLiteral("abc123"), filled(100, 50)).size(), QSize(100, 50));
    QCOMPARE(QImage(path).size(), QSize(100, 50));
}

void TestHistoryCards::nothingWrittenWithoutAnImage()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("abc123")));
    // The folder exists but holds no image.png, so there is neither a stored thumbnail nor a
    // source to make one from. Both fields of the result report that, and no file may be left
    // behind.
    const ThumbResult r = readThumbResult(dir.path(), QStringLiteral("abc123"), dir.filePath("abc123/image.png"));
    QVERIFY(r.thumbnail.isNull());
    QVERIFY(!r.sourceSize.isValid());
    QVERIFY(!QFile::exists(thumbnailPath(dir.path(), QStringLiteral("abc123"))));
    // An entry whose folder is gone gets no new folder.
    QVERIFY(!historyThumbnail(dir.path(), QStringLiteral("gone00"), filled(10, 10)).isNull());
    QVERIFY(!QDir(dir.filePath(QStringLiteral("gone00"))).exists());
}

void TestHistoryCards::sizeFromTheHeaderAlone()
{
    // A PNG cut off after its header: the size is known, the pixels are not.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.png"));
    QVERIFY(filled(1920, 1080).save(path, "PNG"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // A PNG's signature and header chunk take the first 33 bytes, so 100 bytes keep the dimensions
    // but lose most of the pixel data.
    QVERIFY(file.resize(100));
    file.close();
    // Makes sure that the file really cannot be decoded; otherwise the next check would prove
    // nothing about the header.
    QVERIFY(QImage(path).isNull());
    QCOMPARE(readThumbResult(dir.path(), QStringLiteral("abc123"), path).sourceSize, QSize(1920, 1080));
}

void TestHistoryCards::cardColours()
{
    QStandardItemModel model;
    // The item gets a date text and a size text but no icon, so the picture area shows nothing but
    // the card's own fill.
    auto* item = new QStandardItem(QStringLiteral("12-14 10:00"));
    item->setData(QStringLiteral("1920 x 1080"), SizeRole);
    model.appendRow(item);

    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 188, 224);
    // Each role gets a colour of its own, so a pixel tells which role the delegate painted with.
    option.palette.setColor(QPalette::Base, Qt::white);
    option.palette.setColor(QPalette::Highlight, QColor(0, 0, 200));
    option.palette.setColor(QPalette::AlternateBase, QColor(0, 200, 0));
    option.palette.setColor(QPalette::Mid, QColor(100, 100, 100));
    option.fontMetrics = QFontMetrics(QApplication::font());
    CardDelegate delegate;
    QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(188, 224));

    // Paints one card in the given state on black, a colour none of the checks expect, so a pixel
    // the delegate leaves out cannot pass.
    const auto render = [&](QStyle::State state) {
        QImage out(188, 224, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::black);
        QPainter p(&out);
        option.state = state;
        delegate.paint(&p, option, model.index(0, 0));
        return out;
    };
    const QPoint inside(40, 40); // in the empty picture area
    QCOMPARE(render(QStyle::State_None).pixelColor(inside), QColor(Qt::white));
    QCOMPARE(render(QStyle::State_MouseOver).pixelColor(inside), QColor(0, 200, 0));
    const QImage selected = render(QStyle::State_Selected | QStyle::State_MouseOver);
    // Selection wins over hover. Lightening blue 200 by 160 % would give 320; Qt caps it at 255
    // and takes the excess from the saturation, so the fill is a pale blue, about (65, 65, 255).
    QCOMPARE(selected.pixelColor(inside), QColor(0, 0, 200).lighter(160));
    QCOMPARE(selected.pixelColor(92, 2), QColor(0, 0, 200)); // the outline's top edge
    // The point lies on the outline, two pixels in from the card's top: Mid when not selected, the
    // full Highlight colour when selected.
    QCOMPARE(render(QStyle::State_None).pixelColor(92, 2), QColor(100, 100, 100));
}

QTEST_MAIN(TestHistoryCards)
#include "test_history_cards.moc"
