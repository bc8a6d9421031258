// The hotkey vocabulary: actions, stored text, and the mapping to virtual
// keys and on to this X server's keycodes.
#include "core/Config.h"
#include "input/HotkeyManager.h"
#include "input/Hotkeys.h"
#include "input/X11Keys.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

using namespace kv;

namespace {

// Drives the hotkey conversions through tables of inputs and expected results: action number to
// config key and display name, stored text to key sequence and back, and key sequence to virtual
// key with modifier flags and back. Two sweeps then take the virtual keys that have a reverse
// mapping and check that they survive the round trip and can be found on the running X server's
// keyboard. The last test checks how a hotkey manager fails when Qt has no display. The keycode
// sweep opens its own connection, so it needs an X server even though the program has no GUI
// application.
constexpr int kCtrl = Qt::ControlModifier;
constexpr int kShift = Qt::ShiftModifier;
constexpr int kAlt = Qt::AltModifier;
constexpr int kMeta = Qt::MetaModifier;
constexpr int kKeypad = Qt::KeypadModifier;

// Splits one integer into key and modifier bits, the form the tables are written in. Ctrl+S is
// 0x53 | 0x04000000 = 0x04000053. The modifier constants are plain ints so that OR-ing them with a
// key gives an int that fits both this parameter and the int test columns.
QKeySequence chord(int combined)
{
    return QKeySequence(QKeyCombination::fromCombined(combined));
}

// Every virtual key that maps back to a Qt key: letters, digits, F1..F24
// and the reverse rows of both tables.
QList<std::uint32_t> reversibleVirtualKeys()
{
    // Probes the production mapping instead of repeating its tables, so a new reverse row joins
    // both sweeps by itself. Virtual key 0 is left out because it stands for no key.
    QList<std::uint32_t> vks;
    for (std::uint32_t vk = 1; vk < 256; ++vk) {
        if (!fromNativeHotkey({vk, 0}).isEmpty())
            vks.append(vk);
    }
    return vks;
}

} // namespace

// Qt Test pairs each slot with the slot of the same name plus "_data" and runs it once per row.
// Renaming one of a pair breaks the link, and the names and types in QFETCH must match the columns
// added.
class TestHotkeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void actionsHaveKeysAndNames_data();
    void actionsHaveKeysAndNames();
    void parse_data();
    void parse();
    void format_data();
    void format();
    void toNative_data();
    void toNative();
    void fromNative_data();
    void fromNative();
    void everyVirtualKeyRoundTrips();
    void everyVirtualKeyHasAKeycode();
    void withoutADisplayHotkeysSaySo();
};

void TestHotkeys::actionsHaveKeysAndNames_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("snip") << 0 << "Hotkey/snip" << "Snip";
    QTest::newRow("paste") << 1 << "Hotkey/paste" << "Paste";
    QTest::newRow("toggle") << 2 << "Hotkey/toggle_pasters" << "Hide/Show all pasters";
    QTest::newRow("group") << 3 << "Hotkey/switch_group" << "Switch paster group";
    // The config key and the display name disagree on purpose: a hotkey already stored under this
    // key would no longer be found if the key were renamed to match.
    QTest::newRow("snip and copy keeps its old key") << 4 << "Hotkey/snip_and_pin" << "Snip and copy";
    QTest::newRow("file") << 5 << "Hotkey/snip_to_file" << "Snip to file";
    QTest::newRow("full screen") << 6 << "Hotkey/snip_fullscreen" << "Snip full screen";
    QTest::newRow("ocr") << 7 << "Hotkey/ocr" << "Recognize text";
    // Numbers just outside 0 to 7 must give empty strings, so a bad action number is harmless to
    // look up.
    QTest::newRow("below range") << -1 << "" << "";
    QTest::newRow("above range") << 8 << "" << "";
}

void TestHotkeys::actionsHaveKeysAndNames()
{
    QFETCH(int, action);
    QFETCH(QString, key);
    QFETCH(QString, name);
    const char* configKey = hotkeyConfigKey(HotkeyAction(action));
    // Checked separately because fromLatin1 turns a null pointer into a null QString, which
    // compares equal to "". Without this line the out-of-range rows would also pass for a null
    // pointer.
    QVERIFY(configKey != nullptr);
    QCOMPARE(QString::fromLatin1(configKey), key);
    QCOMPARE(hotkeyDisplayName(HotkeyAction(action)), name);
}

void TestHotkeys::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("combined"); // 0: the empty sequence
    QTest::newRow("F1") << "16777264, 0" << int(Qt::Key_F1);
    QTest::newRow("F3") << "16777266, 0" << int(Qt::Key_F3);
    QTest::newRow("no blank") << "16777264,0" << int(Qt::Key_F1);
    QTest::newRow("blanks around") << "  16777264 ,  0 " << int(Qt::Key_F1);
    // The empty part between the two commas is skipped, which leaves two numbers. A part holding
    // just a blank does count, so "16777264, 0, " below has three parts and is rejected.
    QTest::newRow("double comma") << "16777264,, 0" << int(Qt::Key_F1);
    QTest::newRow("ctrl+shift+s") << "83, 100663296" << (Qt::Key_S | kCtrl | kShift);
    // The same bits written as signed and unsigned: both numbers are 0x84000000, which is bit 31
    // plus Ctrl (0x04000000). Both spellings must parse, and only Ctrl may remain.
    QTest::newRow("bit 31 dropped (signed)") << "83, -2080374784" << (Qt::Key_S | kCtrl);
    QTest::newRow("bit 31 dropped (unsigned)") << "83, 2214592512" << (Qt::Key_S | kCtrl);
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("one number") << "16777264" << 0;
    QTest::newRow("three numbers") << "1, 2, 3" << 0;
    QTest::newRow("blank third part") << "16777264, 0, " << 0;
    QTest::newRow("not a number") << "F1, 0" << 0;
    QTest::newRow("key 0") << "0, 0" << 0;
    // A key beyond the key bits must not turn into modifiers (Shift+S).
    QTest::newRow("key with modifier bits") << "33554515, 0" << 0;
    QTest::newRow("negative key") << "-83, 0" << 0;
}

void TestHotkeys::parse()
{
    QFETCH(QString, text);
    QFETCH(int, combined);
    const QKeySequence seq = parseHotkey(text);
    if (combined == 0)
        QVERIFY2(seq.isEmpty(), qPrintable(seq.toString()));
    else
        QCOMPARE(seq, chord(combined));
}

void TestHotkeys::format_data()
{
    QTest::addColumn<QKeySequence>("seq");
    QTest::addColumn<QString>("text");
    QTest::newRow("ctrl+shift+s") << chord(Qt::Key_S | kCtrl | kShift) << "83, 100663296";
    // The stored form has room for one chord, so Ctrl+L is dropped and Ctrl+K remains: 75 and
    // 67108864.
    QTest::newRow("only the first chord") << QKeySequence(Qt::Key_K | kCtrl, Qt::Key_L | kCtrl) << "75, 67108864";
    // The keypad flag is stored with the modifiers: 0x20000000 + 0x10000000 = 805306368.
    QTest::newRow("keypad and meta") << chord(Qt::Key_5 | kKeypad | kMeta) << "53, 805306368";
    QTest::newRow("empty") << QKeySequence() << "";
}

void TestHotkeys::format()
{
    QFETCH(QKeySequence, seq);
    QFETCH(QString, text);
    QCOMPARE(formatHotkey(seq), text);
}

void TestHotkeys::toNative_data()
{
    QTest::addColumn<QKeySequence>("seq");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("vk");
    QTest::addColumn<uint>("mods");
    QTest::newRow("ctrl+alt+a") << chord(Qt::Key_A | kCtrl | kAlt) << true << 0x41u << 0x3u;
    // Native flags are Alt 1, Ctrl 2, Shift 4 and Meta 8, so Meta+Shift is 0xC.
    QTest::newRow("meta+shift+s") << chord(Qt::Key_S | kMeta | kShift) << true << 0x53u << 0xCu;
    QTest::newRow("F13") << chord(Qt::Key_F13) << true << 0x7Cu << 0u;
    QTest::newRow("F24") << chord(Qt::Key_F24) << true << 0x87u << 0u;
    QTest::newRow("pause") << chord(Qt::Key_Pause) << true << 0x13u << 0u;
    QTest::newRow("keypad 5") << chord(Qt::Key_5 | kKeypad) << true << 0x65u << 0u;
    // A keypad key without a row of its own falls back to the ordinary row, here 0x24.
    QTest::newRow("keypad home has no keypad row") << chord(Qt::Key_Home | kKeypad) << true << 0x24u << 0u;
    QTest::newRow("keypad enter") << chord(Qt::Key_Enter | kKeypad) << true << 0x0Du << 0u;
    QTest::newRow("enter") << chord(Qt::Key_Enter) << true << 0x0Du << 0u;
    // Several Qt keys may share one virtual key, so this direction can't always be undone: 0x6E
    // comes back as keypad period, and 0xBB, reached from plus, comes back as equal.
    QTest::newRow("keypad comma") << chord(Qt::Key_Comma | kKeypad) << true << 0x6Eu << 0u;
    QTest::newRow("plus is OEM_PLUS") << chord(Qt::Key_Plus) << true << 0xBBu << 0u;
    QTest::newRow("asterisk without keypad") << chord(Qt::Key_Asterisk) << false << 0u << 0u;
    QTest::newRow("exclam") << chord(Qt::Key_Exclam | kCtrl) << false << 0u << 0u;
    // A modifier key alone is no hotkey, even when its own modifier bit is set.
    QTest::newRow("lone shift") << chord(Qt::Key_Shift | kShift) << false << 0u << 0u;
    QTest::newRow("altgr") << chord(Qt::Key_AltGr) << false << 0u << 0u;
    QTest::newRow("lone super") << chord(Qt::Key_Super_L | kMeta) << false << 0u << 0u;
    QTest::newRow("unknown") << chord(Qt::Key_unknown) << false << 0u << 0u;
    QTest::newRow("empty") << QKeySequence() << false << 0u << 0u;
}

void TestHotkeys::toNative()
{
    QFETCH(QKeySequence, seq);
    QFETCH(bool, ok);
    QFETCH(uint, vk);
    QFETCH(uint, mods);
    // The failure rows expect 0 and 0, so a conversion that returns false without clearing the
    // output is caught by these filler values.
    NativeHotkey native{0xDEAD, 0xBEEF}; // must be overwritten either way
    QCOMPARE(toNativeHotkey(seq, native), ok);
    QCOMPARE(uint(native.virtualKey), vk);
    QCOMPARE(uint(native.modifiers), mods);
}

void TestHotkeys::fromNative_data()
{
    QTest::addColumn<uint>("vk");
    QTest::addColumn<uint>("mods");
    QTest::addColumn<QKeySequence>("seq");
    QTest::newRow("return, not enter") << 0x0Du << 0u << chord(Qt::Key_Return);
    QTest::newRow("decimal") << 0x6Eu << 0u << chord(Qt::Key_Period | kKeypad);
    QTest::newRow("ctrl+numpad 0") << 0x60u << 0x2u << chord(Qt::Key_0 | kKeypad | kCtrl);
    QTest::newRow("OEM_PLUS is equal") << 0xBBu << 0u << chord(Qt::Key_Equal);
    // 0x4F is 0x40 plus all four known flags (0xF). The extra bit must neither fail the conversion
    // nor show up in the sequence.
    QTest::newRow("all flags, unknown flag ignored") << 0x41u << 0x4Fu << chord(Qt::Key_A | kShift | kCtrl | kAlt | kMeta);
    QTest::newRow("left win") << 0x5Bu << 0u << QKeySequence();
    QTest::newRow("zero") << 0u << 0x2u << QKeySequence();
}

void TestHotkeys::fromNative()
{
    QFETCH(uint, vk);
    QFETCH(uint, mods);
    QFETCH(QKeySequence, seq);
    QCOMPARE(fromNativeHotkey({vk, mods}), seq);
}

// Starts from the virtual key because only that direction is one to one. The expected size keeps
// the loop from passing on a short or empty list.
void TestHotkeys::everyVirtualKeyRoundTrips()
{
    const QList<std::uint32_t> vks = reversibleVirtualKeys();
    // 36 letters and digits, F1..F24, 15 keypad rows and 50 key rows.
    QCOMPARE(vks.size(), 36 + 24 + 15 + 50);
    for (std::uint32_t vk : vks) {
        // No modifier, Ctrl alone and all four together.
        for (std::uint32_t mods : {0x0u, 0x2u, 0xFu}) {
            const QKeySequence seq = fromNativeHotkey({vk, mods});
            NativeHotkey back;
            QVERIFY2(toNativeHotkey(seq, back), qPrintable(seq.toString()));
            QCOMPARE(back.virtualKey, vk);
            QCOMPARE(back.modifiers, mods);
            // The same sequence must also survive being saved as text and read again, keypad flag
            // included.
            QCOMPARE(parseHotkey(formatHotkey(seq)), seq);
        }
    }
}

void TestHotkeys::everyVirtualKeyHasAKeycode()
{
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, so the error state has to be asked for.
    QVERIFY(!xcb_connection_has_error(conn));
    QStringList missing;
    {
        // The inner block ends the map's life before the connection it was given is closed.
        win::KeyboardMap keyboard(conn);
        for (std::uint32_t vk : reversibleVirtualKeys()) {
            const xcb_keysym_t sym = win::keysymForVirtualKey(vk);
            // A virtual key without a keysym is a gap in the tables and fails at once. A keysym
            // without a keycode depends on the keyboard, so it is collected and judged below.
            QVERIFY2(sym != 0, qPrintable(QString::number(vk, 16)));
            if (keyboard.keycodeFor(sym) == 0)
                missing.append(QString::number(vk, 16));
        }
        // Num Lock is a lock key on the default keyboard, so each grab
        // needs the variants with and without it and Caps Lock.
        QVERIFY(keyboard.lockVariants().size() >= 4);
    }
    xcb_disconnect(conn);
    qInfo() << "virtual keys without a keycode on this keyboard:" << missing;
    // Only keys a plain keyboard may lack: Clear, F13..F24 (evdev gives
    // those keys XF86 launcher symbols instead) and the browser and media
    // keys. Every other key of the tables must be found.
    for (const QString& vk : std::as_const(missing)) {
        const uint code = vk.toUInt(nullptr, 16);
        // For example, 0x7C is F13 and 0x87 is F24.
        const bool mayLack = code == 0x0C || (code >= 0x7C && code <= 0x87) || (code >= 0xA6 && code <= 0xB5);
        QVERIFY2(mayLack, qPrintable(vk));
    }
}

void TestHotkeys::withoutADisplayHotkeysSaySo()
{
    // This program has no GUI application, so no X connection of Qt's.
    QTemporaryDir dir;
    // A config file in a temporary directory keeps the test away from real settings. The directory
    // is declared first, so it outlives the config and the manager that points to it.
    Config config(dir.filePath(QStringLiteral("config.ini")));
    HotkeyManager manager(&config);
    // The spy must be connected before setHotkey, since the failure is expected to have been
    // reported by the time that call returns.
    QSignalSpy failed(&manager, &HotkeyManager::registrationFailed);
    // F1 is a valid chord, so the refusal comes from the missing display and not from the key.
    QVERIFY(!manager.setHotkey(HotkeyAction::Snip, chord(Qt::Key_F1)));
    QCOMPARE(failed.count(), 1);
    // The third signal argument carries the message. The count check above returns on a mismatch,
    // so element 0 exists here.
    QVERIFY2(failed.at(0).at(2).toString().contains(QStringLiteral("No display")), qPrintable(failed.at(0).at(2).toString()));
}

QTEST_GUILESS_MAIN(TestHotkeys)
#include "test_hotkeys.moc"
