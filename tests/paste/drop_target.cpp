// A window of another program that takes drops, for the drag-out test.
//
//   paste_drop_target X Y W H
//
// Prints to stdout: "ready" once shown, "over" when a drag moves over it,
// and "drop <local file>" for each file of a drop.
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Target : public QWidget {
public:
    Target() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override { e->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        e->acceptProposedAction();
        say(QStringLiteral("over"));
    }
    void dropEvent(QDropEvent* e) override
    {
        for (const QUrl& url : e->mimeData()->urls())
            say(QStringLiteral("drop ") + url.toLocalFile());
        e->acceptProposedAction();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 5)
        return 64;
    Target target;
    target.setWindowFlag(Qt::FramelessWindowHint);
    target.setGeometry(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    target.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (target.windowHandle() && target.windowHandle()->isExposed()) {
            poll.stop();
            say(QStringLiteral("ready"));
        }
    });
    poll.start(10);
    return app.exec();
}
