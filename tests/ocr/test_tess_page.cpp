// What the system engine blanks of a page before Tesseract reads it: an
// icon beside a message and the sides of frames, never letters; and a
// dialog whose icon stands beside two lines of text keeps both lines.

#include "ocr/TessOcrEngine.h"
#include "ocr/TessPage.h"

#include "OcrFixtures.h"

#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QtTest>

using namespace kv;

namespace {

constexpr int kGround = 239;

// What a page holds: text lines drawn at the given places, and shapes that
// are no text.
struct Scene {
    struct Text {
        QString text;
        QPoint at; // baseline start
        int pixelSize;
    };
    QSize size;
    std::vector<Text> texts;
    QRect disc;   // a filled icon, when not empty
    QRect frame;  // an outlined box, when not empty
};

QImage draw(const Scene& s, bool withShapes)
{
    QImage img(s.size, QImage::Format_RGB32);
    img.fill(QColor(kGround, kGround, kGround));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (withShapes && !s.disc.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawEllipse(s.disc);
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(s.disc.topLeft() + QPoint(9, 9), s.disc.bottomRight() - QPoint(9, 9));
    }
    if (withShapes && !s.frame.isEmpty()) {
        p.setPen(QColor(90, 90, 90));
        p.setBrush(Qt::NoBrush);
        p.drawRect(s.frame);
    }
    for (const Scene::Text& t : s.texts) {
        QFont f(t.text.front().unicode() >= 0x3000 ? "WenQuanYi Micro Hei" : "DejaVu Sans");
        f.setPixelSize(t.pixelSize);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(t.at, t.text);
    }
    p.end();
    return img.convertToFormat(QImage::Format_Grayscale8);
}

// The largest grey difference between the images inside the rectangle.
int largestDifference(const QImage& a, const QImage& b, const QRect& r)
{
    int most = 0;
    const QRect in = r & a.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            most = std::max(most, std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]));
    return most;
}

// A Fusion message box with its icon at the left and buttons without icons,
// as a GTK dialog shows one.
QImage messageBox(QMessageBox::Icon icon, int pixelSize, const QString& text, const QString& detail)
{
    static QStyle* fusion = QStyleFactory::create("Fusion");
    QMessageBox box(icon, "Korvane", text, QMessageBox::Save | QMessageBox::Cancel);
    box.setStyle(fusion);
    box.setPalette(fusion->standardPalette());
    box.setInformativeText(detail);
    for (QAbstractButton* b : box.buttons())
        b->setIcon(QIcon());
    QFont f("DejaVu Sans");
    f.setPixelSize(pixelSize);
    box.setFont(f);
    box.show();
    QCoreApplication::processEvents();
    return box.grab().toImage();
}

} // namespace

class TessPageTest : public QObject {
    Q_OBJECT
private slots:
    void blanked_data();
    void blanked();
    void dialogBesideIcon_data();
    void dialogBesideIcon();
};

void TessPageTest::blanked_data()
{
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<bool>("shapesGo");
    const Scene::Text first{"Delete 3 items from the history?", {60, 24}, 11};
    const Scene::Text second{"This cannot be undone.", {60, 46}, 11};
    QTest::newRow("icon beside two lines") << Scene{{300, 64}, {first, second}, QRect(10, 12, 32, 32), {}} << true;
    QTest::newRow("field frame around its text")
        << Scene{{300, 50}, {{"anna.berg@example.com", {20, 30}, 11}}, {}, QRect(12, 12, 240, 24)} << true;
    // A heading's letters stand as high as an icon beside the body text.
    QTest::newRow("heading over body text")
        << Scene{{400, 90}, {{"Line 1 HOLD", {10, 44}, 40}, {"and the body text below it", {10, 72}, 11}}, {}, {}}
        << false;
    // Strokes of CJK letters are blobs of every height.
    QTest::newRow("CJK button") << Scene{{200, 78}, {{QStringLiteral("取消"), {74, 48}, 24}}, {}, QRect(20, 14, 160, 48)}
                                << true;
    QTest::newRow("CJK with a box radical")
        << Scene{{300, 60}, {{QStringLiteral("国回图圆 因固"), {10, 40}, 28}}, {}, {}} << false;
}

Q_DECLARE_METATYPE(Scene)

void TessPageTest::blanked()
{
    QFETCH(Scene, scene);
    QFETCH(bool, shapesGo);
    QImage page = draw(scene, true);
    const QImage textOnly = draw(scene, false);
    const QImage before = page;
    tess::blankPictures(page);
    if (!shapesGo) {
        QCOMPARE(page, before);
        return;
    }
    // The shapes are gone (their faint edges may stay), the text is as it was.
    QVERIFY(largestDifference(page, textOnly, page.rect()) <= 48);
    for (const Scene::Text& t : scene.texts) {
        QRect letters(0, t.at.y() - t.pixelSize, scene.size.width(), t.pixelSize * 3 / 2);
        if (!scene.disc.isEmpty())
            letters.setLeft(scene.disc.right() + 3);
        if (!scene.frame.isEmpty())
            letters &= scene.frame.adjusted(2, 2, -2, -2);
        QCOMPARE(largestDifference(page, before, letters), 0);
    }
}

void TessPageTest::dialogBesideIcon_data()
{
    QTest::addColumn<int>("pixelSize");
    // At 11 px the second line and the buttons were lost, at 13 px the
    // buttons: the icon is as high as two lines of text.
    QTest::newRow("11 px") << 11;
    QTest::newRow("13 px") << 13;
}

void TessPageTest::dialogBesideIcon()
{
    QFETCH(int, pixelSize);
    TessOcrEngine engine;
    const QImage dialog =
        messageBox(QMessageBox::Critical, pixelSize, "Delete 3 items from the history?", "This cannot be undone.");
    const Result<OcrResult> r = test::waitFor(engine.recognize(dialog, "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    // Each line is there; a letter's case is the recogniser's own matter.
    for (const QString& line : {QStringLiteral("Delete 3 items from the history?"),
                                QStringLiteral("This cannot be undone"), QStringLiteral("Save"),
                                QStringLiteral("Cancel")})
        QVERIFY2(r.value.text.contains(line, Qt::CaseInsensitive), qPrintable(line + " not in: " + r.value.text));
}

QTEST_MAIN(TessPageTest)

#include "test_tess_page.moc"
