// Images made by newLargeImage: laid out as QImage lays out its own, their
// own memory for as long as any copy lives, and picture-sized ones on a
// huge-page boundary, where the kernel can back them with huge pages.

#include "annotation/LargeImage.h"

#include <QtTest>

#include <cstdint>

class TestLargeImage : public QObject {
    Q_OBJECT
private slots:
    void layoutAndLifetime_data();
    void layoutAndLifetime();
};

void TestLargeImage::layoutAndLifetime_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("hugeAligned");

    QTest::newRow("4K picture") << QSize(3840, 2160) << int(QImage::Format_ARGB32_Premultiplied) << true;
    // 2001 * 3 bytes: lines padded to 6004.
    QTest::newRow("odd width of 3 bytes") << QSize(2001, 1501) << int(QImage::Format_RGB888) << true;
    QTest::newRow("small: the allocator's") << QSize(300, 200) << int(QImage::Format_RGB32) << false;
    QTest::newRow("empty") << QSize(0, 10) << int(QImage::Format_RGB32) << false;
}

void TestLargeImage::layoutAndLifetime()
{
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(bool, hugeAligned);
    const auto f = QImage::Format(format);
    const QImage plain(size, f);
    QImage image = kv::newLargeImage(size, f);
    QCOMPARE(image.isNull(), plain.isNull());
    if (image.isNull())
        return;
    QCOMPARE(image.size(), size);
    QCOMPARE(image.format(), f);
    QCOMPARE(image.bytesPerLine(), plain.bytesPerLine());
    const auto address = reinterpret_cast<std::uintptr_t>(image.constBits());
    QCOMPARE(address % (std::uintptr_t(2) << 20) == 0, hugeAligned);

    // Every line is writable to its end.
    image.fill(Qt::white);
    const QPoint last(size.width() - 1, size.height() - 1);
    image.setPixelColor(last, Qt::red);
    QImage copy = image; // shares the pixels
    image = QImage();
    QCOMPARE(copy.pixelColor(last), QColor(Qt::red));
    QCOMPARE(copy.pixelColor(0, 0), QColor(Qt::white));
    // A change to one copy leaves the other alone.
    QImage other = copy;
    other.setPixelColor(0, 0, Qt::blue);
    QCOMPARE(copy.pixelColor(0, 0), QColor(Qt::white));
    QCOMPARE(other.pixelColor(0, 0), QColor(Qt::blue));
}

QTEST_MAIN(TestLargeImage)
#include "test_large_image.moc"
