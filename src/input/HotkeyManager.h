#pragma once

#include "input/Hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QKeySequence>
#include <QMap>
#include <QObject>

#include <xcb/xcb.h>

#include <memory>

namespace kv {

class Config;
namespace win {
class KeyboardMap;
}

// Registers the global hotkeys of the eight actions as passive key grabs
// on the root window (through Qt's own X connection) and turns their key
// presses, which reach us through Qt's native event filter, into
// `activated`. Every successful registration is written back to the
// configuration; every refusal is reported with a reason.
class HotkeyManager : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit HotkeyManager(Config* config, QObject* parent = nullptr);
    ~HotkeyManager() override;

    // Registers every stored hotkey; an empty or invalid text is skipped.
    void loadFromConfig();

    // True when the action now has seq (registered, or cleared for an empty
    // sequence). On a refusal the action's previous hotkey is registered
    // again, so the hotkey the program shows is one that works.
    bool setHotkey(HotkeyAction action, const QKeySequence& seq);

    QKeySequence sequence(HotkeyAction action) const;
    bool isRegistered(HotkeyAction action) const;
    // While a shortcut is being recorded every key is the recorder's: no
    // hotkey fires, even one that reaches the program.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // This manager's identifier of the action: a block of eight per
    // manager, handed out from 4096 on and never reused.
    int hotkeyId(HotkeyAction action) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void activated(kv::HotkeyAction action);
    void hotkeyChanged(kv::HotkeyAction action);
    void registrationFailed(kv::HotkeyAction action, const QKeySequence& seq, const QString& reason);

private:
    // One registered key: its keycode and its modifier mask (no lock bits).
    struct Grab {
        xcb_keycode_t keycode = 0;
        std::uint16_t mask = 0;
        bool operator==(const Grab&) const = default;
    };
    // The outcome of grabbing: a keycode that maps nowhere is "unsupported",
    // a refusal carries the reason text.
    struct GrabResult {
        bool ok = false;
        bool unsupported = false;
        QString reason;
    };

    int idBase() const;
    Grab grabOf(const QKeySequence& seq) const;
    GrabResult grab(HotkeyAction action, const QKeySequence& seq);
    void ungrab(HotkeyAction action);
    bool grabVariants(const Grab& g, QString* reason);
    void ungrabVariants(const Grab& g);
    void regrabAll();
    bool isMappingChange(const xcb_generic_event_t* ev) const;
    bool handleKey(const xcb_generic_event_t* ev);
    bool isRepeat(xcb_keycode_t keycode, xcb_timestamp_t time) const;
    void fail(HotkeyAction action, const QKeySequence& seq, const QKeySequence& previous,
              const QString& reason);

    Config* config_;
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = 0;
    std::uint8_t xkbEventBase_ = 0;
    std::unique_ptr<win::KeyboardMap> keyboard_;
    QMap<HotkeyAction, QKeySequence> sequences_;
    QMap<HotkeyAction, bool> registered_;
    QHash<HotkeyAction, Grab> grabs_; // the X grab of each registered action
    // Our keys pressed and not yet released, with the time of their last
    // press or repeat.
    QHash<xcb_keycode_t, xcb_timestamp_t> keysDown_;
    bool paused_ = false;
};

} // namespace kv
