#include "input/HotkeyManager.h"

#include "core/Config.h"
#include "core/Log.h"
#include "input/X11Keys.h"
#include "platform/XConnection.h"

#include <QCoreApplication>
#include <QSet>

#include "input/XcbXkb.h" // the XKB event types of a mapping change

#include <atomic>
#include <cstdlib>
#include <memory>

namespace kv {
namespace {

constexpr const char* kCategory = "hotkey";

// Identifier blocks: each manager takes eight consecutive identifiers the
// first time it needs them; the counter never goes back.
std::atomic<int> g_nextIdBlock{4096};

QHash<const HotkeyManager*, int>& idRegistry()
{
    static QHash<const HotkeyManager*, int> registry;
    return registry;
}

// The user-readable text of an X protocol error code.
QString systemErrorText(unsigned code)
{
    const char* text = nullptr;
    switch (code) {
    case XCB_ACCESS:
        text = QT_TRANSLATE_NOOP("Hotkey", "The key combination is taken by another program");
        break;
    case XCB_VALUE:
        text = QT_TRANSLATE_NOOP("Hotkey", "A value is out of range");
        break;
    case XCB_WINDOW:
        text = QT_TRANSLATE_NOOP("Hotkey", "The root window is not available");
        break;
    case XCB_ALLOC:
        text = QT_TRANSLATE_NOOP("Hotkey", "The X server is out of memory");
        break;
    default:
        text = QT_TRANSLATE_NOOP("Hotkey", "Unknown error");
        break;
    }
    return QCoreApplication::translate("Hotkey", "%1 (error %2)")
        .arg(QCoreApplication::translate("Hotkey", text))
        .arg(code);
}

QString portableText(const QKeySequence& seq)
{
    return seq.toString(QKeySequence::PortableText);
}

} // namespace

HotkeyManager::HotkeyManager(Config* config, QObject* parent)
    : QObject(parent)
    , config_(config)
    , conn_(win::x::connection())
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
    if (!conn_) {
        logWarning(kCategory, QStringLiteral("no X11 connection: global hotkeys are unavailable"));
        return;
    }
    root_ = win::x::rootWindow(conn_);
    keyboard_ = std::make_unique<win::KeyboardMap>(conn_);

    // A held key must fire once: with detectable auto-repeat the server
    // sends repeated presses without the releases in between, so a press
    // of a key already down is recognisable as a repeat.
    xkbEventBase_ = win::enableDetectableAutoRepeat(conn_);
}

HotkeyManager::~HotkeyManager()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    idBase();
    for (auto it = registered_.cbegin(); it != registered_.cend(); ++it) {
        if (it.value())
            ungrab(it.key());
    }
    registered_.clear();
    if (conn_)
        xcb_flush(conn_);
    idRegistry().remove(this);
}

int HotkeyManager::idBase() const
{
    auto& registry = idRegistry();
    auto it = registry.constFind(this);
    if (it != registry.constEnd())
        return it.value();
    const int base = g_nextIdBlock.fetch_add(8);
    registry.insert(this, base);
    return base;
}

int HotkeyManager::hotkeyId(HotkeyAction action) const
{
    return idBase() + int(action);
}

void HotkeyManager::loadFromConfig()
{
    for (HotkeyAction action : kHotkeyActions) {
        // The store gives the default for a text of the wrong form; one of
        // the right form that names no key falls back here the same way.
        const char* key = hotkeyConfigKey(action);
        const QString text = config_->value(key).toString();
        QKeySequence seq = parseHotkey(text);
        if (seq.isEmpty() && !text.trimmed().isEmpty()) {
            const QString def = Config::defaultValue(key).toString();
            seq = parseHotkey(def);
            logWarning(kCategory, QStringLiteral("cannot read %1 = \"%2\": %3 uses its default \"%4\"")
                                      .arg(QString::fromLatin1(key), text, hotkeyDisplayName(action), def));
        }
        if (!seq.isEmpty())
            setHotkey(action, seq);
    }
}

bool HotkeyManager::setHotkey(HotkeyAction action, const QKeySequence& seq)
{
    idBase();
    const bool wasRegistered = registered_.value(action, false);
    const QKeySequence previous = wasRegistered ? sequences_.value(action) : QKeySequence();
    if (wasRegistered) {
        ungrab(action);
        registered_[action] = false;
    }

    if (seq.isEmpty()) {
        sequences_[action] = QKeySequence();
        config_->setValue(hotkeyConfigKey(action), QString());
        Q_EMIT hotkeyChanged(action);
        return true;
    }

    const GrabResult result = grab(action, seq);
    if (!result.ok) {
        // A refused sequence is kept (and shown); after an unmappable one
        // the earlier sequence stays.
        if (!result.unsupported)
            sequences_[action] = seq;
        fail(action, seq, previous, result.reason);
        return false;
    }
    sequences_[action] = seq;
    registered_[action] = true;
    config_->setValue(hotkeyConfigKey(action), formatHotkey(seq));
    Q_EMIT hotkeyChanged(action);
    return true;
}

void HotkeyManager::fail(HotkeyAction action, const QKeySequence& seq, const QKeySequence& previous,
                         const QString& reason)
{
    // Put the hotkey that worked before back, so what the program shows
    // (sequence, isRegistered, the configuration) is what works.
    if (!previous.isEmpty() && grab(action, previous).ok) {
        sequences_[action] = previous;
        registered_[action] = true;
    }
    Q_EMIT hotkeyChanged(action);
    Q_EMIT registrationFailed(action, seq, reason);
}

HotkeyManager::Grab HotkeyManager::grabOf(const QKeySequence& seq) const
{
    NativeHotkey native;
    if (!keyboard_ || !toNativeHotkey(seq, native))
        return {};
    return {keyboard_->keycodeFor(win::keysymForVirtualKey(native.virtualKey)), win::modifierMaskFor(native.modifiers)};
}

HotkeyManager::GrabResult HotkeyManager::grab(HotkeyAction action, const QKeySequence& seq)
{
    GrabResult result;
    if (!conn_) {
        result.unsupported = true;
        result.reason = QCoreApplication::translate("Hotkey", "No display: global hotkeys need an X11 session");
        return result;
    }
    const Grab g = grabOf(seq);
    if (g.keycode == 0) {
        logWarning(kCategory, QStringLiteral("cannot map %1 (%2)").arg(portableText(seq), hotkeyDisplayName(action)));
        result.unsupported = true;
        result.reason = QCoreApplication::translate("Hotkey", "Unsupported key");
        return result;
    }

    // X lets one client grab the same key twice (the second grab replaces
    // the first), so two actions would silently share one key.
    for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) {
        if (it.key() != action && it.value() == g && registered_.value(it.key())) {
            result.reason = QCoreApplication::translate("Hotkey", "The key combination is already used for \"%1\"")
                                .arg(hotkeyDisplayName(it.key()));
            break;
        }
    }
    if (result.reason.isEmpty() && grabVariants(g, &result.reason)) {
        grabs_[action] = g;
        result.ok = true;
        return result;
    }
    logWarning(kCategory, QStringLiteral("key grab failed for %1 (%2): %3")
                              .arg(portableText(seq), hotkeyDisplayName(action), result.reason));
    return result;
}

void HotkeyManager::ungrab(HotkeyAction action)
{
    const auto it = grabs_.constFind(action);
    if (it == grabs_.constEnd())
        return;
    ungrabVariants(it.value());
    keysDown_.remove(it.value().keycode);
    grabs_.erase(it);
}

bool HotkeyManager::grabVariants(const Grab& g, QString* reason)
{
    const QList<std::uint16_t> variants = keyboard_->lockVariants();
    QList<xcb_void_cookie_t> cookies;
    for (std::uint16_t lock : variants) {
        // owner_events off: the press and its release come to the root even
        // while one of our own windows has the focus.
        cookies.append(xcb_grab_key_checked(conn_, 0, root_, g.mask | lock, g.keycode,
                                            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    unsigned errorCode = 0;
    for (const xcb_void_cookie_t& cookie : cookies) {
        const int error = win::x::checkRequest(conn_, cookie);
        if (errorCode == 0)
            errorCode = unsigned(error);
    }
    if (errorCode == 0)
        return true;
    ungrabVariants(g);
    *reason = systemErrorText(errorCode);
    return false;
}

void HotkeyManager::ungrabVariants(const Grab& g)
{
    // Ungrabbing only ever releases this client's own grabs.
    for (std::uint16_t lock : keyboard_->lockVariants())
        xcb_ungrab_key(conn_, g.keycode, root_, g.mask | lock);
    xcb_flush(conn_);
}

QKeySequence HotkeyManager::sequence(HotkeyAction action) const
{
    return sequences_.value(action);
}

bool HotkeyManager::isRegistered(HotkeyAction action) const
{
    return registered_.value(action, false);
}

void HotkeyManager::setPaused(bool paused)
{
    if (paused == paused_)
        return;
    paused_ = paused;
    logInfo(kCategory, paused ? QStringLiteral("hotkeys paused while a shortcut is recorded")
                              : QStringLiteral("hotkeys resumed"));
}

bool HotkeyManager::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!message || !conn_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* ev = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
        return handleKey(ev);
    if (isMappingChange(ev))
        regrabAll(); // Qt needs the event as well
    return false;
}

bool HotkeyManager::isMappingChange(const xcb_generic_event_t* ev) const
{
    const std::uint8_t type = ev->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY)
        return reinterpret_cast<const xcb_mapping_notify_event_t*>(ev)->request != XCB_MAPPING_POINTER;
    if (xkbEventBase_ == 0 || type != xkbEventBase_)
        return false;
    // Every XKB event shares the event code; its own type is the second byte.
    const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(ev)[1];
    return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
}

bool HotkeyManager::handleKey(const xcb_generic_event_t* ev)
{
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(ev);
    const bool press = (ev->response_type & 0x7f) == XCB_KEY_PRESS;
    if (!press) {
        // A grab of our own (a popup, the snip overlay) takes the release
        // of a hotkey held while it started: it still ends the key's press.
        // The modifiers may already be up: match the key alone.
        return keysDown_.remove(key->detail) && key->event == root_;
    }
    if (paused_)
        return false;
    // A press reaches a window of ours instead of the root only while we hold
    // the keyboard ourselves (the snip overlay, a menu): a hotkey still works
    // there, so the Paste hotkey can pin the overlay's selection.
    const Grab pressed{key->detail, std::uint16_t(key->state & win::kHotkeyModifierMask)};
    for (auto it = grabs_.cbegin(); it != grabs_.cend(); ++it) {
        if (it.value() != pressed || !registered_.value(it.key()))
            continue;
        const bool repeat = isRepeat(pressed.keycode, key->time);
        keysDown_.insert(pressed.keycode, key->time);
        if (!repeat)
            Q_EMIT activated(it.key());
        return true;
    }
    return false;
}

bool HotkeyManager::isRepeat(xcb_keycode_t keycode, xcb_timestamp_t time) const
{
    // With detectable auto-repeat a held key sends presses without releases.
    // A release that went to another client's grab is never seen, so a
    // press counts as a repeat only within the repeat delay of the last one.
    constexpr xcb_timestamp_t kSlackMs = 250;
    const auto it = keysDown_.constFind(keycode);
    return it != keysDown_.constEnd() && xcb_timestamp_t(time - it.value()) <= keyboard_->repeatDelayMs() + kSlackMs;
}

void HotkeyManager::regrabAll()
{
    const QList<std::uint16_t> oldVariants = keyboard_->lockVariants();
    keyboard_->refresh();
    const bool locksChanged = oldVariants != keyboard_->lockVariants();

    // Every grab that moved is let go before any is taken again: a layout
    // that swaps two hotkeys' keys must not refuse one as "already used".
    // Actions without a grab are tried again, as their key may be back.
    QList<HotkeyAction> retry;
    QSet<HotkeyAction> wereRegistered;
    for (HotkeyAction action : kHotkeyActions) {
        if (sequences_.value(action).isEmpty())
            continue;
        if (registered_.value(action)) {
            if (!locksChanged && grabs_.value(action) == grabOf(sequences_.value(action)))
                continue;
            const Grab old = grabs_.take(action);
            for (std::uint16_t lock : oldVariants)
                xcb_ungrab_key(conn_, old.keycode, root_, old.mask | lock);
            keysDown_.remove(old.keycode);
            registered_[action] = false;
            wereRegistered.insert(action);
        }
        retry.append(action);
    }

    QList<std::pair<HotkeyAction, QString>> failures;
    QList<HotkeyAction> back;
    for (HotkeyAction action : std::as_const(retry)) {
        const GrabResult result = grab(action, sequences_.value(action));
        if (result.ok) {
            registered_[action] = true;
            config_->setValue(hotkeyConfigKey(action), formatHotkey(sequences_.value(action)));
            if (!wereRegistered.contains(action))
                back.append(action);
        } else if (wereRegistered.contains(action)) {
            failures.append({action, result.reason});
        }
    }
    xcb_flush(conn_);
    // Signalled after the loops: a receiver may call setHotkey.
    for (HotkeyAction action : std::as_const(back))
        Q_EMIT hotkeyChanged(action);
    for (const auto& [action, reason] : failures) {
        Q_EMIT hotkeyChanged(action);
        Q_EMIT registrationFailed(action, sequences_.value(action), reason);
    }
}

} // namespace kv

#include "moc_HotkeyManager.cpp"
