/*
 * Translates a hotkey between three forms: the stored text of two decimal numbers, Qt's key
 * sequence, and a Windows virtual-key code with modifier flags. The Qt form is handled as one
 * combined integer, which bit masks split into key and modifiers. Letters, digits and F1 to F24
 * are computed, while the other keys come from two constant tables that serve both directions. A
 * further table ties each action to its configuration key and display name. Nothing here keeps
 * state between calls, and failure shows as an empty result or false.
 */
#include "input/Hotkeys.h"

#include "core/ConfigKeys.h"
#include "core/ModifierKeys.h"

#include <QCoreApplication>
#include <QStringList>

#include <iterator>
#include <span>

namespace kv {
namespace {

// Several Qt keys may share one virtual key, but within a table at most one of those rows has
// reverse set, so mapping back has a single answer.
struct KeyRow {
    int qtKey;
    std::uint32_t vk;
    bool reverse; // the row used when mapping the virtual key back
};

// Qt packs a chord into 32 bits: the low 25 hold the key, the upper 7 the modifiers. The two masks
// must stay complementary.
constexpr int kKeyBits = 0x1FFFFFF;
constexpr std::uint32_t kModifierBits = 0xFE000000u;
// The modifier bits without bit 31, so a combined value built from stored text never turns
// negative as an int.
constexpr std::uint32_t kStoredModifierBits = 0x7E000000u;

// Consulted only for chords that carry the Keypad modifier.
constexpr KeyRow kKeypadTable[] = {
    {Qt::Key_0, 0x60, true},        {Qt::Key_1, 0x61, true},        {Qt::Key_2, 0x62, true},
    {Qt::Key_3, 0x63, true},        {Qt::Key_4, 0x64, true},        {Qt::Key_5, 0x65, true},
    {Qt::Key_6, 0x66, true},        {Qt::Key_7, 0x67, true},        {Qt::Key_8, 0x68, true},
    {Qt::Key_9, 0x69, true},        {Qt::Key_Asterisk, 0x6A, true}, {Qt::Key_Plus, 0x6B, true},
    {Qt::Key_Minus, 0x6D, true},    {Qt::Key_Period, 0x6E, true},   {Qt::Key_Comma, 0x6E, false},
    {Qt::Key_Slash, 0x6F, true},    {Qt::Key_Enter, 0x0D, false},
};

// Every other key that is neither a letter, a digit nor F1..F24. Rows with
// reverse == false are shifted characters and twins of the row before.
constexpr KeyRow kKeyTable[] = {
    {Qt::Key_Escape, 0x1B, true},
    {Qt::Key_Tab, 0x09, true},
    {Qt::Key_Backtab, 0x09, false},
    {Qt::Key_Backspace, 0x08, true},
    {Qt::Key_Return, 0x0D, true},
    {Qt::Key_Enter, 0x0D, false},
    {Qt::Key_Insert, 0x2D, true},
    {Qt::Key_Delete, 0x2E, true},
    {Qt::Key_Pause, 0x13, true},
    {Qt::Key_Print, 0x2C, true},
    {Qt::Key_Clear, 0x0C, true},
    {Qt::Key_Home, 0x24, true},
    {Qt::Key_End, 0x23, true},
    {Qt::Key_Left, 0x25, true},
    {Qt::Key_Up, 0x26, true},
    {Qt::Key_Right, 0x27, true},
    {Qt::Key_Down, 0x28, true},
    {Qt::Key_PageUp, 0x21, true},
    {Qt::Key_PageDown, 0x22, true},
    {Qt::Key_CapsLock, 0x14, true},
    {Qt::Key_NumLock, 0x90, true},
    {Qt::Key_ScrollLock, 0x91, true},
    {Qt::Key_Space, 0x20, true},
    {Qt::Key_Menu, 0x5D, true},
    {Qt::Key_Help, 0x2F, true},
    {Qt::Key_Semicolon, 0xBA, true},
    {Qt::Key_Colon, 0xBA, false},
    {Qt::Key_Equal, 0xBB, true},
    {Qt::Key_Plus, 0xBB, false},
    {Qt::Key_Comma, 0xBC, true},
    {Qt::Key_Less, 0xBC, false},
    {Qt::Key_Minus, 0xBD, true},
    {Qt::Key_Underscore, 0xBD, false},
    {Qt::Key_Period, 0xBE, true},
    {Qt::Key_Greater, 0xBE, false},
    {Qt::Key_Slash, 0xBF, true},
    {Qt::Key_Question, 0xBF, false},
    {Qt::Key_QuoteLeft, 0xC0, true},
    {Qt::Key_AsciiTilde, 0xC0, false},
    {Qt::Key_BracketLeft, 0xDB, true},
    {Qt::Key_BraceLeft, 0xDB, false},
    {Qt::Key_Backslash, 0xDC, true},
    {Qt::Key_Bar, 0xDC, false},
    {Qt::Key_BracketRight, 0xDD, true},
    {Qt::Key_BraceRight, 0xDD, false},
    {Qt::Key_Apostrophe, 0xDE, true},
    {Qt::Key_QuoteDbl, 0xDE, false},
    {Qt::Key_VolumeMute, 0xAD, true},
    {Qt::Key_VolumeDown, 0xAE, true},
    {Qt::Key_VolumeUp, 0xAF, true},
    {Qt::Key_MediaNext, 0xB0, true},
    {Qt::Key_MediaPrevious, 0xB1, true},
    {Qt::Key_MediaStop, 0xB2, true},
    {Qt::Key_MediaTogglePlayPause, 0xB3, true},
    {Qt::Key_Back, 0xA6, true},
    {Qt::Key_Forward, 0xA7, true},
    {Qt::Key_Refresh, 0xA8, true},
    {Qt::Key_Stop, 0xA9, true},
    {Qt::Key_Search, 0xAA, true},
    {Qt::Key_Favorites, 0xAB, true},
    {Qt::Key_HomePage, 0xAC, true},
    {Qt::Key_LaunchMail, 0xB4, true},
    {Qt::Key_LaunchMedia, 0xB5, true},
};
// Adding or removing a row means changing the count here too. The asserts do not check the rows'
// contents.
static_assert(std::size(kKeypadTable) == 17);
static_assert(std::size(kKeyTable) == 63);

// 0x70 to 0x87 is an unbroken run of 24 codes, so F keys map by offset: F5 is 0x70 + 4 = 0x74.
constexpr std::uint32_t kVkF1 = 0x70;
constexpr std::uint32_t kVkF24 = 0x87;

struct ActionRow {
    const char* configKey;
    const char* displayName;
};

// Indexed by the action's integer value, so the rows must keep the order of HotkeyAction. A
// missing row would still compile and leave null pointers at the end. The names are only marked
// for translation here and are looked up at each call.
constexpr ActionRow kActions[kHotkeyActionCount] = {
    {keys::hotkeySnip, QT_TRANSLATE_NOOP("Hotkey", "Snip")},
    {keys::hotkeyPaste, QT_TRANSLATE_NOOP("Hotkey", "Paste")},
    {keys::hotkeyTogglePasters, QT_TRANSLATE_NOOP("Hotkey", "Hide/Show all pasters")},
    {keys::hotkeySwitchGroup, QT_TRANSLATE_NOOP("Hotkey", "Switch paster group")},
    {keys::hotkeySnipAndPin, QT_TRANSLATE_NOOP("Hotkey", "Snip and copy")},
    {keys::hotkeySnipToFile, QT_TRANSLATE_NOOP("Hotkey", "Snip to file")},
    {keys::hotkeySnipFullscreen, QT_TRANSLATE_NOOP("Hotkey", "Snip full screen")},
    {keys::hotkeyOcr, QT_TRANSLATE_NOOP("Hotkey", "Recognize text")},
};

// The enum can hold any int through a cast, so this guards each index into kActions.
bool validAction(HotkeyAction action)
{
    return int(action) >= 0 && int(action) < kHotkeyActionCount;
}

const KeyRow* findByKey(std::span<const KeyRow> table, int key)
{
    for (const KeyRow& row : table) {
        if (row.qtKey == key)
            return &row;
    }
    return nullptr;
}

const KeyRow* findReverse(std::span<const KeyRow> table, std::uint32_t vk)
{
    for (const KeyRow& row : table) {
        if (row.reverse && row.vk == vk)
            return &row;
    }
    return nullptr;
}

// For A to Z and 0 to 9 the Qt key and the virtual key are the same number, so this test serves
// both directions.
bool isLetterOrDigit(std::uint32_t code)
{
    return (code >= 0x41 && code <= 0x5A) || (code >= 0x30 && code <= 0x39);
}

// A modifier pressed alone cannot be a hotkey, nor can a chord without a known key.
bool isRefusedKey(int key)
{
    return key == 0 || key == Qt::Key_unknown || isModifierKey(key);
}

// The virtual key of a Qt key, 0 when there is none.
std::uint32_t virtualKeyOf(int key, bool keypad)
{
    // The keypad comes first because Qt gives both 5 keys the same code: with the Keypad modifier
    // 5 becomes 0x65, without it 0x35. A keypad key missing from that table, such as Home, falls
    // through to the general rules.
    if (keypad) {
        if (const KeyRow* row = findByKey(kKeypadTable, key))
            return row->vk;
    }
    if (isLetterOrDigit(static_cast<std::uint32_t>(key)))
        return static_cast<std::uint32_t>(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return kVkF1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    if (const KeyRow* row = findByKey(kKeyTable, key))
        return row->vk;
    return 0;
}

} // namespace

const char* hotkeyConfigKey(HotkeyAction action)
{
    return validAction(action) ? kActions[int(action)].configKey : "";
}

QString hotkeyDisplayName(HotkeyAction action)
{
    if (!validAction(action))
        return QString();
    return QCoreApplication::translate("Hotkey", kActions[int(action)].displayName);
}

QKeySequence parseHotkey(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return QKeySequence();
    bool keyOk = false;
    bool modsOk = false;
    const int key = parts[0].trimmed().toInt(&keyOk, 10);
    // Read as 64 bits so that a value with bit 31 set, too large for an int, still parses; the
    // mask below then cuts it to the known bits.
    const qint64 mods = parts[1].trimmed().toLongLong(&modsOk, 10);
    // A key outside the key bits would leak into the modifier bits (or
    // carry a sign), turning a damaged value into a different hotkey.
    if (!keyOk || !modsOk || key <= 0 || key > kKeyBits)
        return QKeySequence();
    // "65, 67108864" gives 0x41 | 0x04000000, which is Ctrl+A.
    const auto modBits = static_cast<std::uint32_t>(mods) & kStoredModifierBits;
    return QKeySequence(QKeyCombination::fromCombined(key | static_cast<int>(modBits)));
}

QString formatHotkey(const QKeySequence& seq)
{
    if (seq.isEmpty())
        return QString();
    // seq[0] is valid only after the empty check above; later chords of the sequence are dropped.
    const auto combined = static_cast<std::uint32_t>(seq[0].toCombined());
    const int key = static_cast<int>(combined & kKeyBits);
    const int mods = static_cast<int>(combined & kModifierBits);
    return QStringLiteral("%1, %2").arg(key).arg(mods);
}

bool toNativeHotkey(const QKeySequence& seq, NativeHotkey& out)
{
    // Cleared before any early return, so a caller never sees values from an earlier call after a
    // false result.
    out = NativeHotkey{};
    if (seq.isEmpty())
        return false;
    const auto combined = static_cast<std::uint32_t>(seq[0].toCombined());
    const int key = static_cast<int>(combined & kKeyBits);
    const std::uint32_t mods = combined & kModifierBits;
    if (isRefusedKey(key))
        return false;
    const std::uint32_t vk = virtualKeyOf(key, mods & Qt::KeypadModifier);
    if (vk == 0)
        return false;

    // Only these four modifiers have a native flag. Keypad is already expressed by the virtual key
    // itself. Ctrl+Alt+K ends as 0x4B with flags 0x3.
    std::uint32_t nativeMods = 0;
    if (mods & Qt::AltModifier)
        nativeMods |= nativemod::Alt;
    if (mods & Qt::ControlModifier)
        nativeMods |= nativemod::Control;
    if (mods & Qt::ShiftModifier)
        nativeMods |= nativemod::Shift;
    if (mods & Qt::MetaModifier)
        nativeMods |= nativemod::Win;
    out = NativeHotkey{vk, nativeMods};
    return true;
}

// Shifted characters come back as their base key: Ctrl+Shift+Question becomes 0xBF with flags 0x6,
// which returns as Ctrl+Shift+Slash.
QKeySequence fromNativeHotkey(const NativeHotkey& native)
{
    const std::uint32_t vk = native.virtualKey;
    if (vk == 0)
        return QKeySequence();
    int key = Qt::Key_unknown;
    int mods = 0;
    if (isLetterOrDigit(vk)) {
        key = static_cast<int>(vk);
    } else if (vk >= kVkF1 && vk <= kVkF24) {
        key = Qt::Key_F1 + static_cast<int>(vk - kVkF1);
    } else if (const KeyRow* row = findReverse(kKeypadTable, vk)) {
        key = row->qtKey;
        // Without this bit the key would not survive a round trip: 0x6B gives Plus, and Plus
        // without Keypad maps to 0xBB.
        mods |= Qt::KeypadModifier;
    } else if (const KeyRow* row = findReverse(kKeyTable, vk)) {
        key = row->qtKey;
    } else {
        return QKeySequence();
    }
    if (native.modifiers & nativemod::Shift)
        mods |= Qt::ShiftModifier;
    if (native.modifiers & nativemod::Control)
        mods |= Qt::ControlModifier;
    if (native.modifiers & nativemod::Alt)
        mods |= Qt::AltModifier;
    if (native.modifiers & nativemod::Win)
        mods |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination::fromCombined(key | mods));
}

} // namespace kv
