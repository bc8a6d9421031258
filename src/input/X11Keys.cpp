/*
 * Translates virtual key codes and modifier flags into X keysyms and masks, and finds the keycodes
 * that the keyboard mapping gives them. KeyboardMap holds a symbol table, the lock modifier masks
 * and the repeat delay, all renewed together by refresh(). Its lookups work on that state, so a
 * changed keyboard mapping calls for another refresh().
 */
#include "input/X11Keys.h"

#include "input/Hotkeys.h"
#include "input/XcbXkb.h"
#include "platform/XConnection.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>


namespace kv::win {
namespace {

struct VkKeysym {
    std::uint32_t vk;
    xcb_keysym_t keysym;
};

// Virtual keys other than letters, digits, F1..F24 and the numpad digits,
// which map by range below.
constexpr VkKeysym kVkKeysyms[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x0C, XK_Clear},
    {0x0D, XK_Return},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x21, XK_Prior},
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x2C, XK_Print},
    {0x2D, XK_Insert},
    {0x2E, XK_Delete},
    {0x2F, XK_Help},
    {0x5D, XK_Menu},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA6, XF86XK_Back},
    {0xA7, XF86XK_Forward},
    {0xA8, XF86XK_Refresh},
    {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search},
    {0xAB, XF86XK_Favorites},
    {0xAC, XF86XK_HomePage},
    {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop},
    {0xB3, XF86XK_AudioPlay},
    {0xB4, XF86XK_Mail},
    {0xB5, XF86XK_AudioMedia},
    {0xBA, XK_semicolon},
    {0xBB, XK_equal},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
    {0xBF, XK_slash},
    {0xC0, XK_grave},
    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},
    {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
};

} // namespace

// The ranges work because both sides number these keys consecutively: 0x43 is 2 past 0x41 and
// gives XK_a + 2, which is XK_c, and 0x87 gives XK_F1 + 23, which is F24. Letters yield the
// lower-case keysym. A code in neither a range nor the table gives 0, which keycodesFor() answers
// with an empty list.
xcb_keysym_t keysymForVirtualKey(std::uint32_t vk)
{
    if (vk >= 0x30 && vk <= 0x39)
        return XK_0 + (vk - 0x30);
    if (vk >= 0x41 && vk <= 0x5A)
        return XK_a + (vk - 0x41);
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + (vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + (vk - 0x70);
    for (const VkKeysym& row : kVkKeysyms) {
        if (row.vk == vk)
            return row.keysym;
    }
    return 0;
}

// Alt is taken to be Mod1 and Win to be Mod4, the usual X layout, without asking the server.
// Control with Alt gives 0x04 | 0x08 = 0x0C.
std::uint16_t modifierMaskFor(std::uint32_t nativeModifiers)
{
    std::uint16_t mask = 0;
    if (nativeModifiers & nativemod::Shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (nativeModifiers & nativemod::Control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (nativeModifiers & nativemod::Alt)
        mask |= XCB_MOD_MASK_1;
    if (nativeModifiers & nativemod::Win)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Makes a held key repeat as presses alone, without a release before each one. The setting belongs
// to this connection only. Returns the number of XKB's first event, or 0 when the server lacks
// XKB.
std::uint8_t enableDetectableAutoRepeat(xcb_connection_t* conn)
{
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(conn, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return 0;
    // XKB requires this request before a client's other XKB requests.
    x::reply(xcb_xkb_use_extension_reply(conn, xcb_xkb_use_extension(conn, 1, 0), nullptr));
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // The flag is passed twice: first as the set of flags to change, then as their new values.
    x::reply(xcb_xkb_per_client_flags_reply(
        conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
    return xkb->first_event;
}

namespace {

// The server's auto-repeat delay; X's default without XKB.
std::uint32_t readRepeatDelay(xcb_connection_t* conn)
{
    constexpr std::uint32_t kDefaultDelay = 660;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(conn, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return kDefaultDelay;
    const auto controls =
        x::reply(xcb_xkb_get_controls_reply(conn, xcb_xkb_get_controls(conn, XCB_XKB_ID_USE_CORE_KBD), nullptr));
    // A missing reply and a delay of 0 both fall back to the default.
    return controls && controls->repeatDelay > 0 ? controls->repeatDelay : kDefaultDelay;
}

} // namespace

KeyboardMap::KeyboardMap(xcb_connection_t* conn)
    : conn_(conn)
{
    refresh();
}

KeyboardMap::~KeyboardMap()
{
    if (symbols_)
        xcb_key_symbols_free(symbols_);
}

void KeyboardMap::refresh()
{
    if (symbols_)
        xcb_key_symbols_free(symbols_);
    // Must precede the loop below, which looks up keycodes in the new table.
    symbols_ = xcb_key_symbols_alloc(conn_);

    // Caps Lock is always the Lock modifier; Num Lock and Scroll Lock sit
    // on whichever ModN the keyboard mapping gives them (if any).
    QList<std::uint16_t> locks{XCB_MOD_MASK_LOCK};
    for (xcb_keysym_t sym : {xcb_keysym_t(XK_Num_Lock), xcb_keysym_t(XK_Scroll_Lock)}) {
        const std::uint16_t mask = modifierOfKeysym(sym);
        // A mask of 0 means the key is on no modifier. Both locks may share one modifier, and a
        // duplicate would make lockVariants() list its masks twice.
        if (mask && !locks.contains(mask))
            locks.append(mask);
    }
    lockMasks_ = locks;
    repeatDelayMs_ = readRepeatDelay(conn_);
}

// Several keys may carry the keysym; the first one found is used. 0 means none, as X keycodes
// start at 8.
xcb_keycode_t KeyboardMap::keycodeFor(xcb_keysym_t keysym) const
{
    const QList<xcb_keycode_t> codes = keycodesFor(keysym);
    return codes.isEmpty() ? 0 : codes.first();
}

QList<xcb_keycode_t> KeyboardMap::keycodesFor(xcb_keysym_t keysym) const
{
    QList<xcb_keycode_t> result;
    if (!symbols_ || keysym == 0)
        return result;
    const auto codes = x::reply(xcb_key_symbols_get_keycode(symbols_, keysym));
    // The list ends with XCB_NO_SYMBOL; a null list means that no key has this keysym.
    for (const xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c)
        result.append(*c);
    return result;
}

// Returns every combination of the lock masks, each bit of `subset` choosing one of them. With
// Caps Lock on 0x02 and Num Lock on 0x10 the result is 0, 0x02, 0x10 and 0x12. The first is always
// 0, for no lock at all.
QList<std::uint16_t> KeyboardMap::lockVariants() const
{
    QList<std::uint16_t> variants;
    const int n = int(lockMasks_.size());
    for (int subset = 0; subset < (1 << n); ++subset) {
        std::uint16_t mask = 0;
        for (int i = 0; i < n; ++i) {
            if (subset & (1 << i))
                mask |= lockMasks_[i];
        }
        variants.append(mask);
    }
    return variants;
}

std::uint16_t KeyboardMap::modifierOfKeysym(xcb_keysym_t keysym) const
{
    const xcb_keycode_t code = keycodeFor(keysym);
    // Unused places in the modifier table hold 0, so a missing key has to be ruled out before the
    // search.
    if (code == 0)
        return 0;
    const auto mapping = x::reply(xcb_get_modifier_mapping_reply(conn_, xcb_get_modifier_mapping(conn_), nullptr));
    if (!mapping)
        return 0;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The table has eight rows of perModifier keycodes, in the order Shift, Lock, Control, Mod1 to
    // Mod5. A match in row 4 gives 1 << 4 = 0x10, which is Mod2.
    for (int mod = 0; mod < 8; ++mod) {
        for (int i = 0; i < perModifier; ++i) {
            if (codes[mod * perModifier + i] == code)
                return std::uint16_t(1u << mod);
        }
    }
    return 0;
}

} // namespace kv::win
