/*
 * Turns hotkeys, tray entries, mouse drags and command lines into calls on the snip target, the
 * paste target, the image saver and the history browser. A snip goes out as a SnipRequest through
 * start() and comes back through onSnipFinished or onSnipCancelled, where its destination decides
 * between clipboard, file, pin and text recognition. A command line also brings a CommandReply;
 * for a snip it is parked in snipReply_ before start() and taken out by whichever step ends the
 * command, so the paths that finish a snip share that one slot. Pasted files are read on a worker
 * thread and pinned back on the router's own thread.
 */
#include "app/CommandRouter.h"

#include "app/CommandLine.h"
#include "app/ImageSaver.h"
#include "app/RouteTargets.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/Log.h"
#include "input/Hotkeys.h"
#include "input/IMouseHook.h"
#include "input/MouseTrigger.h"
#include "paste/ImageFile.h"
#include "snip/SnipTypes.h"
#include "ui/DialogStacking.h"
#include "ui/HistoryDialog.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QMetaMethod>
#include <QTimer>

#include <utility>

namespace kv {
namespace {

constexpr QPoint kFilePinPos(100, 100); // where pasted files and history pins open
constexpr int kCurrentGroup = -1;
constexpr int kLoggedCommandChars = 300;
// Limits only the reply sent to a terminal; the balloon text in pinReadFiles carries the whole
// list.
constexpr qsizetype kToldFiles = 10;

// Looks the text up in the context "kv::Application". The callers wrap their literals in
// QT_TRANSLATE_NOOP with that same context, because the extraction tool cannot see a literal
// through this function; a different context there would leave the text untranslated.
QString appTr(const char* text)
{
    return QCoreApplication::translate("kv::Application", text);
}

// A forwarded command line can be a megabyte long; its head says enough,
// and the rest would push every earlier line out of the log.
QString loggedCommandLine(const QStringList& args)
{
    const QString line = args.join(QLatin1Char(' '));
    // A line of exactly 300 characters is logged whole; one of 1000 becomes its first 300
    // characters followed by "... (1000 characters)".
    if (line.size() <= kLoggedCommandChars)
        return line;
    return line.left(kLoggedCommandChars) + QStringLiteral("... (%1 characters)").arg(line.size());
}

// The destination travels as an int in the request; onSnipFinished casts the result's dest back to
// the enum.
SnipRequest request(SnipDestination dest)
{
    SnipRequest r;
    r.dest = int(dest);
    return r;
}

} // namespace

// config is used without a null check, so it must be valid and outlive the router. The other
// components start as null and are checked before use, so they may be set later.
CommandRouter::CommandRouter(Config* config, QObject* parent)
    : QObject(parent)
    , config_(config)
{
}

CommandRouter::~CommandRouter()
{
    // The browser reads the history store, which goes after the router.
    delete historyDialog_.data();
}

// Returns whether snipper_ may be dereferenced, and logs the refusal under the name in what, so
// callers need no message of their own.
bool CommandRouter::snipperAvailable(const char* what) const
{
    if (!snipper_)
        logInfo("app", QStringLiteral("%1: the snip controller is not available").arg(QLatin1String(what)));
    return snipper_ != nullptr;
}

bool CommandRouter::pastersAvailable(const char* what) const
{
    if (!pasters_)
        logInfo("app", QStringLiteral("%1: the pinned-image manager is not available").arg(QLatin1String(what)));
    return pasters_ != nullptr;
}

void CommandRouter::startSnip(const SnipRequest& r)
{
    if (snipperAvailable("Snip"))
        snipper_->start(r);
}

void CommandRouter::onHotkey(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::Snip:
        startSnip(request(SnipDestination::Clipboard));
        break;
    // Only this route looks at a running snip; pasteFromTray goes straight to the clipboard. The
    // isActive test comes first, so an open selection can be pinned even when no paste target is
    // set.
    case HotkeyAction::Paste:
        // During a snip the open selection is pinned, else the clipboard.
        if (snipper_ && snipper_->isActive())
            snipper_->pasteSelection();
        else if (pastersAvailable("Paste"))
            pasters_->pasteFromClipboard();
        break;
    case HotkeyAction::TogglePasters:
        toggleAllVisible();
        break;
    case HotkeyAction::SwitchGroup:
        nextGroup();
        break;
    case HotkeyAction::SnipAndCopy: {
        SnipRequest r = request(SnipDestination::Clipboard);
        r.finishOnRelease = true;
        startSnip(r);
        break;
    }
    case HotkeyAction::SnipToFile:
        startSnip(request(SnipDestination::File));
        break;
    case HotkeyAction::SnipFullscreen: {
        SnipRequest r = request(SnipDestination::Clipboard);
        r.fullscreen = true;
        startSnip(r);
        break;
    }
    case HotkeyAction::Ocr:
        startSnip(request(SnipDestination::Ocr));
        break;
    default:
        break;
    }
}

void CommandRouter::onHotkeyRegistrationFailed(HotkeyAction action, const QKeySequence& seq, const QString& reason)
{
    const QString name = hotkeyDisplayName(action);
    const QString keys = seq.toString(QKeySequence::PortableText);
    // The three values go into one arg() call, which replaces the markers in a single pass;
    // chained calls would also replace a "%1" that happened to occur in the reason.
    logWarning("app", QStringLiteral("Hotkey %1 (%2) not registered: %3").arg(name, keys, reason));
    const QString title = appTr(QT_TRANSLATE_NOOP("kv::Application", "Hotkey unavailable"));
    Q_EMIT notify(title, appTr(QT_TRANSLATE_NOOP("kv::Application", "%1 (%2): %3")).arg(name, keys, reason));
}

// Starts the snip with the position where the drag began; the router keeps no drag state itself,
// and onQuickDragReleased later tells the snip target to finish.
void CommandRouter::onQuickDrag(const QPoint& physPos)
{
    SnipRequest r = request(SnipDestination::Pin);
    r.dragStart = physPos;
    startSnip(r);
}

void CommandRouter::onQuickDragReleased()
{
    if (snipperAvailable("Quick pin"))
        snipper_->finishQuickDrag();
}

void CommandRouter::snipFromTray()
{
    startSnip(request(SnipDestination::Clipboard));
}

void CommandRouter::pasteFromTray()
{
    // The tray never pins a running snip's selection.
    if (pastersAvailable("Paste"))
        pasters_->pasteFromClipboard();
}

void CommandRouter::toggleAllVisible()
{
    if (pastersAvailable("Hide/show all pasters"))
        pasters_->toggleAllVisible();
}

void CommandRouter::nextGroup()
{
    if (pastersAvailable("Switch paster group"))
        pasters_->nextGroup();
}

void CommandRouter::showHistory()
{
    if (!history_) {
        logInfo("app", QStringLiteral("History: the history store is not available"));
        return;
    }
    if (!historyDialog_) {
        auto* dialog = new HistoryDialog(history_);
        // Closing the dialog deletes it, which clears the QPointer historyDialog_, so the next
        // request builds a new browser instead of showing a dead one.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        ui::keepAbovePins(dialog);
        connect(dialog, &HistoryDialog::pinRequested, this, [this](const QImage& image) { pinImage(image, kFilePinPos); });
        connect(dialog, &HistoryDialog::copyRequested, this, &CommandRouter::copyImage);
        // The lambda reads historyDialog_ when the signal arrives, not now, so it is no problem
        // that the member is assigned only after the connections.
        connect(dialog, &HistoryDialog::saveRequested, this,
                [this](const QImage& image) { saveImage(image, historyDialog_.data()); });
        historyDialog_ = dialog;
    }
    historyDialog_->show();
    historyDialog_->raise();
    historyDialog_->activateWindow();
}

void CommandRouter::onSnipCancelled()
{
    // Taking the reply out leaves snipReply_ empty, so the next snip cannot answer this command a
    // second time.
    const CommandReply reply = std::exchange(snipReply_, {});
    // startingSnip_ is true only while snipFromCommandLine is inside start(). A cancel arriving
    // then is reported as a failed capture, a later one as a cancelled snip.
    reply.fail(startingSnip_ ? QStringLiteral("the screen could not be captured") : QStringLiteral("the snip was cancelled"));
}

void CommandRouter::onSnipFinished(const SnipResult& result)
{
    const CommandReply reply = std::exchange(snipReply_, {});
    const QRect& sel = result.selectionPhys;
    logInfo("app", QStringLiteral("Screenshot (%1, %2, %3 x %4) destination: %5")
                       .arg(sel.x())
                       .arg(sel.y())
                       .arg(sel.width())
                       .arg(sel.height())
                       .arg(result.dest));
    switch (SnipDestination(result.dest)) {
    case SnipDestination::Clipboard:
        copyImage(result.image);
        if (config_->get<bool>(keys::snipCopyThenPin))
            pinImage(result.image, sel.topLeft());
        break;
    // Returns instead of breaking, because the outcome is not known yet: saveSnip answers the
    // reply itself. Falling through to the code after the switch would answer too early.
    case SnipDestination::File:
        saveSnip(result, reply);
        return;
    case SnipDestination::Pin:
        pinImage(result.image, sel.topLeft());
        break;
    case SnipDestination::Ocr:
        // A signal without a receiver vanishes silently, so the connection is checked first and
        // its absence logged.
        if (isSignalConnected(QMetaMethod::fromSignal(&CommandRouter::ocrRequested)))
            Q_EMIT ocrRequested(result.image);
        else
            logInfo("app", QStringLiteral("Recognize text: the OCR engine is not available"));
        break;
    }
    // Arriving here with an output path means the command asked for a file but the snip ended
    // another way. For example, "snip --output a.png" that ends as a clipboard copy is answered
    // with a failure, although the copy was made.
    if (result.outputPath.isEmpty())
        reply.succeed();
    else
        reply.fail(QStringLiteral("the snip ended without saving to %1").arg(result.outputPath));
}

// The snip is recorded (history, sound) only when its file did not fail;
// a command that asked for the file is answered then.
void CommandRouter::saveSnip(const SnipResult& result, const CommandReply& reply)
{
    if (!saver_) {
        logInfo("app", QStringLiteral("Save: the image saver is not available"));
        reply.fail(QStringLiteral("the image saver is not available"));
        return;
    }
    // The callback may run after the router is gone, so it holds a guarded pointer and its own
    // copies of result and reply. The command is then still answered; only the recording is
    // skipped.
    const QPointer<CommandRouter> self(this);
    auto record = [self, result, reply](bool failed, const QString& reason) {
        if (!failed && self && self->snipper_)
            self->snipper_->recordSnip(result);
        if (failed)
            reply.fail(QStringLiteral("%1 was not written: %2").arg(result.outputPath, reason));
        else
            reply.succeed();
    };
    // Without a path, as for the snip-to-file hotkey, the user picks the file in a dialog; a path
    // from the command line is written directly.
    if (result.outputPath.isEmpty())
        saver_->saveWithDialog(result.image, nullptr, record);
    else
        saver_->save(result.image, result.outputPath, record);
}

void CommandRouter::copyImage(const QImage& image)
{
    if (image.isNull())
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(image, QClipboard::Clipboard);
}

void CommandRouter::saveImage(const QImage& image, QWidget* parent)
{
    if (image.isNull())
        return;
    if (saver_)
        saver_->saveWithDialog(image, parent);
    else
        logInfo("app", QStringLiteral("Save: the image saver is not available"));
}

void CommandRouter::pinImage(const QImage& image, const QPoint& physPos)
{
    // The null test stands first, so an empty image is dropped without logging a missing paste
    // target.
    if (!image.isNull() && pastersAvailable("Pin"))
        pasters_->pasteImage(image, physPos, kCurrentGroup);
}

void CommandRouter::handleArguments(const QStringList& args, const CommandReply& reply)
{
    const CommandLineOptions o = parseArguments(args);
    logInfo("app", QStringLiteral("Parsing command arguments [%1]: %2").arg(args.size()).arg(loggedCommandLine(args)));
    if (o.command == 1) {
        // An output path alone selects the file destination: "snip --output a.png" saves, while a
        // plain "snip" copies to the clipboard.
        SnipRequest r = request(o.outputPath.isEmpty() ? SnipDestination::Clipboard : SnipDestination::File);
        r.outputPath = o.outputPath;
        r.fullscreen = o.fullscreen;
        snipFromCommandLine(r, reply);
    } else if (o.command == 2) {
        pasteFromCommandLine(o.files, reply);
    } else {
        // A line without a command, such as a second plain start, has nothing to wait for and is
        // answered at once.
        reply.succeed();
    }
}

void CommandRouter::snipFromCommandLine(const SnipRequest& r, const CommandReply& reply)
{
    if (!snipperAvailable("Snip")) {
        reply.fail(QStringLiteral("the snip controller is not available"));
        return;
    }
    // snipReply_ has room for one command. Starting a second snip here would overwrite the reply
    // of the first, whose sender is still waiting.
    if (snipper_->isActive()) {
        logInfo("app", QStringLiteral("Snip: refused, a snip is open"));
        reply.fail(QStringLiteral("a snip is open in the running instance; finish or cancel it first"));
        return;
    }
    // A full-screen snip finishes, or fails, before start returns.
    snipReply_ = reply;
    // Must enclose start() exactly, since onSnipCancelled reads it to choose its message. With an
    // output path the reply stays parked after start() returns, until the snip is finished or
    // cancelled; without one it is answered below, unless the snip already took it during start().
    startingSnip_ = true;
    snipper_->start(r);
    startingSnip_ = false;
    // An overlay without a file to write is done once it is open.
    if (r.outputPath.isEmpty())
        std::exchange(snipReply_, {}).succeed();
}

void CommandRouter::pasteFromCommandLine(const QStringList& files, const CommandReply& reply)
{
    if (!files.isEmpty()) {
        pasteFiles(files, reply);
        return;
    }
    if (!pastersAvailable("Paste")) {
        reply.fail(QStringLiteral("the pinned-image manager is not available"));
        return;
    }
    // The returned text is empty on success. The hotkey and the tray ignore it; here it becomes
    // the answer to the sender.
    const QString problem = pasters_->pasteFromClipboard();
    if (problem.isEmpty())
        reply.succeed();
    else
        reply.fail(problem);
}

// The files are read on a worker: a name may be a FIFO, a device or a file
// on a stalled mount, and the program must keep answering meanwhile. When
// all are read, every readable one is pinned at the same place; the others
// are logged one by one and told to the user once for the whole command.
void CommandRouter::pasteFiles(const QStringList& files, const CommandReply& reply)
{
    auto* watcher = new QFutureWatcher<QList<ImageFileRead>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, files, reply] {
        // Deletion is deferred because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            pinReadFiles(files, watcher->result(), reply);
    });
    // The future is set after the connection, so a quick read cannot finish unnoticed. The worker
    // gets its own copy of the list and touches no router member, as this function has long
    // returned when it runs.
    watcher->setFuture(QtConcurrent::run([files] {
        QList<ImageFileRead> reads;
        // Appends one entry per path, failed reads included, in the given order; pinReadFiles
        // relies on this to match reads to files by index.
        for (const QString& path : files)
            reads.append(readPinnableImageFile(path));
        return reads;
    }));
}

// One unreadable file does not stop the others from being pinned, but it makes the whole command
// answer with a failure.
void CommandRouter::pinReadFiles(const QStringList& files, const QList<ImageFileRead>& reads, const CommandReply& reply)
{
    QStringList unreadable;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const ImageFileRead& read = reads.at(i);
        if (read.image.isNull()) {
            logWarning("app", QStringLiteral("Cannot pin %1: %2").arg(files.at(i), read.error));
            unreadable << QStringLiteral("%1: %2").arg(files.at(i), read.error);
            continue;
        }
        pinImage(read.image, kFilePinPos);
    }
    if (unreadable.isEmpty()) {
        reply.succeed();
        return;
    }
    const QString title = appTr(QT_TRANSLATE_NOOP("kv::Application", "Some files were not pinned"));
    Q_EMIT notify(title, unreadable.join(QLatin1Char('\n')));
    // A terminal shows a few; the rest are in the log.
    QStringList told = unreadable.mid(0, kToldFiles);
    // With 12 unreadable files the reply lists ten and then "... and 2 more"; with exactly ten
    // there is no extra line.
    if (unreadable.size() > kToldFiles)
        told << QStringLiteral("... and %1 more").arg(unreadable.size() - kToldFiles);
    reply.fail(QStringLiteral("not pinned:\n  ") + told.join(QStringLiteral("\n  ")));
}

// Keys not named here are ignored. The delayed calls use the router as context, so they are
// dropped if it is destroyed first, and applyTheme reads the setting when it runs, not when the
// change was reported.
void CommandRouter::onConfigChanged(const QString& key)
{
    // Rebuilds wait for the event loop, after the handler that changed the
    // setting has returned; the log switch and the quick pin act at once.
    if (key == QLatin1String(keys::language))
        QTimer::singleShot(0, this, [this] { Q_EMIT languageChangeRequested(); });
    else if (key == QLatin1String(keys::logEnabled))
        setLogEnabled(config_->get<bool>(keys::logEnabled));
    else if (key == QLatin1String(keys::ocrEngine))
        QTimer::singleShot(0, this, [this] { Q_EMIT ocrEngineChangeRequested(); });
    else if (key == QLatin1String(keys::theme))
        QTimer::singleShot(0, this, [this] { applyTheme(); });
    else if (key == QLatin1String(keys::translateProvider))
        QTimer::singleShot(0, this, [this] { Q_EMIT translatorChangeRequested(); });
    else if (key == QLatin1String(keys::hotkeyWinClickSnip))
        applyQuickPinTrigger();
}

void CommandRouter::applyQuickPinTrigger()
{
    const bool on = config_->get<bool>(keys::hotkeyWinClickSnip);
    // A false return means the switch failed. The hook is optional, so without one the logged
    // reason stays empty.
    if (trigger_ && !trigger_->setEnabled(on)) {
        const QString reason = hook_ ? hook_->installError() : QString();
        logWarning("app", QStringLiteral("Super + left drag quick pin: failed: %1").arg(reason));
        return;
    }
    logInfo("app", QStringLiteral("Super + left drag quick pin: %1").arg(on ? QStringLiteral("on") : QStringLiteral("off")));
}

void CommandRouter::applyTheme()
{
    // The theme is set before the style sheet is fetched, since currentQss() belongs to the
    // current theme.
    theme::setCurrent(theme::parseTheme(config_->get<QString>(keys::theme)));
    // The cast gives null when the program has no QApplication, for example only a
    // QCoreApplication; the theme is then set but no style sheet is applied.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(theme::currentQss());
}

} // namespace kv

#include "moc_CommandRouter.cpp"
