// The built-in engine's decoding rules on lines of the kinds people snip,
// drawn as a screen draws them (full or slight hinting, greyscale or
// subpixel antialiasing, device pixel ratio 1 or 2): each row a line whose
// correct reading a rule once turned wrong (quotes curled in JSON, a digit
// of a device or a hex literal made a letter, "GHz" made "GHZ", en dashes in
// UUIDs and ports, spaces inside hashes and before brackets, a pound sign
// made a euro), read through the whole engine. The row names the part of
// the reading it is about; the rest is the recogniser's own business.

#include "ocr/RapidOcrEngine.h"

#include "OcrFixtures.h"
#include "ScreenLine.h"

#include <QtTest>

using namespace kv;

namespace {

using Look = test::ScreenLook;
using test::screenLine;

const QStringList kFamilies{"Fira Code", "Nimbus Mono PS", "DejaVu Sans Mono", "Noto Sans Mono",
                            "Cantarell", "DejaVu Sans",    "Liberation Mono",  "Hack",
                            "Noto Sans", "WenQuanYi Micro Hei", "FreeMono", "Go",
                            "WenQuanYi Zen Hei", "Liberation Sans", "Arimo", "Nimbus Sans", "Cousine", "AR PL UMing CN",
                            "Courier Prime Code", "Clear Sans", "P052", "AR PL UKai CN", "Droid Sans Fallback", "Inter",
                            "Liberation Serif", "Nimbus Sans Narrow", "Go Mono", "C059",
                            "AR PL UMing TW", "AR PL UKai TW", "Noto Serif", "Inconsolata", "Noto Mono",
                            "Anonymous Pro Minus", "Hermit", "mononoki", "Courier Prime", "AR PL UKai HK",
                            "LXGW WenKai Mono", "Inter Display", "Tinos", "Noto Sans Display", "Nimbus Roman",
                            "URW Gothic", "Courier Prime Sans", "Anonymous Pro", "Lato", "Liberation Sans Narrow",
                            "Go Medium", "Roboto", "LXGW WenKai", "M PLUS 2", "Clear Sans Medium", "AR PL UKai TW MBE",
                            "M PLUS 1 Code", "AR PL UMing HK", "URW Bookman", "FreeSerif"};

} // namespace

class DecodingRulesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keepsWhatTheInkShows_data();
    void keepsWhatTheInkShows();

private:
    std::unique_ptr<RapidOcrEngine> engine_;
};

void DecodingRulesTest::initTestCase()
{
    KV_REQUIRE_FONTS(kFamilies);
    engine_ = std::make_unique<RapidOcrEngine>(nullptr, test::installedModels());
    QVERIFY2(engine_->isAvailable(), qPrintable(engine_->unavailableReason()));
}

void DecodingRulesTest::keepsWhatTheInkShows_data()
{
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("kept");      // must be in the reading
    QTest::addColumn<QString>("forbidden"); // must not be (empty: no such check)
    struct Row {
        const char* name;
        QString text;
        Look look;
        QString kept, forbidden;
    };
    const Row rows[] = {
        {"JSON keys keep straight quotes", "{\"id\": 2122, \"name\": \"upload\", \"ok\": true}",
         {"Fira Code", 12, 1, true, false, true}, "\"name\"", QStringLiteral("“")},
        {"no spaces inside a hash", "sha256: cc8e6cd17e2e687a4f5588f80d5dba5d", {"Nimbus Mono PS", 13, 1, false, true, false},
         "cc8e6cd17e2e687a4f5588f80d5dba5d", ""},
        {"a UUID keeps its hyphens", "id: b4ff7d91-592c-2efc-5d6e-3946ffb35b86", {"Fira Code", 9, 1, true, true, false},
         "", QStringLiteral("–")},
        {"an option's two hyphens stay hyphens", "journalctl --since \"2 min ago\" -u module",
         {"FreeMono", 14, 1, true, true, true}, "--since", QStringLiteral("–")},
        {"a UUID's hyphen between letters in a thin monospace", "id: 9c9e5a86-0e9a-c5ac-fd8a-1a227b2c7af7",
         {"FreeMono", 14, 1, true, false, true}, "c5ac-fd8a", QStringLiteral("–")},
        {"a UUID's f after a hyphen is no pound sign", "id: a09add5d-b384-3040-a4ac-f9133d21024c",
         {"Nimbus Mono PS", 16, 1, true, true, false}, "a4ac-f9133d21024c", QStringLiteral("£")},
        {"a date missing a hyphen gets no en dash", "Due: 2019-04-12", {"Nimbus Mono PS", 9, 1, false, false, false},
         "", QStringLiteral("–")},
        {"a USB port keeps its hyphen", "usb 3-5: Product: Keyboard", {"Fira Code", 15, 1, true, true, false},
         "3-5:", QStringLiteral("–")},
        {"an em dash gets no second dash", "v6.6.5 — What's new", {"Arimo", 14, 1, true, true, true},
         QStringLiteral("6.6.5 — What"), QStringLiteral("–")},
        {"a monospace minus between spaces stays", "UPDATE report SET qty = qty - 1;",
         {"FreeMono", 12, 1, false, true, true}, "qty - 1;", QStringLiteral("–")},
        // A number with a smaller one after it is an id and its suffix, no range.
        {"a build number keeps its hyphen", "build 20231228-1", {"Go Mono", 14, 1, true, true, true}, "20231228-1",
         QStringLiteral("–")},
        {"a ticket's suffix keeps its hyphen", "Ticket 92357-61", {"Liberation Sans", 10, 1, true, false, true},
         "92357-61", QStringLiteral("–")},
        // A range's hyphen where the ink cannot tell it from an en dash: a
        // monospace face whose hyphen fills its cell, a line too small.
        {"a range's hyphen as wide as the cell", "pages 14-247", {"Nimbus Mono PS", 15, 1, false, true, false},
         "14-247", QStringLiteral("–")},
        {"a range's hyphen in a wide monospace hyphen", "rows 62-201 of 1739", {"FreeMono", 12, 1, true, true, true},
         "62-201", QStringLiteral("–")},
        {"a small range's hyphen", "Years 2005-2020", {"Cantarell", 11, 1, false, false, true}, "2005-2020",
         QStringLiteral("–")},
        {"a small range's hyphen in DejaVu Sans", "rows 65-449 of 3072", {"DejaVu Sans", 10, 1, false, false, false},
         "65-449", QStringLiteral("–")},
        {"no space before a call's bracket", "if (cacheData() == 9) {", {"DejaVu Sans Mono", 11, 1, true, false, true},
         "cacheData()", ""},
        {"no space before an index", "assert(configData[1] != nullptr);", {"Noto Sans Mono", 13, 1, false, false, false},
         "configData[1]", ""},
        {"GHz stays", "CPU 3.4 GHz, 16 GB RAM", {"Cantarell", 13, 1, false, false, false}, "GHz", ""},
        {"YoY stays", "Revenue up 12% YoY", {"Liberation Sans", 12, 1, true, false, true}, "YoY", ""},
        {"YoY stays where the Y's arm reaches over the o", "Revenue up 38% YoY", {"Go", 11, 1, false, false, false},
         "YoY", ""},
        {"YoY stays where a kerned Y's arm reaches over the o", "Revenue up 157% YoY", {"Inter", 14, 2, true, false, false},
         "YoY", ""},
        {"YoY stays where the Y's arm touches the o's corner", "Revenue +18% YoY, QoQ 8%",
         {"C059", 10, 1, true, true, false}, "YoY", ""},
        {"WoW stays where the W's arm touches the o's corner", "WoW change: 46%", {"C059", 10, 1, false, false, false},
         "WoW", ""},
        {"a thin capital O joined by faint ink stays a capital", "2024-11-19 20:34 ERROR module: error code 101",
         {"FreeMono", 12, 1, true, true, false}, "ERROR", ""},
        // A W stands low in its middle columns; its sides reach the capitals'
        // top. A v kerned against a capital is no capital.
        {"a W whose middle stands low is a capital", "2024-12-18 16:45 WARN disk /dev/sdb4 at 487%",
         {"Noto Mono", 14, 2, true, true, true}, "WARN", ""},
        {"a W whose middle stands low is a capital, Anonymous Pro", "2024-11-14 14:25 WARN disk /dev/sdb4 at 411%",
         {"Anonymous Pro Minus", 13, 2, false, false, true}, "WARN", ""},
        {"a v kerned against a capital stays small", "Size: 8 vCPU, 21 GB RAM", {"Inter", 13, 1, true, true, true},
         "vCPU", ""},
        {"a mixed-case unit stays", "Sales QoQ +1.9%", {"Cantarell", 13, 2, false, false, false}, "QoQ", ""},
        {"a mixed-case unit stays where the o is hinted up", "Sales QoQ +5.0%", {"Liberation Mono", 11, 1, true, true, false},
         "QoQ", ""},
        {"MHz stays where the z is hinted up", "Wi-Fi 110 MHz, 4 dBm", {"Cousine", 11, 1, false, false, false}, "MHz", ""},
        {"a function key keeps its digit beside a zero read o", "Press F10 to go full screen",
         {"Fira Code", 12, 2, false, true, true}, "F1", "Fi"},
        {"a hex literal keeps its zero", "mask = 0xFF;", {"DejaVu Sans Mono", 11, 1, true, true, true}, "0xFF", ""},
        {"a device name stays one word", "sudo mount /dev/sdb1 /mnt/cache", {"Noto Sans Mono", 11, 1, true, true, false},
         "/dev/sdb1", ""},
        {"OK is no zero", "Status: OK, error code 404", {"DejaVu Sans Mono", 12, 1, true, false, false}, "OK,", ""},
        // A monospace face marks its zeros; the ring without the mark is O.
        {"OK after a status code is no zero", "HTTP/2 200 OK in 120 ms", {"JetBrains Mono", 9, 2, false, true, true},
         "200 OK", ""},
        {"OK after a percentage is no zero", "CPU 0% OK", {"Liberation Mono", 13, 1, true, false, false}, "0% OK", ""},
        {"a hex byte's zero stays", "0F 1A 0D 0A 00 FF 10 20", {"Go Mono", 14, 1, true, true, false}, "0A 00", ""},
        {"OFF beside a zero stays", "ON 100, OFF 0", {"JetBrains Mono", 13, 2, false, false, false}, "OFF", ""},
        {"a pound sign before a minus stays", QStringLiteral("-£42.10"), {"DejaVu Sans", 13, 1, false, false, false},
         QStringLiteral("£42.10"), QStringLiteral("€")},
        {"a 1 beside a digit leaves no space in a number", "2022-06-24 11:26", {"Clear Sans", 12, 1, true, false, true},
         "11:26", ""},
        {"no space before an underscore", "Backup_2023-03-16.tar", {"Clear Sans", 9, 1, true, true, true}, "Backup_",
         ""},
        {"an E whose stem stands across two pixel columns is no euro", "error[E0571]: borrow of moved value",
         {"Courier Prime Code", 14, 1, true, false, true}, "[E0571]", QStringLiteral("€")},
        // An error code's E before its number: round at a small size, yet
        // no price is written with a colon after it or a leading zero.
        {"an error code's E is no pound sign", "E6390: backup timed out after 40s",
         {"Courier Prime", 9, 1, true, false, false}, "E6390:", QStringLiteral("£")},
        {"an error code's E is no euro", "E7566: gateway timed out after 49s",
         {"LXGW WenKai Mono", 10, 1, true, true, true}, "E7566:", QStringLiteral("€")},
        {"a number's unit is no letter of a word", "Battery 29% (1h 28m left)",
         {"Inter Display", 10, 1, true, true, true}, "(1h", ""},
        {"a time's unit after one digit is no word", "Fatima: sure, see you at 1pm!",
         {"Tinos", 14, 1, false, false, true}, "1pm", ""},
        {"a time's unit after two digits, one read as a letter", "Erik: sure, see you at 11pm!",
         {"Go Medium", 13, 2, false, true, true}, "11pm", ""},
        {"a licence key's digit among capitals stays", "5RGVC-CDCD6-D3338-X35N7",
         {"Anonymous Pro", 10, 1, true, true, false}, "5RGVC", ""},
        {"a CSS zero keeps its unit", ".users { margin: 22px 0px; }", {"mononoki", 11, 2, false, true, true}, "0px", ""},
        {"a format's precision is a digit", "print(f\"{session}: {value:.1f}\")", {"Go Mono", 14, 1, true, false, true},
         ".1f}", ""},
        // The model places the z's step at the end of the H's stem, whose
        // top is a capital's.
        {"GHz keeps its small z", QStringLiteral("42 fps · 5.9 GHz"), {"Noto Sans Display", 10, 1, false, true, true},
         "GHz", ""},
        {"GHz keeps its small z, serif at ratio 2", QStringLiteral("109 fps · 2.4 GHz"),
         {"Nimbus Roman", 15, 2, true, true, false}, "GHz", ""},
        // A pound whose crossbar reaches further left than its foot, its
        // stem standing in from its left side: the model holds "E" or "f"
        // for it, and a euro's round side is not there.
        {"a geometric pound sign is no euro", QStringLiteral("Shipping £7.18 (2–4 days)"),
         {"URW Gothic", 12, 1, true, true, false}, QStringLiteral("£7.18"), QStringLiteral("€")},
        {"a narrow pound sign on its stem is no euro", QStringLiteral("Subtotal £873.47 · VAT 20%"),
         {"Courier Prime Sans", 16, 1, false, false, false}, "873.47", QStringLiteral("€")},
        {"a serif pound sign on its stem read f", QStringLiteral("Shipping £9.97 (2–4 days)"),
         {"C059", 15, 1, true, false, true}, QStringLiteral("£9.97"), ""},
        // Monospace faces' euros the model reads as the element-of sign.
        {"a euro read as element-of before a spaced price", QStringLiteral("Paid € 2,861.11 today"),
         {"Cousine", 14, 2, true, true, false}, QStringLiteral("€ 2,861.11"), QStringLiteral("∈")},
        {"a euro read as element-of before a price", QStringLiteral("Total: €55,429.66"),
         {"FreeMono", 16, 1, false, false, true}, QStringLiteral("€55,429.66"), QStringLiteral("∈")},
        // A sentence's comma after the price.
        {"a euro read as element-of before a price and a comma", QStringLiteral("Subtotal €893.30, tax €6.062,28"),
         {"FreeMono", 15, 1, false, false, true}, QStringLiteral("€893.30,"), QStringLiteral("∈")},
        {"a pound read f before a price and a comma", QStringLiteral("Subtotal £90.41, tax £617.17"),
         {"Anonymous Pro", 12, 2, true, false, true}, QStringLiteral("£90.41,"), ""},
        {"a key's E before digits is no pound sign", "E2LDB-2MZKN-7TC95-KTGEM",
         {"Courier Prime", 10, 2, true, true, false}, "E2LDB", QStringLiteral("£")},
        {"a hash's f is no pound sign", "f0fa845 (HEAD -> main, origin/main) Fix export",
         {"Anonymous Pro", 15, 2, true, false, true}, "f0fa845", QStringLiteral("£")},
        // The model drops a euro sign before a price often; one whose long
        // bars reach into its right quarter or whose top row is faint is put
        // back too, and a bracket it left unread is no sign.
        {"a euro sign opening the line", QStringLiteral("€69,87/Monat"), {"Liberation Serif", 11, 2, false, false, true},
         QStringLiteral("€69,87"), ""},
        {"a large euro sign opening the line", QStringLiteral("€29,21/Monat"), {"Lato", 16, 1, false, true, false},
         QStringLiteral("€29,21"), ""},
        {"a euro sign alone before its price", QStringLiteral("Total € 944,36 inkl. MwSt."),
         {"Liberation Sans Narrow", 10, 2, false, true, false}, QStringLiteral("€ 944,36"), ""},
        {"a bracket before a yen sign is no euro", QStringLiteral("(¥63,420.70)"), {"URW Gothic", 15, 1, true, true, false},
         "63,420.70", QStringLiteral("€")},
        {"a bracket before a pound sign is no euro", QStringLiteral("(£37.21)"), {"Inter Display", 16, 1, false, true, false},
         "37.21", QStringLiteral("€")},
        {"a square bracket before a euro sign is no pound", QStringLiteral("[€9,854.40]"),
         {"Mplus Code 60", 14, 1, true, false, false}, "9,854.40", QStringLiteral("£")},
        {"a Kai pound whose side runs down to its foot is put back", QStringLiteral("总计：£68,953.79"),
         {"AR PL UKai HK", 11, 1, false, true, true}, QStringLiteral("£68,953.79"), ""},
        {"a small sans pound drawn as an E is put back", QStringLiteral("£8.088,12/month"),
         {"Clear Sans", 10, 1, false, false, true}, QStringLiteral("£8.088,12"), ""},
        {"no space after a shortcut's plus", "Ctrl+Alt+F6 switches console", {"Liberation Serif", 12, 1, true, true, false},
         "Ctrl+Alt+F6", ""},
        {"full-width brackets around a number and a Han letter stay", QStringLiteral("版本 2.2.8（55 位）"),
         {"WenQuanYi Micro Hei", 16, 1, false, false, true}, QStringLiteral("（55 位）"), ""},
        {"a pound sign in a Chinese line is no euro", QStringLiteral("价格：£4.95（含税）"),
         {"WenQuanYi Micro Hei", 14, 1, false, true, false}, QStringLiteral("（含税）"), QStringLiteral("€")},
        {"a pound sign whose foot touches its amount", QStringLiteral("Invoice total: £42.10 including tax"),
         {"Arimo", 15, 1, false, false, false}, QStringLiteral("£42.10"), ""},
        {"a serif pound sign whose foot touches its amount", QStringLiteral("Invoice total: £42.10 including tax"),
         {"P052", 12, 1, false, false, false}, QStringLiteral("£42.10"), ""},
        {"a pound sign after a colon at ratio 2", QStringLiteral("Total: £18,204.75"),
         {"DejaVu Sans", 13, 2, false, false, false}, QStringLiteral("£18,204.75"), ""},
        // Nimbus Sans (Helvetica's stand-in) draws a pound the model drops
        // unread; its foot bar fades at its left end, which made it a euro.
        {"a dropped pound sign is no euro, dark", QStringLiteral("Total: £18,204.75 including VAT"),
         {"Nimbus Sans", 18, 1, true, false, false}, QStringLiteral("£18,204.75"), QStringLiteral("€")},
        {"a dropped pound sign is no euro", QStringLiteral("Total: £18,204.75 including VAT"),
         {"Nimbus Sans", 19, 1, false, false, false}, QStringLiteral("£18,204.75"), QStringLiteral("€")},
        {"a dropped pound sign is no euro, subpixel", QStringLiteral("Total: £18,204.75 including VAT"),
         {"Nimbus Sans", 20, 1, false, true, true}, QStringLiteral("£18,204.75"), QStringLiteral("€")},
        // A serif or narrow pound read "f" curls its bowl into the corner an
        // "E" inks; before a price its foot and its low crossbar tell it.
        {"a serif pound sign read f before a price", QStringLiteral("Total: £797.97"),
         {"Liberation Serif", 13, 2, false, false, false}, QStringLiteral("£797.97"), ""},
        {"a narrow pound sign read f before a price", QStringLiteral("Total: £750.48"),
         {"Nimbus Sans Narrow", 11, 1, false, true, false}, QStringLiteral("£750.48"), ""},
        {"an f before a number stays where its crossbar stands at the x-height", "Lens f1.40 at 50mm",
         {"C059", 10, 2, true, false, false}, "f1.40", QStringLiteral("£")},
        // A serif "f" on a full foot has a pound's ink, but is under half
        // as wide as it is tall.
        {"a serif f on its foot before a number stays", "press f3 to go on", {"Noto Serif", 16, 1, false, true, true},
         "f3", QStringLiteral("£")},
        {"a serif f at ratio 2 before a number stays", "set f5 then save", {"C059", 9, 2, true, true, false}, "f5",
         QStringLiteral("£")},
        {"a serif f on its stem before a price stays", "mode f9.45 set", {"Liberation Serif", 12, 2, false, false, true},
         "f9.45", QStringLiteral("£")},
        {"a euro sign read f is no pound", QStringLiteral("Balance: €761.67"), {"Go Mono", 12, 2, false, true, true}, "",
         QStringLiteral("£")},
        {"a commit hash's f before digits is no pound", "commit f797e3a1 merged", {"Nimbus Mono PS", 13, 1, false, false, false},
         "", QStringLiteral("£")},
        {"a dropped pound sign", QStringLiteral("Total: £18,204.75 including VAT"),
         {"Nimbus Sans", 22, 1, false, false, false}, QStringLiteral("£18,204.75"), ""},
        // A pound's foot antialiased over two rows, or starting a faint
        // column in, or a minus kerned against it, once made it a euro.
        {"a pound whose foot spreads over two rows", QStringLiteral("Total: £683.14"),
         {"Nimbus Sans", 15, 1, false, false, true}, QStringLiteral("£683.14"), QStringLiteral("€")},
        {"a pound whose foot starts a faint column in", QStringLiteral("£ 8.091,50"),
         {"Liberation Sans", 16, 1, false, true, true}, QStringLiteral("£"), QStringLiteral("€")},
        {"a pound kerned against a minus is no euro", QStringLiteral("Refund -£908.99 on Mei"),
         {"Liberation Sans", 9, 1, true, false, true}, "908.99", QStringLiteral("€")},
        // A minus whose bar runs into the sign's ink made the pair one
        // glyph barred from its left end: a pound was taken for a euro,
        // and a euro so joined went unread. A small euro's bars reaching a
        // column out left of its side are no minus.
        {"a minus run into a pound's crossbar", QStringLiteral("-£94"), {"Nimbus Sans", 16, 1, false, false, false},
         QStringLiteral("-£94"), QStringLiteral("€")},
        {"a minus run into a small pound's crossbar", QStringLiteral("-£2.81"), {"Lato", 12, 1, true, false, false},
         QStringLiteral("-£2.81"), QStringLiteral("€")},
        {"a minus run into a pound's bar in a humanist face", QStringLiteral("-£12"),
         {"Open Sans", 16, 1, true, false, false}, QStringLiteral("-£12"), ""},
        {"a minus run into a euro's bars", QStringLiteral("-€4576"), {"Liberation Sans", 10, 1, false, true, false},
         QStringLiteral("-€4576"), ""},
        {"a euro whose bars reach out left after a minus", QStringLiteral("-€6495"),
         {"mononoki", 14, 1, true, false, false}, QStringLiteral("-€6495"), QStringLiteral("£")},
        {"a small euro whose bars reach out left after a minus", QStringLiteral("-€2030"),
         {"Clear Sans", 9, 1, true, false, false}, QStringLiteral("-€2030"), ""},
        {"a euro read E after a colon", QStringLiteral("Balance: €878.00"), {"Noto Sans", 9, 1, false, false, false},
         QStringLiteral("€878.00"), ""},
        // A small pound's foot spread over its two bottom rows (a 9-pixel
        // Ming face, Nimbus Sans's wavy foot), and a bracket whose ink
        // touches the sign after it, once made it a euro.
        {"a small Ming pound is no euro", QStringLiteral("价格：£389.66"), {"AR PL UMing CN", 9, 1, false, true, true}, "",
         QStringLiteral("€")},
        {"a small Ming pound in brackets is no euro", QStringLiteral("价格：£27,703.84（含税）"),
         {"AR PL UMing CN", 9, 1, false, true, false}, "", QStringLiteral("€")},
        // A Kai pound at 10 px (5 by 6 pixels) the model drops has a euro's
        // outline; its foot's faint ink spreads under the digits' baseline.
        {"a small Kai pound is no euro", QStringLiteral("已付 £9.15"), {"AR PL UKai TW", 10, 1, false, true, true}, "",
         QStringLiteral("€")},
        {"a small Kai pound in brackets is no euro", QStringLiteral("(£8640)"), {"AR PL UKai TW", 10, 1, true, true, false},
         "", QStringLiteral("€")},
        // At 9 px, subpixel, its brush foot steps down to its right: the
        // bottom row is inked right of its middle only.
        {"a 9-pixel Kai pound whose foot steps down is no euro", QStringLiteral("退款£3663"),
         {"AR PL UKai TW MBE", 9, 1, false, true, false}, "", QStringLiteral("€")},
        {"a 9-pixel Kai pound after a plus is no euro", QStringLiteral("+£215 (39%)"),
         {"AR PL UKai TW MBE", 9, 1, true, true, false}, "", QStringLiteral("€")},
        // Its first column there may hold faint ink only.
        {"a 9-pixel Kai pound whose foot starts faint is no euro", QStringLiteral("+£25.01"),
         {"AR PL UKai HK", 9, 1, false, true, false}, "", QStringLiteral("€")},
        {"a 10-pixel Kai pound whose foot steps down faint is no euro", QStringLiteral("Refund -£890.10"),
         {"AR PL UKai TW MBE", 10, 1, false, true, true}, "", QStringLiteral("€")},
        // At 10 px, slight hinting, its foot dips at both ends of the bottom
        // row; the model held "E" for it.
        {"a 10-pixel Kai pound whose foot dips at both ends is no euro", QStringLiteral("(£905)"),
         {"AR PL UKai TW MBE", 10, 1, false, true, true}, "905", QStringLiteral("€")},
        {"a 10-pixel Kai pound after a minus whose foot dips at both ends is no euro", QStringLiteral("-£995"),
         {"AR PL UKai HK", 10, 1, false, true, true}, "995", QStringLiteral("€")},
        {"a 10-pixel Kai euro read E stays", QStringLiteral("Paid €5,178.31 on 2026-03-08"),
         {"AR PL UKai TW MBE", 10, 1, false, true, true}, QStringLiteral("€5,178.31"), ""},
        // The model reads "C" for one, and a euro's bars cross its side as
        // the pound's crossbar does: its foot tells it.
        {"a Kai pound read C on a faint foot is no euro", QStringLiteral("Paid £97.19 on 2026-03-08"),
         {"AR PL UKai TW", 10, 1, true, true, true}, "", QStringLiteral("€")},
        // A small euro's side may be faint in the row over its bottom, and
        // its bottom row start in its second column.
        {"a small Ming euro read C on a faint side stays", QStringLiteral("Total: €25,316.78"),
         {"AR PL UMing CN", 9, 1, false, true, false}, QStringLiteral("€25,316.78"), ""},
        {"a small monospace euro on a faint side stays", QStringLiteral("€5797"), {"M PLUS 1 Code", 9, 1, false, false, false},
         QStringLiteral("€5797"), ""},
        {"a small slab euro read C stays", QStringLiteral("Price: €29,394.64 (incl. VAT)"),
         {"Courier Prime Code", 9, 1, true, true, true}, QStringLiteral("€29,394.64"), ""},
        {"a 9-pixel Kai euro stays", QStringLiteral("€4624"), {"AR PL UKai CN", 9, 1, false, false, false},
         QStringLiteral("€4624"), ""},
        {"a small Ming euro the model dropped", QStringLiteral("已付 €727.45"), {"AR PL UMing TW", 11, 1, true, false, false},
         QStringLiteral("€727.45"), ""},
        {"a pound whose foot waves over two rows", QStringLiteral("Fee: £60,910.67/month"),
         {"Nimbus Sans", 12, 1, true, false, true}, QStringLiteral("£60,910.67"), QStringLiteral("€")},
        {"a pound touching its bracket", QStringLiteral("(£5.008,49)"), {"Liberation Sans", 10, 1, false, false, false},
         QStringLiteral("(£5.008,49)"), QStringLiteral("€")},
        {"a pound touching its bracket, dark", QStringLiteral("(£47.82)"), {"Cantarell", 10, 1, true, false, false},
         QStringLiteral("(£47.82)"), QStringLiteral("€")},
        {"a large pound touching its bracket is no euro", QStringLiteral("(£9.590,52)"), {"Arimo", 15, 1, false, true, true},
         "", QStringLiteral("€")},
        {"a small euro stays a euro", QStringLiteral("运费 €26.34，合计 €87.56"), {"AR PL UKai CN", 9, 1, true, false, true},
         QStringLiteral("€87.56"), ""},
        {"a euro in brackets stays a euro", QStringLiteral("(€9.294,92)"), {"Nimbus Sans", 11, 1, true, false, true},
         QStringLiteral("(€9.294,92)"), ""},
        {"a small monospace euro stays a euro", QStringLiteral("€ 2.499,93"), {"Hermit", 12, 1, true, false, false},
         QStringLiteral("€ 2.499,93"), QStringLiteral("£")},
        // A stem across two pixel columns, the first faint down to the foot
        // (a monospace "£" or "E" at 9-12 px), stands on a bar: no euro.
        {"a monospace pound on a faint-edged stem is no euro", QStringLiteral("Shipping: 947.32 £"),
         {"Hermit", 12, 1, true, true, true}, "947.32", QStringLiteral("€")},
        {"an E on a faint-edged stem in brackets stays", "[E 12]", {"Hermit", 9, 1, true, true, false}, "[E 12]",
         QStringLiteral("€")},
        {"an E on a faint-edged stem before a number stays", "key E 7", {"LXGW WenKai Mono", 10, 1, true, true, false},
         "E 7", QStringLiteral("€")},
        // A bold euro's round bottom spread over two rows starts a quarter
        // of its width in; a pound's foot reaches its left end.
        {"a bold monospace euro is no pound", QStringLiteral("Total: €50.15"), {"Courier Prime", 13, 1, true, false, false},
         QStringLiteral("€50.15"), QStringLiteral("£")},
        {"a bold monospace euro after a comma is put back", QStringLiteral("Subtotal €33.11, tax €805.71"),
         {"Courier Prime", 15, 1, false, false, true}, QStringLiteral("tax €805.71"), QStringLiteral("£")},
        // A small pound's foot starts in a faint first column under the
        // blank where its stem stands in; a euro's side curves down there.
        {"a small pound on a faint foot is no euro", QStringLiteral("Balance: £20,131.76"),
         {"FreeSans", 10, 1, true, true, false}, QStringLiteral("£20,131.76"), QStringLiteral("€")},
        {"a pound on a faint wavy foot is no euro", QStringLiteral("Total: £46.50"),
         {"Nimbus Sans", 12, 1, false, false, false}, QStringLiteral("£46.50"), QStringLiteral("€")},
        {"a monospace pound in brackets on a faint foot", QStringLiteral("(£57.87)"),
         {"Courier Prime Code", 12, 1, true, true, false}, QStringLiteral("(£57.87)"), QStringLiteral("€")},
        {"two pounds on faint feet", QStringLiteral("Subtotal £77,777.26, tax £978.91"),
         {"Carlito", 15, 1, false, false, false}, QStringLiteral("tax £978.91"), QStringLiteral("€")},
        {"a small monospace euro on a faint bottom stays", QStringLiteral("Total: €2.650,22"),
         {"mononoki", 11, 1, true, true, false}, QStringLiteral("€2.650,22"), QStringLiteral("£")},
        {"a 9-pixel monospace euro stays", QStringLiteral("Refund -€33,675.74"), {"Hack", 9, 1, false, true, false},
         QStringLiteral("-€33,675.74"), QStringLiteral("£")},
        // A euro whose round bottom looks like a bar has two bars across
        // its side, a pound one; a narrow face's foot starts faint.
        {"a euro is no pound", QStringLiteral("Balance: €44.49"), {"Clear Sans", 12, 2, false, true, false}, "",
         QStringLiteral("£")},
        {"a monospace euro in brackets is no pound", QStringLiteral("(€58,341.45)"), {"mononoki", 14, 1, true, true, true},
         "", QStringLiteral("£")},
        {"a serif monospace euro is no pound", QStringLiteral("Refund -€780.83"), {"Courier Prime", 14, 1, false, false, false},
         "", QStringLiteral("£")},
        {"a narrow pound whose foot starts faint is no euro", QStringLiteral("£5.012,21"),
         {"Nimbus Sans Narrow", 16, 1, false, true, false}, QStringLiteral("£5.012,21"), QStringLiteral("€")},
        {"a small pound put back at ratio 2", QStringLiteral("Subtotal £48,925.63, tax £51.97"),
         {"Courier Prime Code", 9, 2, true, true, true}, QStringLiteral("tax £51.97"), ""},
        // The model reads a pound "$", after a bracket mostly; a dollar's
        // lower bowl fills the right side the pound leaves blank.
        {"a pound read $ in brackets", QStringLiteral("(£71.44)"), {"Nimbus Sans", 11, 1, false, true, true},
         QStringLiteral("(£71.44)"), "$"},
        {"a pound read $ before a price", QStringLiteral("Fee: £24.17/month"), {"Nimbus Sans", 10, 1, true, true, true},
         QStringLiteral("£24.17"), "$"},
        {"a Ming pound read $ in brackets", QStringLiteral("(£63,258.56)"), {"AR PL UMing TW", 13, 1, false, true, false},
         QStringLiteral("(£63,258.56)"), "$"},
        // A bracket before a sign reaches under the amount's baseline; the
        // sign starts after it, though its ink shares their columns.
        {"a serif pound read $ after a round bracket", QStringLiteral("(£7.821,01)"), {"C059", 10, 1, true, true, false},
         QStringLiteral("(£7.821,01)"), "$"},
        {"a pound read E after a round bracket", QStringLiteral("(£33)"), {"Lato", 11, 1, true, true, true},
         QStringLiteral("(£33)"), ""},
        {"a euro dropped after a square bracket", QStringLiteral("[€2269]"), {"M PLUS 1", 10, 1, false, true, true},
         QStringLiteral("[€2269]"), ""},
        {"a tall pound whose foot dips beside its bracket stays", QStringLiteral("(£9450)"), {"P052", 14, 2, true, false, false},
         QStringLiteral("(£9450)"), ""},
        {"a dollar in brackets stays a dollar", "($36.63)", {"Nimbus Sans", 10, 1, false, false, false}, "($36.63)",
         QStringLiteral("£")},
        {"a monospace dollar in brackets stays a dollar", "($549.59)", {"Go Mono", 15, 1, false, false, false},
         "($549.59)", QStringLiteral("£")},
        // A pound read "$" whose foot curls up at its right end; a dollar's
        // lower bowl reaches its right side by three fifths of its height.
        {"a serif pound read $ whose foot curls up", QStringLiteral("Total: £64.30"),
         {"URW Bookman", 12, 2, false, true, false}, QStringLiteral("£64.30"), "$"},
        {"a geometric pound read $ whose foot curls up", QStringLiteral("Total: £2.72"),
         {"URW Gothic", 10, 1, false, true, true}, QStringLiteral("£2.72"), "$"},
        // A sign after a square bracket opening a word; one inside a word
        // indexes, and a bracketed letter before a whole number is a code.
        {"a pound the model dropped after a square bracket", QStringLiteral("[£36]"),
         {"WenQuanYi Zen Hei", 15, 1, false, false, false}, QStringLiteral("[£36]"), ""},
        {"a euro the model dropped after a square bracket", QStringLiteral("[€1.62]"),
         {"Roboto", 16, 1, false, true, false}, QStringLiteral("[€1.62]"), ""},
        {"a pound read f after a square bracket before a price", QStringLiteral("[£408.19]"),
         {"Hack", 16, 2, false, true, false}, QStringLiteral("[£408.19]"), ""},
        {"an index's bracket is no pound", "make[2]: Leaving directory", {"Hermit", 14, 1, false, false, false},
         "make[2]", QStringLiteral("£")},
        {"a bracketed f before a number is no pound", "see [f12] for 4 more", {"FreeMono", 14, 1, true, true, false},
         "", QStringLiteral("£")},
        {"a dollar touching its digit after a square bracket is no pound", QStringLiteral("[$15]"),
         {"LXGW WenKai Mono", 9, 2, false, false, false}, "", QStringLiteral("£")},
        // A pound read "$" after a square bracket is told by its ink as
        // elsewhere; a small dollar's stem runs out of its arcs.
        {"a serif pound read $ after a square bracket", QStringLiteral("[£587.76]"),
         {"Liberation Serif", 12, 1, false, true, true}, QStringLiteral("[£587.76]"), "$"},
        {"a small pound read $ after a square bracket", QStringLiteral("[£43,913.04]"),
         {"Nimbus Sans", 9, 1, true, true, false}, QStringLiteral("[£43,913.04]"), "$"},
        {"a pound read $ after a square bracket, dark", QStringLiteral("[£518.12]"),
         {"URW Bookman", 13, 1, true, true, true}, QStringLiteral("[£518.12]"), "$"},
        {"a small dollar whose stem runs out of it stays", "Due: $8.218,96", {"Go", 11, 1, false, true, true},
         "$8.218,96", QStringLiteral("£")},
        {"a Kai dollar whose stem runs out of it stays", QStringLiteral("已付 $8.246,95"),
         {"AR PL UKai TW MBE", 13, 1, true, false, true}, "$8.246,95", QStringLiteral("£")},
        // A heavy face inks a dollar's tip over its top arc as dark as the
        // arc, only its tail under its bottom arc faint: the top row is the
        // tip then.
        {"a medium-weight dollar whose tip is its top row stays", "+$601", {"Go Medium", 10, 1, true, true, true},
         "$601", QStringLiteral("£")},
        {"a medium-weight dollar after a minus stays", "Refund -$58,413.72",
         {"Clear Sans Medium", 11, 1, false, false, true}, "$58,413.72", QStringLiteral("£")},
        {"a small Kai dollar in brackets whose tip is its top row stays", "($20)",
         {"AR PL UKai TW MBE", 11, 1, false, false, true}, "$20", QStringLiteral("£")},
        // A pound whose crossbar reaches out left of its stem stands on the
        // foot under it; a euro's bottom rounds in from its side.
        {"a pound whose crossbar reaches out left is no euro", QStringLiteral("[£4.816,53]"),
         {"Courier Prime Sans", 15, 1, true, true, false}, QStringLiteral("[£4.816,53]"), QStringLiteral("€")},
        {"a pound whose crossbar reaches out left, read E", QStringLiteral("£44,652.97"),
         {"Courier Prime Sans", 15, 1, false, true, true}, QStringLiteral("£44,652.97"), QStringLiteral("€")},
        {"a euro in the same face stays", QStringLiteral("[€81]"), {"Courier Prime Sans", 15, 1, true, true, true},
         QStringLiteral("[€81]"), QStringLiteral("£")},
        {"a bracketed error code's E stays", "[E1] failed after 3 tries", {"Liberation Sans Narrow", 12, 1, true, true, true},
         "[E1]", QStringLiteral("€")},
        // A Kai pound's brush foot thins out faint in its middle; a small
        // monospace euro's round bottom spreads so, narrower than tall.
        {"a Kai pound on a faint foot is no euro", QStringLiteral("余额£80"), {"AR PL UKai TW", 13, 1, false, true, false},
         QStringLiteral("£80"), QStringLiteral("€")},
        {"a Kai pound on a faint foot after a Chinese word is no euro", QStringLiteral("已付 £8096"),
         {"AR PL UKai TW MBE", 13, 1, true, true, false}, QStringLiteral("£8096"), QStringLiteral("€")},
        {"a small Kai pound the model dropped is put back", QStringLiteral("Paid: £35"),
         {"AR PL UKai CN", 10, 1, false, true, true}, QStringLiteral("£35"), ""},
        {"a Kai euro stays", QStringLiteral("[€77,072.32]"), {"AR PL UKai HK", 13, 1, false, true, false},
         QStringLiteral("[€77,072.32]"), QStringLiteral("£")},
        {"a small monospace euro on a round bottom stays", QStringLiteral("€ 9.645,58"), {"mononoki", 11, 1, false, true, false},
         QStringLiteral("€"), QStringLiteral("£")},
        {"a dropped serif euro whose top terminal reaches down its side", QStringLiteral("Subtotal was €1,365.05."),
         {"Courier Prime", 16, 2, false, false, false}, QStringLiteral("€1,365.05"), ""},
        {"a bracket the model dropped before a percentage is no euro", QStringLiteral("+¥79,822.82 (68%)"),
         {"Fira Code", 11, 1, false, false, true}, "", QStringLiteral("€")},
        // A serif pound read f, its crossbar low where an f's stands at the
        // x-height: before a whole amount, or with its corner inked.
        {"a serif pound read f before a whole amount", QStringLiteral("3 items at £80 each"),
         {"Noto Serif", 16, 1, false, true, false}, QStringLiteral("£80"), ""},
        {"a pound read f after a Chinese word, its corner inked", QStringLiteral("退款：£78"),
         {"LXGW WenKai", 14, 1, true, true, false}, QStringLiteral("£78"), ""},
        {"a pound read f at ratio 2", QStringLiteral("Paid: £34"), {"M PLUS 2", 16, 2, true, false, false},
         QStringLiteral("£34"), ""},
        {"a serif euro read f is no pound", QStringLiteral("Price was €827.76."), {"Noto Serif", 11, 1, false, true, true},
         "", QStringLiteral("£")},
        {"a monospace euro read f is no pound", QStringLiteral("Paid was €1.044,70."), {"Cousine", 11, 1, true, true, true},
         "", QStringLiteral("£")},
        {"a geometric pound read $ whose foot is faint at both ends", QStringLiteral("Balance: £91.19"),
         {"URW Gothic", 10, 1, false, true, false}, QStringLiteral("£91.19"), "$"},
        {"a geometric pound read $ on a faint foot, dark", QStringLiteral("Total: £532.48"),
         {"URW Gothic", 13, 1, true, true, true}, QStringLiteral("£532.48"), "$"},
        // A crossbar at the pound's middle reaches into its right quarter.
        {"a serif pound read $ whose crossbar stands at its middle", QStringLiteral("£2344"),
         {"C059", 15, 2, true, true, false}, QStringLiteral("£2344"), "$"},
        {"a geometric pound read $ whose crossbar stands at its middle", QStringLiteral("£46"),
         {"URW Gothic", 15, 2, true, true, true}, QStringLiteral("£46"), "$"},
        // A geometric pound's crossbar reaches out left of its foot; a
        // dollar's tail ends under its lower bowl as a foot would.
        {"a geometric pound read $ whose crossbar reaches out left", QStringLiteral("£5.034,35/month"),
         {"URW Gothic", 14, 1, false, true, true}, QStringLiteral("£5.034,35"), "$"},
        {"a geometric pound read $ before a whole amount", QStringLiteral("£74"), {"URW Gothic", 12, 1, false, true, true},
         QStringLiteral("£74"), "$"},
        // A thin crossbar near its middle, reaching out left of the stem
        // short of the foot's share of the width.
        {"a geometric pound read $ whose thin crossbar reaches out left", QStringLiteral("£481.96/month"),
         {"URW Gothic", 14, 1, false, false, true}, QStringLiteral("£481.96"), "$"},
        {"a geometric pound read $ whose thin crossbar reaches out left, dark", QStringLiteral("£54,576.01"),
         {"URW Gothic", 16, 1, true, true, false}, QStringLiteral("£54,576.01"), "$"},
        {"a small serif dollar whose middle runs across it stays", "7 items at $6.24 each",
         {"Tinos", 10, 1, true, false, true}, "$6.24", QStringLiteral("£")},
        {"a serif dollar whose tail ends under its bowl stays", "Subtotal: $3922", {"Liberation Serif", 11, 1, true, true, true},
         "$3922", QStringLiteral("£")},
        {"a humanist dollar whose tail ends under its bowl stays", "-$7578", {"Carlito", 13, 1, false, false, false},
         "-$7578", QStringLiteral("£")},
        {"a dollar whose tail curls over its faint-ended bottom stays", QStringLiteral("Balance: $350.65"),
         {"Go", 13, 1, true, true, false}, "$350.65", QStringLiteral("£")},
        {"a Ming dollar on its stem stays", QStringLiteral("价格：$934.31（含税）"),
         {"AR PL UMing TW", 16, 2, false, true, true}, "$934.31", QStringLiteral("£")},
        {"a serif dollar stays", "Price $467.05 incl. VAT", {"Tinos", 11, 1, false, true, false}, "$467.05",
         QStringLiteral("£")},
        // Or a yen, in Ming and Kai faces: its arms spread over its top.
        {"a Kai yen read $", QStringLiteral("Refund -¥585.39"), {"AR PL UKai HK", 12, 1, false, true, false},
         QStringLiteral("-¥585.39"), "$"},
        {"a Ming dollar stays a dollar", QStringLiteral("运费 $139.45，合计 $47.93"), {"AR PL UMing TW", 15, 2, true, false, true},
         "$139.45", QStringLiteral("¥")},
        // A small yen's lower bar stands in the row over its bottom; a small
        // dollar's top arc is faint between its ends, and one touching its
        // digit is wider than tall.
        {"a small yen read $ whose lower bar stands low", QStringLiteral("-¥876.11"),
         {"Liberation Mono", 9, 1, true, true, true}, QStringLiteral("-¥876.11"), "$"},
        {"a small sans yen read $", QStringLiteral("Price: ¥527.29"), {"Noto Sans", 9, 1, true, true, false},
         QStringLiteral("¥527.29"), "$"},
        {"a small dollar whose top arc is faint stays", "$8.45/month", {"FreeMono", 10, 1, false, false, true},
         "$8.45", QStringLiteral("¥")},
        {"a dollar touching its digit stays", "Tax: $971.07", {"LXGW WenKai Mono", 13, 1, true, false, false}, "$",
         QStringLiteral("¥")},
        {"a yen read $ after a square bracket", QStringLiteral("[¥8865]"), {"Inconsolata", 11, 1, false, false, true},
         QStringLiteral("[¥8865]"), "$"},
        {"a dollar after a square bracket touching its digits stays", "[$62]",
         {"Liberation Sans Narrow", 10, 1, true, false, true}, "$", QStringLiteral("¥")},
        // A yen or a pound too small, or cut too short by the model's steps,
        // for its ink to tell, which the model held second to "$".
        {"a small yen held second to $", QStringLiteral("¥22 - ¥9552"), {"Arimo", 9, 1, true, true, true},
         QStringLiteral("¥9552"), "$"},
        {"a serif yen held second to $", QStringLiteral("Due was ¥82."), {"Liberation Serif", 11, 1, true, false, false},
         QStringLiteral("¥82"), "$"},
        {"a geometric pound held second to $", QStringLiteral("£6337"), {"URW Gothic", 11, 1, false, false, true},
         QStringLiteral("£6337"), "$"},
        {"a narrow pound held second to $ after a bracket", QStringLiteral("[£0.02]"),
         {"Roboto Condensed", 11, 1, true, true, false}, QStringLiteral("[£0.02]"), "$"},
        {"a geometric pound held second to $ at a twentieth", QStringLiteral("-£421.38"),
         {"URW Gothic", 11, 1, false, false, false}, QStringLiteral("-£421.38"), "$"},
        {"a small Ming yen held second to $ at a twentieth", QStringLiteral("[¥92]"),
         {"AR PL UMing TW", 10, 1, true, false, false}, QStringLiteral("[¥92]"), "$"},
        // A yen in a narrow or small face whose arms the model's steps cut
        // short; the line read again wider shows them. Dollars stay.
        {"a narrow yen read $ is read again wider", QStringLiteral("¥363.25/month"),
         {"Nimbus Sans Narrow", 9, 1, true, true, false}, QStringLiteral("¥363.25"), "$"},
        {"a narrow yen after a minus read again wider", QStringLiteral("-¥52,220.77"),
         {"Liberation Sans Narrow", 9, 1, true, false, true}, QStringLiteral("-¥52,220.77"), "$"},
        {"a small sans yen after a plus read again wider", QStringLiteral("+¥60,181.18 (2%)"),
         {"Nimbus Sans", 11, 1, true, true, false}, QStringLiteral("+¥60,181.18"), "$"},
        {"a small Ming yen read again wider", QStringLiteral("¥9.79/month"), {"AR PL UMing TW", 9, 1, false, false, false},
         QStringLiteral("¥9.79"), "$"},
        {"a small serif yen read again wider", QStringLiteral("Price was ¥22."), {"P052", 9, 1, true, false, false},
         QStringLiteral("¥22"), "$"},
        {"a yen after its amount read again wider", QStringLiteral("Shipping: 7.270,73 ¥"),
         {"Arimo", 9, 1, true, true, true}, QStringLiteral("7.270,73 ¥"), "$"},
        {"a small yen the wider reading reads Y", QStringLiteral("[¥8426]"), {"Courier Prime", 9, 1, false, true, false},
         QStringLiteral("[¥8426]"), "$"},
        {"a small yen the wider reading holds second", QStringLiteral("10 items at ¥5.96 each"),
         {"P052", 9, 1, true, true, true}, QStringLiteral("¥5.96"), "$"},
        {"a small Ming yen held F second to $ read again wider", QStringLiteral("¥304.70 from Acme Ltd"),
         {"AR PL UMing HK", 9, 1, false, false, false}, QStringLiteral("¥304.70"), QStringLiteral("£")},
        {"a Ming yen held F second to $ read again wider on dark", QStringLiteral("Price: ¥8621 (incl. VAT)"),
         {"AR PL UMing CN", 11, 1, true, true, false}, QStringLiteral("¥8621"), QStringLiteral("£")},
        // A geometric pound read "$" whose right part the model's steps
        // gave the digit after it: read again wider, the model drops it.
        {"a small geometric pound the wider reading drops", QStringLiteral("£ 38.537,99"),
         {"URW Gothic", 9, 1, true, false, true}, QStringLiteral("£"), "$"},
        {"a small geometric pound after a plus the wider reading drops", QStringLiteral("+£42.940,97"),
         {"URW Gothic", 9, 1, false, false, false}, QStringLiteral("+£42.940,97"), "$"},
        {"a geometric pound before a sentence the wider reading drops", QStringLiteral("£789.89 from Acme Ltd"),
         {"URW Gothic", 10, 1, true, true, true}, QStringLiteral("£789.89"), "$"},
        {"a geometric pound at 12 px the wider reading drops", QStringLiteral("£41.12"),
         {"URW Gothic", 12, 1, true, false, false}, QStringLiteral("£41.12"), "$"},
        {"a small geometric pound before a 5 the wider reading drops", QStringLiteral("(£511.16)"),
         {"URW Gothic", 9, 1, false, true, true}, QStringLiteral("(£511.16)"), "$"},
        {"a Bookman pound the wider reading drops", QStringLiteral("+£503"), {"URW Bookman", 16, 1, false, true, true},
         QStringLiteral("+£503"), "$"},
        {"a small pound after a bracket the wider reading reads E", QStringLiteral("[£1263]"),
         {"LXGW WenKai Mono", 9, 1, false, true, true}, QStringLiteral("[£1263]"), "$"},
        {"a geometric pound after a word the wider reading drops", QStringLiteral("Subtotal £68.23, tax £28.137,14"),
         {"URW Gothic", 10, 1, false, true, true}, QStringLiteral("Subtotal £68.23"), "$"},
        // Dollars the wider reading reads "S" or a digit for, "$" second,
        // a Chinese letter, or drops where the ink runs into the digit.
        {"a small Kai dollar the wider reading reads as a letter stays", QStringLiteral("价格：$319.90"),
         {"AR PL UKai TW MBE", 9, 1, false, false, false}, "$319.90", QStringLiteral("£")},
        {"a serif dollar the wider reading reads as a pound stays", "$2.22", {"FreeSerif", 10, 1, false, true, false},
         "$2.22", QStringLiteral("£")},
        {"a small Kai dollar run into its digit stays", "+$94.23", {"AR PL UKai TW MBE", 9, 1, false, true, false}, "+$",
         QStringLiteral("£")},
        {"a geometric dollar the wider reading reads S stays", "Refund -$1373", {"URW Gothic", 12, 1, true, false, false},
         "-$1373", QStringLiteral("£")},
        {"a Ming dollar at ratio 2 read again wider stays", QStringLiteral("总计：$77.43"),
         {"AR PL UMing CN", 16, 2, false, false, false}, "$77.43", QStringLiteral("£")},
        {"a Kai dollar read again wider stays", "Price: $50.85 (incl. VAT)", {"AR PL UKai HK", 13, 1, false, true, true},
         "$50.85", QStringLiteral("£")},
        {"a heavy dollar read again wider stays", "Amount due: $78.53", {"Go Medium", 14, 1, false, false, false},
         "$78.53", QStringLiteral("£")},
        {"a small dollar read again wider stays", "[$8426]", {"Courier Prime", 9, 1, false, true, false}, "[$8426]",
         QStringLiteral("¥")},
        {"a narrow dollar read again wider stays", "$363.25/month", {"Nimbus Sans Narrow", 9, 1, true, true, false},
         "$363.25", QStringLiteral("¥")},
        {"a dollar after its amount read again wider stays", "Shipping: 7.270,73 $", {"Arimo", 9, 1, true, true, true},
         "7.270,73 $", QStringLiteral("¥")},
        {"a small slab dollar the wider reading reads as a yen stays", QStringLiteral("运费 $23.560,67，合计 $2746"),
         {"Courier Prime", 9, 1, true, false, false}, "$2746", QStringLiteral("¥")},
        // A yen the model dropped is put back by its ink, arms over a stem,
        // and made no pound or euro.
        {"a dropped yen", QStringLiteral("Refund was ¥9382."), {"Carlito", 9, 1, true, false, true},
         QStringLiteral("¥9382"), ""},
        {"a dropped yen after a colon", QStringLiteral("Shipping: ¥55,089.12"), {"Clear Sans", 9, 1, false, false, true},
         QStringLiteral("¥55,089.12"), ""},
        {"a dropped serif yen after a bracket", QStringLiteral("[¥111.18]"),
         {"Liberation Serif", 11, 1, true, true, true}, QStringLiteral("[¥111.18]"), ""},
        {"a dropped Ming yen after a Chinese colon", QStringLiteral("合计：¥105.79（含税）"),
         {"AR PL UMing HK", 13, 1, true, true, true}, QStringLiteral("¥105.79"), ""},
        {"a dropped yen is no pound", QStringLiteral("Shipping ¥7.97, then ¥41,138.69"),
         {"DejaVu Sans", 9, 1, false, false, false}, QStringLiteral("¥41,138.69"), QStringLiteral("£")},
        {"a dropped yen after a plus is no pound", QStringLiteral("+¥33 (57%)"), {"Open Sans", 10, 1, true, false, true},
         QStringLiteral("+¥33"), QStringLiteral("£")},
        {"a dropped serif yen in brackets is no euro", QStringLiteral("(¥7263)"),
         {"Liberation Serif", 10, 1, true, true, true}, QStringLiteral("(¥7263)"), QStringLiteral("€")},
        {"a dropped won is no yen", QStringLiteral("Paid ₩53,273.31, then ₩53,273.31"),
         {"Inter", 15, 1, false, false, false}, QStringLiteral("53,273.31"), QStringLiteral("¥")},
        // A serif yen the model dropped is no euro put back; a bracket
        // whose ink touches a euro makes no yen's arms of it.
        {"a dropped serif yen is no euro", QStringLiteral("Balance: ¥3.07"), {"DejaVu Serif", 9, 1, false, false, false},
         "3.07", QStringLiteral("€")},
        {"a dropped spaced yen is no euro", QStringLiteral("Paid ¥ 52.86 today"), {"Noto Serif", 14, 1, false, false, false},
         "52.86", QStringLiteral("€")},
        {"a euro touching its bracket stays", QStringLiteral("(€718.00)"), {"P052", 11, 2, false, false, true},
         QStringLiteral("(€718.00)"), ""},
        {"a euro touching its bracket at ratio 2 stays", QStringLiteral("(€18.55)"), {"Noto Sans", 11, 2, false, false, false},
         QStringLiteral("(€18.55)"), ""},
        // The recogniser holds nothing where a euro sign before an amount
        // stands; its ink tells it, and no other sign is made one.
        {"a euro sign the model dropped", QStringLiteral("€ 3.499,00"), {"DejaVu Sans", 13, 1, false, false, false},
         QStringLiteral("€"), ""},
        {"a euro sign the model dropped in Go", QStringLiteral("€ 3.499,00"), {"Go", 10, 1, true, false, false},
         QStringLiteral("€"), ""},
        {"a euro sign the model dropped in Noto Sans", QStringLiteral("€ 3.499,00"), {"Noto Sans", 13, 1, false, true, true},
         QStringLiteral("€"), ""},
        {"a euro sign the model dropped in Liberation Sans", QStringLiteral("€ 3.499,00"), {"Liberation Sans", 13, 1, false, false, false},
         QStringLiteral("€"), ""},
        // Or reads a "C" for one; the euro's bars cross its side.
        {"a euro sign read C before a price", QStringLiteral("价格：€26.41"), {"AR PL UMing TW", 13, 1, true, false, false},
         QStringLiteral("€26.41"), ""},
        {"a serif euro sign read C before a price", QStringLiteral("Balance: €92.59"),
         {"Noto Serif", 10, 1, false, true, false}, QStringLiteral("€92.59"), ""},
        {"a pound sign read C is no euro", QStringLiteral("价格：£97.82（含税）"), {"AR PL UKai TW", 11, 1, false, true, false},
         "", QStringLiteral("€")},
        {"a yen sign is no euro", QStringLiteral("¥ 3.499,00"), {"DejaVu Sans", 13, 1, false, false, false}, "", QStringLiteral("€")},
        {"a pound sign is no euro", QStringLiteral("£ 3.499,00"), {"Go", 10, 1, true, false, false}, "", QStringLiteral("€")},
        {"a won sign is no euro", QStringLiteral("₩ 3.499"), {"DejaVu Sans", 13, 1, false, false, false}, "", QStringLiteral("€")},
        {"a rupee sign is no euro", QStringLiteral("₹ 3.499,00"), {"DejaVu Sans", 13, 1, false, false, false}, "", QStringLiteral("€")},
        {"a cent sign is no euro", QStringLiteral("¢ 3.499,00"), {"Liberation Sans", 13, 1, false, false, false}, "", QStringLiteral("€")},
        {"a copyright sign is no euro", QStringLiteral("© 2026 Korvane"), {"Noto Sans", 13, 1, false, false, false}, "", QStringLiteral("€")},
        {"a ruble sign is no euro", QStringLiteral("₽ 3.499,00"), {"DejaVu Sans", 13, 1, false, false, false}, "", QStringLiteral("€")},
        // FreeMono's thin strokes leave blanks as wide as a space inside
        // their own cells; a space needs a whole empty cell.
        {"no space between two thin signs of a monospace line", "echo \"thread done\" >> log.txt",
         {"FreeMono", 9, 1, false, false, false}, "", "> >"},
        {"no space after a time's colon in a thin monospace", "2027-06-11 14:37",
         {"FreeMono", 12, 1, false, false, true}, "", ": 37"},
        {"no space before a call's bracket in a thin monospace", "assert(cacheData[8] != nullptr);",
         {"FreeMono", 16, 2, true, true, false}, "assert(", ""},
        {"no space after a version's hyphen in a thin monospace", "Kernel 6.14.92-2-amd64",
         {"FreeMono", 11, 1, true, true, false}, "2-amd64", ""},
        // Straight quotes around a word of a sentence look curly to the
        // model at screen sizes; only ink that leans curls them.
        {"a file name in a dialog keeps straight quotes", "Open \"session.txt\" in Priya?",
         {"Arimo", 14, 1, false, false, false}, "\"session.txt\"", QStringLiteral("“")},
        {"a quoted word keeps straight quotes, dark", "The \"hello\" step failed",
         {"Liberation Sans", 12, 1, true, false, false}, "\"hello\"", QStringLiteral("“")},
        {"a quoted name keeps straight quotes", "Saved as \"Priya\".", {"Nimbus Sans", 13, 1, false, false, false},
         "\"Priya\"", QStringLiteral("”")},
        {"curly quotes in a sentence are curled", QStringLiteral("The “config” step failed"),
         {"DejaVu Sans", 15, 1, false, false, false}, QStringLiteral("“config”"), ""},
        {"curly quotes in a sentence are curled, slight hinting", QStringLiteral("He said “Quoted” twice."),
         {"Noto Sans", 15, 1, false, false, true}, QStringLiteral("“Quoted”"), ""},
        // A pipe's bar reaches below the baseline; the model reads it "I",
        // "l" or "1", which stand on it.
        {"a pipe between the words of a command", "grep -rn \"export\" src/ | head -n 7",
         {"JetBrains Mono", 14, 1, false, true, true}, "src/ | head", ""},
        {"a pipe between the words of a command, dark", "grep -rn \"cache\" src/ | head -n 4",
         {"Fira Code", 10, 1, true, true, false}, "src/ | head", ""},
        {"a pipe the model reads as an arrow", "grep -rn \"client\" src/ | head -n 1",
         {"FreeMono", 16, 2, false, false, false}, "src/ | head", ""},
        {"a lone capital I stays", "so I said: no", {"DejaVu Sans", 13, 1, false, false, false}, "so I said", "|"},
        {"a dotted zero is no theta", "addr 0x4da4f268 flags 0x2C", {"Cousine", 10, 1, true, true, true},
         "flags 0x2C", ""},
        // A pair is never mixed: where the model read one mark curly and
        // the ink of both leans, the straight one is curled too.
        {"a curly pair read mixed is curled", QStringLiteral("He said “render” twice."),
         {"Roboto Condensed", 14, 2, true, true, true}, QStringLiteral("“render”"), ""},
        {"a curly pair read mixed is curled, serif", QStringLiteral("Press “kernel” to start"),
         {"Liberation Serif", 16, 2, false, true, false}, QStringLiteral("“kernel”"), ""},
        {"a straight pair read mixed keeps its straight quote", "Press \"draft\" to start",
         {"Liberation Serif", 11, 1, false, false, true}, "draft\"", QStringLiteral("”")},
        // Inconsolata draws its straight quotes as wedges that lean as a
        // curly quote does; both marks are one glyph, where a curly pair's
        // closing mark is drawn otherwise than its opening one.
        {"a straight pair of leaning wedges stays straight", "Click \"module\" to go on",
         {"Inconsolata", 15, 1, false, false, true}, "\"module\"", QStringLiteral("“")},
        {"a straight pair of leaning wedges stays straight, dark", "Saved as \"Anna\".",
         {"Inconsolata", 11, 1, true, false, false}, "\"Anna\"", QStringLiteral("“")},
        {"a curly pair of wedges is curled", QStringLiteral("Click “module” to go on"),
         {"Nimbus Mono PS", 15, 1, false, false, true}, QStringLiteral("“module”"), ""},
        {"no space before a closing quote in a thin monospace", "name: \"server\"",
         {"FreeMono", 10, 1, false, false, false}, "\"server\"", ""},
        {"no space after a dollar sign", "Price: $787.40", {"Go", 11, 1, false, false, false}, "$787.40", ""},
        {"no space before a full-width bracket read as ASCII", QStringLiteral("导入成功（15/42）"),
         {"WenQuanYi Zen Hei", 15, 1, false, true, true}, "", QStringLiteral("功 (")},
        {"no space before a full-width bracket read as ASCII, dark", QStringLiteral("历史成功（17/28）"),
         {"WenQuanYi Zen Hei", 16, 1, true, true, true}, "", QStringLiteral("功 (")},
        {"no space between two Chinese letters", QStringLiteral("总计：¥6153"),
         {"WenQuanYi Zen Hei", 9, 1, false, true, true}, QStringLiteral("总计"), ""},
        // At 9-11 px two letters' own side bearings leave a blank of 2-3 px.
        {"no space inside a Chinese word at 9 px", QStringLiteral("请选择要下载的文件：浏览…"),
         {"WenQuanYi Zen Hei", 9, 1, false, false, true}, QStringLiteral("浏览"), QStringLiteral("请 选")},
        {"no space inside a Chinese word at 11 px", QStringLiteral("窗口.txt 已说明"),
         {"AR PL UMing CN", 11, 1, false, true, true}, QStringLiteral("窗口"), ""},
        {"spaces between Chinese words stay", QStringLiteral("文件 编辑 视图 帮助"),
         {"WenQuanYi Micro Hei", 13, 1, false, false, false}, QStringLiteral("文件 编辑 视图 帮助"), ""},
        // A Kai face draws narrow letters ("入", "览", "单") in the middle of
        // their cells: the blanks beside them are a space's width.
        {"no space beside a narrow letter of a Kai face", QStringLiteral("请选择要浏览的文件：订单…"),
         {"AR PL UKai CN", 13, 1, false, false, false}, QStringLiteral("浏览的文件：订单"), ""},
        {"no space beside a narrow letter of a Kai face, dark", QStringLiteral("导入成功（2/26）"),
         {"AR PL UKai CN", 14, 1, true, false, true}, QStringLiteral("导入成功"), ""},
        {"no space beside a narrow letter of a Kai face, subpixel", QStringLiteral("请选择要导入的文件：历史…"),
         {"AR PL UKai CN", 13, 1, false, true, false}, QStringLiteral("导入的文件：历史"), ""},
        // These faces' spaces are a quarter of an em.
        {"narrow spaces between Chinese words stay", QStringLiteral("保存位置：D 盘 截图"),
         {"WenQuanYi Micro Hei", 14, 1, false, false, false}, QStringLiteral("D 盘 截图"), ""},
        {"narrow spaces between Chinese words stay, Droid", QStringLiteral("新建 打开 最近 退出"),
         {"Droid Sans Fallback", 11, 1, false, false, false}, QStringLiteral("新建 打开 最近 退出"), ""},
        {"full-width brackets around Han read mixed stay full width", QStringLiteral("翻译（含税）"),
         {"AR PL UMing CN", 14, 1, false, false, true}, QStringLiteral("（含税）"), ""},
        // These faces draw a full-width bracket against what it encloses.
        {"a full-width bracket drawn against digits stays full width", QStringLiteral("窗口成功（13/30）"),
         {"WenQuanYi Zen Hei", 16, 1, false, true, false}, QStringLiteral("（13/30"), QStringLiteral("成功(")},
        {"a full-width bracket drawn against digits stays full width, AR PL UMing", QStringLiteral("用户成功（7/50）"),
         {"AR PL UMing CN", 10, 2, true, false, true}, QStringLiteral("（7/50"), QStringLiteral("成功(")},
        // Kai and Ming faces set narrow digits and letters in wide side
        // bearings: the blank beside a Chinese letter is no space.
        {"no space between a Chinese letter and a number", QStringLiteral("共864张截图"),
         {"AR PL UKai CN", 11, 1, false, false, false}, QStringLiteral("864张"), ""},
        {"no space between a Chinese letter and a number, dark", QStringLiteral("已用143%"),
         {"AR PL UMing CN", 15, 1, true, false, false}, QStringLiteral("用143"), ""},
        {"no space between a Chinese letter and a Latin word", QStringLiteral("用Shift打开"),
         {"AR PL UKai CN", 10, 1, false, false, false}, QStringLiteral("用Shift"), ""},
        {"no space between a Latin word and a Chinese letter at ratio 2", QStringLiteral("Korvane已更新"),
         {"AR PL UKai CN", 15, 2, true, true, false}, QStringLiteral("Korvane已"), ""},
        // A line sets its numbers apart from Chinese letters all one way:
        // beside one with no blank, a blank that only just reaches a
        // space's is a bearing.
        {"no space in a date beside a narrow Kai month", QStringLiteral("530月41日"),
         {"AR PL UKai CN", 10, 1, false, true, false}, QStringLiteral("530月41日"), ""},
        {"no space in a date beside a narrow Ming month, dark", QStringLiteral("487月92日"),
         {"AR PL UMing HK", 13, 1, true, false, false}, QStringLiteral("487月92日"), ""},
        {"no space before a second count's measure word", QStringLiteral("共623次，已选61次"),
         {"AR PL UKai HK", 12, 1, true, false, false}, QStringLiteral("已选61次"), ""},
        {"no space before a measure word at ratio 2", QStringLiteral("还有131次未读"),
         {"Droid Sans Fallback", 12, 2, false, false, true}, QStringLiteral("131次"), ""},
        {"no space after a Latin word beside a number with none", QStringLiteral("第47个Korvane笔记"),
         {"AR PL UKai CN", 15, 1, false, true, false}, QStringLiteral("Korvane笔记"), ""},
        {"no space after a number beside a Latin word with none", QStringLiteral("第13个PDF文档"),
         {"AR PL UMing CN", 13, 1, true, false, false}, QStringLiteral("第13个PDF"), ""},
        // Kai and Ming faces draw some letters in strokes that stand apart
        // ("用", "时" at small sizes): a stroke the model read with its
        // letter is no dropped sign.
        {"no space after a letter whose strokes stand apart", QStringLiteral("已用39%"),
         {"AR PL UKai TW MBE", 14, 1, true, true, false}, QStringLiteral("用39%"), ""},
        {"no space after a Ming letter whose strokes stand apart", QStringLiteral("已用187%"),
         {"AR PL UMing HK", 13, 1, false, true, false}, QStringLiteral("用187%"), ""},
        {"no space around a number after a Kai letter whose strokes stand apart", QStringLiteral("耗时254秒"),
         {"AR PL UKai CN", 10, 1, false, false, false}, QStringLiteral("时254秒"), ""},
        {"no space before a path's slash after a Chinese name", QStringLiteral("剪贴板已保存到 ~/图片/打开_20210309.png"),
         {"AR PL UKai CN", 14, 1, true, true, true}, QStringLiteral("图片/打开"), ""},
        // A one stands narrow in the middle of its digit's cell: the blank
        // after it is no space before a unit, though it is before a word.
        {"no space between a one and its unit", QStringLiteral("see you at 1pm!"),
         {"Clear Sans", 16, 1, false, false, false}, QStringLiteral("1pm"), ""},
        {"no space between a one and its unit, dark", QStringLiteral("took 1kg in total"),
         {"LXGW WenKai", 10, 1, true, false, true}, QStringLiteral("1kg"), ""},
        {"no space between a number ending in one and its unit", QStringLiteral("padding 271px;"),
         {"Clear Sans Light", 15, 1, true, true, true}, QStringLiteral("271px"), ""},
        {"no space in an ordinal", QStringLiteral("the 1st item"), {"Nimbus Sans", 11, 1, true, true, true},
         QStringLiteral("1st"), ""},
        {"a space between a one and a unit stays", QStringLiteral("Zoom 1 cm"), {"Inter", 11, 2, false, false, true},
         QStringLiteral("1 cm"), ""},
        {"a space between a one and a word stays", QStringLiteral("Super+1 opens app 4"),
         {"Open Sans Condensed", 14, 1, false, true, false}, QStringLiteral("1 opens"), ""},
        // A sign the model read as a letter or dropped before an amount
        // leaves a blank of its own.
        {"a pound read as a letter after a Chinese word", QStringLiteral("金额 £36.18"),
         {"WenQuanYi Micro Hei", 14, 1, false, false, true}, QStringLiteral("金额 £36.18"), ""},
        {"a euro dropped after a Chinese word", QStringLiteral("运费 €817.34，合计 €112.55"),
         {"WenQuanYi Micro Hei", 11, 2, true, false, true}, QStringLiteral("运费 €817.34"), ""},
        {"spaces around a number in a Chinese line stay", QStringLiteral("共 216 张截图"),
         {"WenQuanYi Micro Hei", 10, 1, false, false, false}, QStringLiteral("共 216 张"), ""},
        {"spaces around a number in a Chinese line stay on both sides", QStringLiteral("共 18 个说明，已选 30 个"),
         {"Droid Sans Fallback", 13, 1, true, false, false}, QStringLiteral("共 18 个说明，已选 30 个"), ""},
        {"spaces around a number in a Chinese line stay at 9 px", QStringLiteral("共 6 个导入，已选 51 个"),
         {"WenQuanYi Zen Hei", 9, 1, false, false, true}, QStringLiteral("共 6 个"), ""},
        {"spaces around a Latin word in a Chinese line stay", QStringLiteral("用 Bluetooth 打开"),
         {"AR PL UKai CN", 11, 1, true, false, false}, QStringLiteral("用 Bluetooth 打开"), ""},
        {"a space before a bracket after a Chinese word stays", QStringLiteral("重试 (3)"),
         {"WenQuanYi Micro Hei", 14, 1, false, false, false}, QStringLiteral("重试 ("), ""},
    };
    for (const Row& r : rows)
        QTest::newRow(r.name) << screenLine(r.text, r.look) << r.kept << r.forbidden;
}

void DecodingRulesTest::keepsWhatTheInkShows()
{
    QFETCH(QImage, image);
    QFETCH(QString, kept);
    QFETCH(QString, forbidden);
    const Result<OcrResult> r = test::waitFor(engine_->recognize(image, QString()));
    QVERIFY2(r.ok, qPrintable(r.error));
    const QString read = r.value.text;
    QVERIFY2(read.contains(kept), qPrintable(read));
    if (!forbidden.isEmpty())
        QVERIFY2(!read.contains(forbidden), qPrintable(read));
}

QTEST_MAIN(DecodingRulesTest)
#include "test_decoding_rules.moc"
