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
        bool bold = false;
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
        f.setBold(t.bold);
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

// A window of a screen: its ground and its lines of text, and a framed
// button holding the last line when button is set.
struct Window {
    QRect rect;
    QColor ground, ink;
    QString family;
    int pixelSize;
    QStringList lines;
    bool button = false;
};

// The font of a window, failing the test when fontconfig drew another.
QFont windowFont(const Window& w)
{
    QFont f(w.family);
    f.setPixelSize(w.pixelSize);
    if (QFontInfo(f).family() != w.family)
        qFatal("font %s is not installed (scripts/install-deps.sh)", qPrintable(w.family));
    return f;
}

// The rectangles the lines of a window are drawn in.
std::vector<QRect> lineRects(const Window& w)
{
    std::vector<QRect> rects;
    const int step = w.pixelSize * 2;
    for (int i = 0; i < w.lines.size(); ++i)
        rects.emplace_back(w.rect.left() + 16, w.rect.top() + 14 + i * step, w.rect.width() - 32, step);
    return rects;
}

// Windows on a desktop of the given grey, each drawn over the ones before.
QImage screen(QSize size, QColor desktop, const std::vector<Window>& windows)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(desktop);
    QPainter p(&img);
    for (const Window& w : windows) {
        p.fillRect(w.rect, w.ground);
        p.setFont(windowFont(w));
        p.setPen(w.ink);
        const std::vector<QRect> rects = lineRects(w);
        for (size_t i = 0; i < rects.size(); ++i) {
            const bool isButton = w.button && i + 1 == rects.size();
            const QRect r = isButton ? QRect(rects[i].right() - 90, rects[i].top() + 2, 90, rects[i].height() - 4)
                                     : rects[i];
            if (isButton) {
                p.setPen(w.ink.lighter(300));
                p.drawRect(r);
                p.setPen(w.ink);
            }
            p.drawText(r, (isButton ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter), w.lines[int(i)]);
        }
    }
    return img;
}

const Window kTerminal{QRect(0, 0, 470, 250),
                       QColor(30, 30, 30),
                       QColor(212, 212, 212),
                       "DejaVu Sans Mono",
                       13,
                       {"$ make -j8 korvane", "[ 98%] Linking CXX executable korvane", "[100%] Built target korvane",
                        "$ ./korvane --version"}};
const Window kDialog{QRect(480, 30, 300, 190),
                     QColor(242, 242, 242),
                     QColor(32, 32, 32),
                     "Cantarell",
                     14,
                     {"Payment received", QString::fromUtf8("£149.00 from Anna Berg"), "Reference: INV-2026-0412",
                      "Close"},
                     true};

} // namespace

Q_DECLARE_METATYPE(Window)

class TessPageTest : public QObject {
    Q_OBJECT
private slots:
    void blanked_data();
    void blanked();
    void dialogBesideIcon_data();
    void dialogBesideIcon();
    void windowsKeepTheirText_data();
    void windowsKeepTheirText();
    void windowsReadWhole_data();
    void windowsReadWhole();
    void enlargement_data();
    void enlargement();
};

void TessPageTest::enlargement_data()
{
    QTest::addColumn<int>("textHeight");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("expected");
    QTest::newRow("small text, full-HD page") << 8 << QSize(1920, 1080) << 2.0;
    QTest::newRow("small text, room for 1.6 times") << 8 << QSize(2560, 1440) << 1.6;
    QTest::newRow("small text, under 1.5 times of room") << 8 << QSize(3840, 2160) << 1.0;
    QTest::newRow("text as tall as the threshold") << tess::kSmallTextHeight << QSize(800, 600) << 1.0;
    QTest::newRow("no text measured") << 0 << QSize(800, 600) << 1.0;
    QTest::newRow("empty page") << 8 << QSize() << 1.0;
}

void TessPageTest::enlargement()
{
    QFETCH(int, textHeight);
    QFETCH(QSize, size);
    QFETCH(double, expected);
    QCOMPARE(tess::enlargementFor(textHeight, size, 4096), expected);
}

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
    // A bold capital (an avatar's initial) is nearly twice as high as the
    // text beside it, not two and a half times: a letter, not an icon.
    QTest::newRow("capital beside small lines")
        << Scene{{320, 64}, {{"B", {12, 38}, 20, true}, first, second}, {}, {}} << false;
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

void TessPageTest::windowsKeepTheirText_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("desktop");
    QTest::addColumn<std::vector<Window>>("windows");
    QTest::newRow("light dialog beside a dark terminal")
        << QSize(790, 250) << QColor(30, 30, 30) << std::vector<Window>{kTerminal, kDialog};
    Window smallTerminal = kTerminal;
    smallTerminal.rect = QRect(40, 40, 420, 140);
    QTest::newRow("dark terminal on a light desktop")
        << QSize(700, 260) << QColor(236, 236, 236) << std::vector<Window>{smallTerminal};
    Window document{QRect(20, 20, 620, 560), Qt::white, QColor(20, 20, 20), "Liberation Serif", 15, {}};
    for (int i = 1; i <= 14; ++i)
        document.lines << QStringLiteral("Invoice %1 was paid in March by the usual transfer").arg(1040 + i);
    Window mail{QRect(700, 20, 600, 300), QColor(250, 250, 250), QColor(40, 40, 40), "Noto Sans", 13,
                {"From: Anna Berg", "Subject: Your order has shipped", "Tracking number 1Z 999 AA1 01 2345 6784",
                 "Expected delivery: Friday"}};
    Window terminal = kTerminal;
    terminal.rect = QRect(700, 360, 600, 240);
    Window dialog = kDialog;
    dialog.rect = QRect(1000, 640, 300, 190);
    QTest::newRow("a screen of windows on a dark desktop")
        << QSize(1600, 900) << QColor(45, 52, 64) << std::vector<Window>{document, mail, terminal, dialog};
}

// A light window on a dark ground is one blob of "ink" with its text as
// holes; blanked as a picture, the whole window and its text went.
void TessPageTest::windowsKeepTheirText()
{
    QFETCH(QSize, size);
    QFETCH(QColor, desktop);
    QFETCH(std::vector<Window>, windows);
    QImage page = screen(size, desktop, windows).convertToFormat(QImage::Format_Grayscale8);
    const QImage before = page;
    tess::blankPictures(page);
    for (const Window& w : windows)
        for (const QRect& r : lineRects(w))
            QVERIFY2(largestDifference(page, before, r & w.rect) == 0,
                     qPrintable(QStringLiteral("a line of the window at %1,%2 changed").arg(w.rect.x()).arg(w.rect.y())));
}

void TessPageTest::windowsReadWhole_data()
{
    windowsKeepTheirText_data();
}

// Each window's lines come back, read with the system engine.
void TessPageTest::windowsReadWhole()
{
    QFETCH(QSize, size);
    QFETCH(QColor, desktop);
    QFETCH(std::vector<Window>, windows);
    TessOcrEngine engine;
    const Result<OcrResult> r = test::waitFor(engine.recognize(screen(size, desktop, windows), "en-US"));
    QVERIFY2(r.ok, qPrintable(r.error));
    // A letter's case is the recogniser's own matter.
    for (const Window& w : windows)
        for (const QString& line : w.lines)
            QVERIFY2(r.value.text.contains(line, Qt::CaseInsensitive), qPrintable(line + " not in: " + r.value.text));
}

QTEST_MAIN(TessPageTest)

#include "test_tess_page.moc"
