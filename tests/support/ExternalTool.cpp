/*
 * Runs command-line tools as child processes and turns their exit codes and output into answers a
 * test can check. runTool is the common path: it keeps this thread's event loop turning until the
 * tool ends, succeeds() reduces a run to yes or no, and the text readers take its trimmed output.
 * The wait helpers poll until their condition holds or the limit passes, then log what was
 * missing. xdotoolAsync and clipboardImage drive a QProcess of their own, as the first must not
 * wait and the second needs raw bytes.
 */
#include "ExternalTool.h"

#include <algorithm>

#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace kv::test {
namespace {

QString number(int v)
{
    return QString::number(v);
}

// Runs a tool whose failure a caller answers itself: a non-zero exit is
// only logged, with what the tool said.
bool succeeds(const QString& program, const QStringList& args)
{
    // A run that did not finish has already failed the test inside runTool, so only a finished one
    // with a bad exit is logged here.
    const ToolRun run = runTool(program, args);
    if (run.finished && !run.ok())
        qWarning("%s", qPrintable(run.describe()));
    return run.ok();
}

} // namespace

QString ToolRun::describe() const
{
    QString text = command + QStringLiteral(": ");
    // The order matters: a tool that never started also has finished unset, and one ended by a
    // signal has finished set with exitCode still at -1.
    if (!started)
        text += QStringLiteral("could not start");
    else if (!finished)
        text += QStringLiteral("did not finish");
    else if (exitCode < 0)
        text += QStringLiteral("ended by a signal");
    else
        text += QStringLiteral("exit %1").arg(exitCode);
    if (!err.isEmpty())
        text += QStringLiteral(": ") + err;
    return text;
}

ToolRun runTool(const QString& program, const QStringList& args, int limitMs)
{
    ToolRun run;
    run.command = (QStringList{program} + args).join(QLatin1Char(' '));
    QProcess p;
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    // A failed start brings no finished signal, so it has to end the loop itself. A crash does
    // bring one, so quitting here for it is not needed.
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    // The loop is the timer's context, so a timer still pending when this function returns is
    // dropped with it.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    p.start(program, args);
    // If the start failed at once, quit() came before exec() and had no effect, and the loop would
    // then run to the limit.
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    run.started = p.error() != QProcess::FailedToStart;
    run.finished = run.started && p.state() == QProcess::NotRunning;
    if (!run.finished) {
        p.kill();
        p.waitForFinished();
    }
    run.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    run.out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (!run.finished) {
        // A program that could not start wrote nothing to stderr, so QProcess's own reason takes
        // its place in the message.
        if (run.err.isEmpty())
            run.err = p.errorString();
        // qFail records the failure but does not leave the calling test function, which goes on
        // with a run whose ok() is false.
        QTest::qFail(qPrintable(QStringLiteral("%1 (limit %2 s)").arg(run.describe()).arg(limitMs / 1000.0)), __FILE__, __LINE__);
        return run;
    }
    if (p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    return run;
}

QString toolOutput(const QString& program, const QStringList& args)
{
    return runTool(program, args).out;
}

bool hasTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

bool xdotool(const QStringList& args)
{
    return succeeds(QStringLiteral("xdotool"), args);
}

void xdotoolAsync(QObject* owner, const QStringList& args)
{
    // Deleting the owner early deletes the process object too, which kills an xdotool that is
    // still running.
    auto* p = new QProcess(owner);
    QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
    p->start(QStringLiteral("xdotool"), args);
}

bool xmodmap(const QStringList& expressions)
{
    QStringList args;
    for (const QString& e : expressions)
        args << QStringLiteral("-e") << e;
    return succeeds(QStringLiteral("xmodmap"), args);
}

bool xdoClick(QPoint at, int button)
{
    return xdotool({QStringLiteral("mousemove"), number(at.x()), number(at.y()), QStringLiteral("click"), number(button)});
}

bool xdoDrag(QPoint from, QPoint to)
{
    // The halves are whole pixels: a drag from 10,20 to 110,61 goes through 60,40.
    const QPoint mid((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    return xdotool({QStringLiteral("mousemove"), number(from.x()), number(from.y()), QStringLiteral("mousedown"),
                    QStringLiteral("1"), QStringLiteral("mousemove"), number(mid.x()), number(mid.y()),
                    QStringLiteral("mousemove"), number(to.x()), number(to.y()), QStringLiteral("mouseup"),
                    QStringLiteral("1")});
}

QImage primaryScreenPixels(const QRect& physical)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, physical.x(), physical.y(), physical.width(), physical.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool overlayDrag(QPoint from, QPoint to, const ScreenPixels& pixels)
{
    const QPoint mid((from.x() + to.x()) / 2, (from.y() + to.y()) / 2);
    // The finished selection has a handle of one colour at the middle of
    // each edge; a hovered window's frame or a selection on its way through
    // the drag does not put one colour on all four.
    const QList<QPoint> handles{{from.x(), mid.y()}, {to.x(), mid.y()}, {mid.x(), from.y()}, {mid.x(), to.y()}};
    // For a drag from 100,100 to 300,200 the points are 100,150, 300,150, 200,100 and 200,200.
    // Each is read as a 1x1 area, so pixels must return an image with at least one pixel.
    const auto colours = [&] {
        QList<QRgb> list;
        for (const QPoint& p : handles)
            list.append(pixels(QRect(p, QSize(1, 1))).pixel(0, 0));
        return list;
    };
    const QList<QRgb> before = colours();
    if (!xdotool({QStringLiteral("mousemove"), number(from.x()), number(from.y()), QStringLiteral("mousedown"),
                  QStringLiteral("1"), QStringLiteral("mousemove"), number(mid.x()), number(mid.y()),
                  QStringLiteral("mousemove"), number(to.x()), number(to.y()), QStringLiteral("mouseup"),
                  QStringLiteral("1")}))
        return false;
    const bool seen = QTest::qWaitFor(
        [&] {
            const QList<QRgb> now = colours();
            // Four equal colours are not enough: over a plain background they match before the
            // drag too, so they must also differ from what was read then.
            return now.count(now.first()) == now.size() && now != before;
        },
        kToolHangLimitMs);
    if (!seen)
        qWarning("the overlay shows no handles at the middle of the edges of %d,%d-%d,%d after the drag", from.x(),
                 from.y(), to.x(), to.y());
    return seen;
}

QStringList xdoSearchVisible(const QString& titlePattern)
{
    // No match gives empty output, and skipping empty parts turns that into an empty list instead
    // of one empty id.
    return toolOutput(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), titlePattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QRect xdoWindowGeometry(const QString& windowId)
{
    // "WINDOW=..\nX=..\nY=..\nWIDTH=..\nHEIGHT=..\nSCREEN=.."
    const ToolRun run = runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windowId});
    if (!run.ok())
        return {};
    QHash<QString, int> values;
    for (const QString& line : run.out.split(QLatin1Char('\n')))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    // Values are looked up by name, so the order of the lines does not matter, and a missing or
    // unreadable one counts as 0.
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

bool waitForFocusedWindow(const QString& titlePattern, int limitMs)
{
    const bool focused = QTest::qWaitFor(
        [&] {
            const QString focus = toolOutput(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
            // The ids are compared as text, and an empty focus (the tool failed) skips the search.
            // limitMs bounds the polling, not a tool run already under way, so the wait can last
            // longer.
            return !focus.isEmpty() && xdoSearchVisible(titlePattern).contains(focus);
        },
        limitMs);
    if (!focused)
        qWarning("no visible window titled %s took the keyboard focus", qPrintable(titlePattern));
    return focused;
}

bool waitForWindowCovering(const QString& windowClass, const QRect& area, int limitMs)
{
    const QStringList search{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                             windowClass};
    const bool covered = QTest::qWaitFor(
        [&] {
            const QStringList ids = toolOutput(QStringLiteral("xdotool"), search).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            // One window must contain the whole area, edges included; two that cover it together
            // do not count. A window that closes after the search yields an empty rect, which
            // contains nothing.
            return std::any_of(ids.begin(), ids.end(), [&](const QString& id) { return xdoWindowGeometry(id).contains(area); });
        },
        limitMs);
    if (!covered)
        qWarning("no visible window of class %s covers %d,%d %dx%d", qPrintable(windowClass), area.x(), area.y(),
                 area.width(), area.height());
    return covered;
}

QString clipboardText()
{
    // runTool trims the text, so spaces and line breaks at either end of the clipboard are not
    // seen by the caller.
    return toolOutput(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
}

QImage clipboardImage()
{
    const QStringList args{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                           QStringLiteral("image/png"), QStringLiteral("-o")};
    // waitForFinished does not run this thread's event loop as runTool does, so the image has to
    // be owned by another program. A timeout, a failed start or bytes that are not a PNG give a
    // null image.
    QProcess p;
    p.start(QStringLiteral("xclip"), args);
    // The PNG's bytes: not trimmed, so not through runTool's text.
    return p.waitForFinished(kToolHangLimitMs) ? QImage::fromData(p.readAllStandardOutput(), "PNG") : QImage();
}

} // namespace kv::test
