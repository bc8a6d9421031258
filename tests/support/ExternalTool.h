#pragma once

// Runs the X command-line tools the tests drive the desktop with (xdotool,
// xprop, xwininfo, import, xmodmap, ...) to their end.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace kv::test {

// A loaded machine may take long to run a tool (import reads the whole
// screen): the limit only ends a tool that hangs.
inline constexpr int kToolHangLimitMs = 120000;

// What one run gave.
struct ToolRun {
    QString command;       // the program and its arguments, for messages
    bool started = false;
    bool finished = false; // started, and ended by itself within the limit
    int exitCode = -1;     // -1 unless it finished normally (a signal ended it)
    QString out;           // standard output, trimmed
    QString err;           // standard error, trimmed

    bool ok() const { return finished && exitCode == 0; }
    // "xdotool key F1: exit 1: <its stderr>", for a failure message.
    QString describe() const;
};

// Runs program (found on PATH) with args to its end. This thread's event
// loop keeps running meanwhile: the tool's input may reach our own windows,
// or wait on a grab we hold and answer there. A tool that cannot start or
// does not end within the limit fails the test with describe().
ToolRun runTool(const QString& program, const QStringList& args, int limitMs = kToolHangLimitMs);

// The tool's trimmed standard output, whatever its exit code (xdotool
// search exits 1 when it finds nothing).
QString toolOutput(const QString& program, const QStringList& args);

// Whether the program is installed, for a QSKIP.
bool hasTool(const QString& program);

// xdotool with args; true when it exits 0. A failure is also logged with
// the tool's stderr, so QVERIFY(xdotool(...)) says why.
bool xdotool(const QStringList& args);
// Starts xdotool and returns at once, for steps a nested event loop (a
// drag) must see as they come. owner holds the process until it ends.
void xdotoolAsync(QObject* owner, const QStringList& args);

// Applies xmodmap expressions ("keycode 71 = F5"); true when it exits 0.
bool xmodmap(const QStringList& expressions);

// Common xdotool steps, in X screen (physical) coordinates.
bool xdoClick(QPoint at, int button = 1);
// A button-1 drag through the midpoint, in one run.
bool xdoDrag(QPoint from, QPoint to);
// A button-1 drag over the snip overlay, over once the overlay has taken it
// in: while the Win + drag hook is on, a left press waits for the program's
// answer and keys do not, so a key sent at once could overtake the drag on
// a loaded machine. Waits until the selection's handles show at the middle
// of its edges; pixels reads the screen in X (physical) coordinates.
using ScreenPixels = std::function<QImage(const QRect&)>;
QImage primaryScreenPixels(const QRect& physical);
bool overlayDrag(QPoint from, QPoint to, const ScreenPixels& pixels = primaryScreenPixels);
// The ids of the visible windows whose title matches the regular expression.
QStringList xdoSearchVisible(const QString& titlePattern);
// The window's frame geometry as xdotool reports it (an empty rect on failure).
QRect xdoWindowGeometry(const QString& windowId);
// Waits until a viewable window of the class (WM_CLASS) covers the area:
// the snip overlay is logged ready when it is asked to show, before the
// server maps it, and input sent sooner goes to the windows below it.
// Waits until a visible window whose title matches has the keyboard focus,
// so keys typed next reach it: a dialog is mapped before it is focused.
bool waitForFocusedWindow(const QString& titlePattern, int limitMs = kToolHangLimitMs);
bool waitForWindowCovering(const QString& windowClass, const QRect& area, int limitMs = kToolHangLimitMs);

// The X clipboard as another program reads it (xclip).
QString clipboardText();
QImage clipboardImage();

} // namespace kv::test
