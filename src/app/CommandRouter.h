#pragma once

#include "core/CommandReply.h"

#include <QImage>
#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QStringList>

namespace kv {

class Config;
class HistoryDialog;
class HistoryManager;
class IMouseHook;
class ISnipTarget;
class IPasteTarget;
class ImageSaver;
class MouseTrigger;
struct ImageFileRead;
struct SnipRequest;
struct SnipResult;
enum class HotkeyAction : int;

// Carries every command to the component that does it: hotkey actions,
// tray entries, the Win + left drag, command lines, finished snips, the
// pinned images' requests and configuration changes. A component that is
// not there (yet) is logged as such and the command does nothing else.
// The application owns the components; this class only holds pointers.
class CommandRouter : public QObject {
    Q_OBJECT
public:
    explicit CommandRouter(Config* config, QObject* parent = nullptr);
    ~CommandRouter() override;

    void setSnipTarget(ISnipTarget* snipper) { snipper_ = snipper; }
    void setPasteTarget(IPasteTarget* pasters) { pasters_ = pasters; }
    void setImageSaver(ImageSaver* saver) { saver_ = saver; }
    void setHistory(HistoryManager* history) { history_ = history; }
    // The hook tells why the trigger could not be switched on.
    void setMouseTrigger(MouseTrigger* trigger, IMouseHook* hook = nullptr)
    {
        trigger_ = trigger;
        hook_ = hook;
    }

    // A value outside the actions does nothing.
    void onHotkey(HotkeyAction action);
    void onHotkeyRegistrationFailed(HotkeyAction action, const QKeySequence& seq, const QString& reason);
    // The Win + left drag: a pin snip continuing the drag from physPos.
    void onQuickDrag(const QPoint& physPos);
    void onQuickDragReleased();

    // Tray entries.
    void snipFromTray();
    void pasteFromTray();
    void toggleAllVisible();
    void nextGroup();
    // One history browser at a time: a second request raises it.
    void showHistory();

    void onSnipFinished(const SnipResult& result);
    // A snip that ended without a result, or whose capture failed.
    void onSnipCancelled();
    // A pinned image's or the history's copy: a null image is ignored, so a
    // failed copy never wipes what the user had on the clipboard.
    void copyImage(const QImage& image);
    void saveImage(const QImage& image, QWidget* parent = nullptr);
    void pinImage(const QImage& image, const QPoint& physPos);

    // The command line of this start, or a forwarded one whose sender
    // waits for reply: answered when its file is written, else once the
    // command has started, or with the reason it was not done.
    void handleArguments(const QStringList& args, const kv::CommandReply& reply = {});

    void onConfigChanged(const QString& key);
    void applyQuickPinTrigger();
    void applyTheme();
    // The tray's "Preferences...", and a translation that needs a key.
    void showSettingsPage(const QString& pageId) { Q_EMIT settingsPageRequested(pageId); }

Q_SIGNALS:
    // A balloon for the user (title, text); the tray shows it.
    void notify(const QString& title, const QString& text);
    void ocrRequested(const QImage& image);
    void languageChangeRequested();
    void ocrEngineChangeRequested();
    void translatorChangeRequested();
    void settingsPageRequested(const QString& pageId);

private:
    void startSnip(const SnipRequest& request);
    void snipFromCommandLine(const SnipRequest& request, const CommandReply& reply);
    void pasteFromCommandLine(const QStringList& files, const CommandReply& reply);
    bool snipperAvailable(const char* what) const;
    bool pastersAvailable(const char* what) const;
    void pasteFiles(const QStringList& files, const CommandReply& reply);
    void pinReadFiles(const QStringList& files, const QList<ImageFileRead>& reads, const CommandReply& reply);
    void saveSnip(const SnipResult& result, const CommandReply& reply);

    Config* config_;
    ISnipTarget* snipper_ = nullptr;
    IPasteTarget* pasters_ = nullptr;
    ImageSaver* saver_ = nullptr;
    HistoryManager* history_ = nullptr;
    QPointer<HistoryDialog> historyDialog_;
    MouseTrigger* trigger_ = nullptr;
    IMouseHook* hook_ = nullptr;
    // The forwarded command behind the open snip session, if any.
    CommandReply snipReply_;
    bool startingSnip_ = false;
};

} // namespace kv
