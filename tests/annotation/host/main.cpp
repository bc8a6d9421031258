// The annotation test host as a program: draw, type, undo and redo by hand.
// Save writes ~/annotation-host.png, Copy puts the image on the clipboard.
//   annotation_demo [light]

#include "AnnotationTestHost.h"

#include "ui/Theme.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool light = argc > 1 && QString::fromLocal8Bit(argv[1]) == QLatin1String("light");
    kv::theme::setCurrent(light ? kv::theme::Mode::Light : kv::theme::Mode::Dark);
    app.setStyleSheet(kv::theme::currentQss());
    kv::test::AnnotationTestHost host;
    host.show();
    return app.exec();
}
