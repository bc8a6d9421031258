#pragma once

#include <QKeySequence>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace kv {

// The eight global hotkey actions; the values are stored and logged.
enum class HotkeyAction : int {
    Snip = 0,
    Paste = 1,
    TogglePasters = 2,
    SwitchGroup = 3,
    SnipAndCopy = 4,
    SnipToFile = 5,
    SnipFullscreen = 6,
    Ocr = 7,
};

inline constexpr int kHotkeyActionCount = 8;
inline constexpr HotkeyAction kHotkeyActions[kHotkeyActionCount] = {
    HotkeyAction::Snip,        HotkeyAction::Paste,         HotkeyAction::TogglePasters,
    HotkeyAction::SwitchGroup, HotkeyAction::SnipAndCopy,   HotkeyAction::SnipToFile,
    HotkeyAction::SnipFullscreen, HotkeyAction::Ocr,
};

// A hotkey in the portable middle form: a Windows virtual-key code and the
// MOD_* flags (Alt 0x1, Control 0x2, Shift 0x4, Win 0x8). The X layer maps
// this form to keysyms and modifier masks.
struct NativeHotkey {
    std::uint32_t virtualKey = 0;
    std::uint32_t modifiers = 0;
};

namespace nativemod {
inline constexpr std::uint32_t Alt = 0x1;
inline constexpr std::uint32_t Control = 0x2;
inline constexpr std::uint32_t Shift = 0x4;
inline constexpr std::uint32_t Win = 0x8;
} // namespace nativemod

// "Hotkey/snip" ... "Hotkey/ocr"; "" for a value outside 0..7.
const char* hotkeyConfigKey(HotkeyAction action);

// The translated display name (context "Hotkey"); empty outside 0..7.
QString hotkeyDisplayName(HotkeyAction action);

// "16777264, 0" -> F1. Anything that is not two integers with a key in
// 1..0x1FFFFFF gives an empty sequence.
QKeySequence parseHotkey(const QString& text);

// The stored text of the first chord: "<key>, <modifiers>"; "" when empty.
QString formatHotkey(const QKeySequence& seq);

// Maps the first chord to a virtual key and MOD_* flags. Returns false with
// both fields zero when the chord cannot be a global hotkey.
bool toNativeHotkey(const QKeySequence& seq, NativeHotkey& out);

// The one-chord sequence of a virtual key and MOD_* flags; empty when the
// virtual key has no Qt key.
QKeySequence fromNativeHotkey(const NativeHotkey& native);

} // namespace kv

Q_DECLARE_METATYPE(kv::HotkeyAction)
