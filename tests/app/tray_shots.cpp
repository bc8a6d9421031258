// Pictures of the tray menu and of the history browser for the documentation:
//   app_tray_shots <folder>
// writes tray-menu.png, tray-menu-zh_CN.png (the shipped Chinese catalogue),
// history-dark.png and history-light.png (a dozen snips and pinned images).
#include "app/Languages.h"
#include "app/TrayIcon.h"
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "ui/HistoryDialog.h"
#include "ui/Theme.h"

#include "SyntheticImages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>

using namespace kv;

namespace {

// Renders real widgets and saves what they draw. No event loop is ever started with exec(), so
// settle() turns it by hand wherever a popup, a dialog or its icons need time to appear. main()
// shoots the menu once per language, then the history dialog once per theme from a temporary
// folder.
void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents returns as soon as nothing is pending, so it is asked again until the time is
    // up.
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shootMenu(const QString& path)
{
    // A new icon for each shot, so its menu is built under the translators installed at that
    // moment.
    TrayIcon tray;
    tray.setShortcuts(QKeySequence(Qt::Key_F1), QKeySequence(Qt::Key_F3), QKeySequence());
    // popup() returns at once, unlike exec(), which would block here until the menu closed.
    tray.menu()->popup(QPoint(200, 200));
    settle(300);
    tray.menu()->grab().save(path);
    tray.menu()->hide();
}

// A card picture: a screenshot-like image with a coloured band and a number.
QImage picture(int i)
{
    static const QSize sizes[] = {{1920, 1080}, {640, 480}, {420, 900}, {1280, 720}, {800, 800}, {1600, 500}};
    const QSize size = sizes[i % 6];
    QImage image = test::screenshotLike(size.width(), size.height());
    QPainter p(&image);
    // The hue steps by 47 degrees and wraps: picture 7 gets 329, picture 8 gets 376 - 360 = 16.
    p.fillRect(QRect(0, 0, size.width(), size.height() / 5), QColor::fromHsv((i * 47) % 360, 160, 220));
    QFont font = p.font();
    font.setPixelSize(size.height() / 4);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString::number(i + 1));
    return image;
}

void shootHistory(const QString& folder, const QString& out)
{
    Config config(folder + QStringLiteral("/config.ini"));
    {
        // Written to disk first, as after a restart: the cards show their sizes.
        HistoryManager writer(folder + QStringLiteral("/history"), &config);
        writer.load();
        // Entries 2, 5, 8 and 11 get kind 1, the other eight kind 0.
        for (int i = 0; i < 12; ++i)
            writer.add(picture(i), i % 3 == 2 ? 1 : 0, QJsonObject(), QRect(QPoint(10 * i, 5 * i), picture(i).size()));
    }
    HistoryManager history(folder + QStringLiteral("/history"), &config);
    history.load();
    for (theme::Mode mode : {theme::Mode::Dark, theme::Mode::Light}) {
        // Theme and style sheet are set before the dialog is built, so each shot starts from a
        // fresh dialog in its own colours.
        theme::setCurrent(mode);
        qApp->setStyleSheet(theme::currentQss());
        HistoryDialog dialog(&history);
        dialog.resize(860, 620);
        dialog.show();
        auto* grid = dialog.findChild<QListWidget*>(QStringLiteral("historyGrid"));
        QElapsedTimer clock;
        clock.start();
        auto allIcons = [grid] {
            for (int i = 0; i < grid->count(); ++i)
                if (grid->item(i)->icon().isNull())
                    return false;
            // An empty grid counts as not ready; otherwise the wait would end before the first
            // card exists.
            return grid->count() > 0;
        };
        // Icons arrive while events are served. After 20 seconds the shot is taken with those that
        // are there.
        while (!allIcons() && clock.elapsed() < 20000)
            settle(50);
        grid->item(1)->setSelected(true);
        settle(200);
        dialog.grab().save(out + (mode == theme::Mode::Dark ? QStringLiteral("/history-dark.png")
                                                             : QStringLiteral("/history-light.png")));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    app.setStyleSheet(theme::currentQss());

    shootMenu(out.filePath(QStringLiteral("tray-menu.png")));
    installTranslators(&app, QStringLiteral("zh_CN"));
    shootMenu(out.filePath(QStringLiteral("tray-menu-zh_CN.png")));
    // Back to English, so the history browser is not pictured in Chinese.
    installTranslators(&app, QStringLiteral("en"));

    QTemporaryDir data;
    shootHistory(data.path(), out.absolutePath());
    return 0;
}
