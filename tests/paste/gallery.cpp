// Pinned images for the README's picture: a plain one, a zoomed and turned
// one, an annotated one in annotation mode and a clipboard colour card,
// with their glow (run under a compositing manager).
#include "paste/ClipboardImage.h"
#include "paste/PasterWindow.h"

#include <QApplication>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

// Paints one gradient picture with a word on it, gives it to three windows whose states differ,
// and gives a fourth a rendered colour card. The windows are all made visible before one enters
// annotation mode and another pulses. The last raise waits on a timer, so it runs only once the
// event loop does, and the program stays up until that loop ends.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QImage shot(360, 220, QImage::Format_ARGB32);
    QPainter p(&shot);
    QLinearGradient g(0, 0, 360, 220);
    g.setColorAt(0, QColor(40, 70, 120));
    g.setColorAt(1, QColor(200, 120, 60));
    // A QImage made from a size starts with undefined pixels; this opaque fill covers the whole
    // picture.
    p.fillRect(shot.rect(), g);
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
    p.drawText(shot.rect(), Qt::AlignCenter, QStringLiteral("Korvane"));
    // Painting ends here, before the image is handed to the windows.
    p.end();

    kv::PasterState a;
    a.pos = QPoint(40, 40);
    auto* plain = new kv::PasterWindow(QStringLiteral("GALRY2"), shot, a);
    kv::PasterState b;
    b.pos = QPoint(470, 40);
    b.scale = 1.3;
    b.rotation = 90;
    auto* turned = new kv::PasterWindow(QStringLiteral("GALRY3"), shot, b);
    kv::PasterState c;
    c.pos = QPoint(40, 330);
    c.annotations = QJsonArray{QJsonObject{{"kind", "rect"}, {"pos", QJsonArray{0, 0}},
                                           {"rect", QJsonArray{30, 30, 120, 70}},
                                           {"style", QJsonObject{{"color", "#ffff0000"}, {"width", 4}}}}};
    auto* annotated = new kv::PasterWindow(QStringLiteral("GALRY4"), shot, c);
    kv::PasterState d;
    d.pos = QPoint(800, 60);
    auto* card = new kv::PasterWindow(
        QStringLiteral("GALRY5"),
        kv::renderColorCard(QColor(30, 144, 255), QFontDatabase::systemFont(QFontDatabase::FixedFont)), d);
    for (kv::PasterWindow* w : {plain, turned, annotated, card})
        w->setManagedVisible(true);
    annotated->enterAnnotationMode();
    plain->pulse();
    // Passing the window as context drops the call if it is destroyed within the 250 ms.
    QTimer::singleShot(250, plain, [plain] { plain->raisePaster(); }); // mid-flash
    return app.exec();
}
