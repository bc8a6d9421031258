#pragma once

#include <QList>

#include <xcb/xcb.h>

#include <cstdint>

struct _XCBKeySymbols;

namespace kv::win {

// The keysym of a Windows virtual-key code (the portable middle form of
// the hotkey tables); 0 when the key has none.
xcb_keysym_t keysymForVirtualKey(std::uint32_t vk);

// Shift, Control, Mod1 (Alt) and Mod4 (Super) for MOD_* flags.
std::uint16_t modifierMaskFor(std::uint32_t nativeModifiers);

// The four modifiers a hotkey may carry; every other state bit (lock keys,
// buttons, keyboard group) is ignored when an event is matched.
inline constexpr std::uint16_t kHotkeyModifierMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Asks the server to send a held key's repeats as presses without the
// releases in between. Returns the first XKB event code of the connection,
// 0 without XKB.
std::uint8_t enableDetectableAutoRepeat(xcb_connection_t* conn);

// The keyboard mapping of one connection: keysym -> keycode and the
// modifier bits of the lock keys. Refresh it after a mapping change.
class KeyboardMap {
public:
    explicit KeyboardMap(xcb_connection_t* conn);
    ~KeyboardMap();
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    void refresh();

    // The first keycode that carries the keysym; 0 when none does.
    xcb_keycode_t keycodeFor(xcb_keysym_t keysym) const;
    // Every keycode that carries the keysym.
    QList<xcb_keycode_t> keycodesFor(xcb_keysym_t keysym) const;

    // Every combination of Caps Lock, Num Lock and Scroll Lock, starting
    // with none: a passive grab is exact, so each needs its own grab.
    QList<std::uint16_t> lockVariants() const;

    // How long a held key waits before its first repeat, in milliseconds.
    std::uint32_t repeatDelayMs() const { return repeatDelayMs_; }

private:
    std::uint16_t modifierOfKeysym(xcb_keysym_t keysym) const;

    xcb_connection_t* conn_;
    _XCBKeySymbols* symbols_ = nullptr;
    QList<std::uint16_t> lockMasks_;
    std::uint32_t repeatDelayMs_ = 0;
};

} // namespace kv::win
