/*
 * Makes lines of synthetic text from templates and random values, and draws each in a random look.
 * A table of kinds holds one maker function per sort of line; generatedSet walks it in order, asks
 * for a text, then draws family, size, ratio, theme and antialiasing from the same generator. The
 * part chosen decides both the font lists and the seed, so each part is repeatable by itself.
 * Because a single random stream runs through the whole set, an extra draw, a new kind in the
 * middle or another count per kind changes what comes after it.
 */
#include "EvalSet.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <random>

namespace kv::eval {
namespace {

using Rng = std::mt19937;

// Gives 0 to n - 1, so n must be at least 1. The standard fixes the output of mt19937 but not how
// the distribution maps it, so another standard library may give other lines from the same seed.
int pick(Rng& rng, int n)
{
    return int(std::uniform_int_distribution<int>(0, n - 1)(rng));
}

// The list must not be empty.
QString one(Rng& rng, const QStringList& from)
{
    return from[pick(rng, int(from.size()))];
}

// Built digit by digit, so leading zeros stay and the length is exactly n.
QString digits(Rng& rng, int n)
{
    QString out;
    for (int i = 0; i < n; ++i)
        out += QChar('0' + pick(rng, 10));
    return out;
}

QString hexDigits(Rng& rng, int n, bool upper = false)
{
    static const QString lower = QStringLiteral("0123456789abcdef"), capitals = QStringLiteral("0123456789ABCDEF");
    QString out;
    for (int i = 0; i < n; ++i)
        out += (upper ? capitals : lower)[pick(rng, 16)];
    return out;
}

// Both ends are included: 1 and 9 give 1 + 0 to 1 + 8.
QString number(Rng& rng, int least, int most)
{
    return QString::number(least + pick(rng, most - least + 1));
}

// From "1.00" to "999.99", without a thousands separator.
QString amount(Rng& rng)
{
    return number(rng, 1, 999) + "." + digits(rng, 2);
}

// The template with %1..%9 replaced by the arguments of those numbers
// (QString::arg gives the lowest marker present the first argument).
QString fill(QString text, const QStringList& args)
{
    // A marker may be missing or occur twice: an argument without a marker changes nothing, and
    // "%3 %3" gets the same value in both places. "/dev/sd%3%1" with "b" and 4 becomes
    // "/dev/sdb4". A percent sign not followed by an argument's number is left as it is.
    for (auto k = args.size(); k >= 1; --k)
        text.replace(QLatin1Char('%') + QString::number(k), args[k - 1]);
    return text;
}

const QStringList kWords{"config", "build", "render", "export", "capture", "window", "session", "update", "cache",
                         "report", "invoice", "upload", "profile", "server", "client", "module", "thread", "buffer"};
const QStringList kNames{"Anna", "Jonas", "Mei", "Tomás", "Priya", "Lukas", "Sofia", "Ravi"};
const QStringList kHan{"导入", "浏览", "文件", "设置", "保存", "打开", "说明", "价格", "含税", "订单", "用户",
                       "下载", "编辑", "帮助", "窗口", "截图", "识别", "翻译", "历史", "确定"};

// Each kind: a name and a maker of one line of it.
struct Kind {
    const char* name;
    // Takes precedence over monospace when the family is chosen, and also sets the sample's
    // languages.
    bool chinese;
    bool monospace; // drawn in monospace families (code, terminals)
    // A plain function pointer, so the makers cannot capture anything; their randomness comes
    // through the argument.
    QString (*make)(Rng&);
};

// The order matters, as the kinds share one random stream: a kind added at the end leaves the
// earlier lines as they were, one put in between changes those after it. Within a kind the
// templates share one argument list, so a number means the same value in each of them.
const Kind kKinds[] = {
    {"json", false, true,
     [](Rng& r) {
         return fill(QStringLiteral("{\"id\": %1, \"name\": \"%2\", \"ok\": %3}"), {number(r, 1, 9999), one(r, kWords), one(r, {"true", "false"})});
     }},
    {"yaml", false, true,
     [](Rng& r) {
         // The second template gives, for instance, image: "cache:7".
         return fill(one(r, {"name: \"%1\"", "image: \"%1:%2\"", "  - key: '%1'", "title: \"%1 v%2\""}), {one(r, kWords), number(r, 1, 20)});
     }},
    {"shell", false, true,
     [](Rng& r) {
         return fill(one(r, {"journalctl --since \"%1 min ago\" -u %2", "git commit -m \"fix %2\"",
                        "grep -rn \"%2\" src/ | head -n %1", "echo \"%2 done\" >> log.txt",
                        "sudo mount /dev/sd%3%1 /mnt/%2", "lsblk -o NAME,SIZE /dev/nvme0n%1"}), {number(r, 1, 9), one(r, kWords), one(r, {"a", "b", "c"})});
     }},
    {"hex", false, true,
     [](Rng& r) {
         // The two-digit value is in capitals, the eight- and six-digit ones in small letters, so
         // one line can mix both cases.
         return fill(one(r, {"mask = 0x%1;", "addr 0x%2 flags 0x%1", "color: #%3;", "write(0x%1, 0x%2)",
                        "mov eax, 0x%2"}), {hexDigits(r, 2, true), hexDigits(r, 8), hexDigits(r, 6)});
     }},
    {"hash", false, true,
     [](Rng& r) {
         return fill(one(r, {"commit %1", "sha256: %2", "%3 %4", "Merge: %3 %3"}), {hexDigits(r, 16), hexDigits(r, 32), hexDigits(r, 7), one(r, kWords)});
     }},
    {"uuid", false, true,
     [](Rng& r) {
         // Random digits in the 8-4-4-4-12 grouping; no version or variant digits are set.
         return fill(QStringLiteral("id: %1-%2-%3-%4-%5"), {hexDigits(r, 8), hexDigits(r, 4), hexDigits(r, 4), hexDigits(r, 4), hexDigits(r, 12)});
     }},
    {"kernel", false, true,
     [](Rng& r) {
         // The six digits after the point keep their leading zeros, as in "[12.004512]".
         return fill(one(r, {"[%1.%2] usb %3-%4: new high-speed USB device", "linux-image-6.1.0-%3 6.1.%5-1",
                        "[%1.%2] sd %3:0:0:0: [sdb] Attached SCSI disk", "Package: libqt6core6 6.4.2-%3",
                        "usb %3-%4: Product: Keyboard"}), {number(r, 1, 999), digits(r, 6), number(r, 1, 4), number(r, 1, 9), number(r, 10, 99)});
     }},
    {"log", false, true,
     [](Rng& r) {
         // The inner fill builds the time stamp that the outer one puts in for %1. Its ranges
         // start at 10, so the parts have two digits without padding, and days stop at 28 to suit
         // any month.
         return fill(one(r, {"%1 INFO %2 started in %3 ms", "%1 ERROR %2: error code %3",
                        "%1 WARN disk /dev/sdb%4 at %3%", "Status: OK, error code %3"}),
                    {fill(QStringLiteral("2024-%1-%2 %3:%4"),
                          {number(r, 10, 12), number(r, 10, 28), number(r, 10, 23), number(r, 10, 59)}),
                     one(r, kWords), number(r, 100, 599), number(r, 1, 9)});
     }},
    {"rust", false, true,
     [](Rng& r) {
         // The suffix makes a mixed-case identifier out of a plain word, such as "cacheData".
         return fill(one(r, {"error[E0%1]: borrow of moved value", "make[%2]: Leaving directory", "void %3();",
                        "fn %3(x: u%4) -> bool {", "if (%3() == %2) {", "assert(%3[%2] != nullptr);"}), {number(r, 100, 599), number(r, 1, 9), one(r, kWords) + "Data", one(r, {"8", "16", "32", "64"})});
     }},
    {"keys", false, false,
     [](Rng& r) {
         // %1 and %3 are separate draws, so the two function keys in the last template usually
         // differ.
         return fill(one(r, {"Press F%1 to go full screen", "Ctrl+Shift+F%1", "Alt+F%1 closes the window",
                        "Shortcut: Ctrl+%2", "F%1 Help  F%3 Menu"}), {number(r, 1, 12), one(r, {"A", "S", "T", "O", "Q"}), number(r, 1, 12)});
     }},
    {"version", false, false,
     [](Rng& r) {
         return fill(one(r, {"Version %1.%2.%3-%4", "Kernel %1.%2.%3-%4-amd64", "v%1.%2.%3 (build %4)",
                        "Qt %1.%2.%3, GCC 12.2.0-14"}), {number(r, 1, 9), number(r, 0, 20), number(r, 0, 99), number(r, 1, 9)});
     }},
    {"date", false, false,
     [](Rng& r) {
         // The month is a zero and one digit, 01 to 09, and the day 10 to 28, so each date exists
         // in the calendar.
         return fill(one(r, {"Due: %1-%2-%3", "%1-%2-%3 %4:%5", "Updated %3/%2/%1", "Backup_%1-%2-%3.tar"}),
                    {number(r, 2019, 2027), "0" + number(r, 1, 9), number(r, 10, 28), number(r, 10, 23),
                     number(r, 10, 59)});
     }},
    {"price", false, false,
     [](Rng& r) {
         // Covers both ways of grouping: "€ %3,%4" gives "€ 4.217,05" and "£%6,%7.%4" gives
         // "£12,345.05".
         return fill(one(r, {"Total: £%1", "-£%1", "Refund -£%1 on %2", "€ %3,%4", "Price: $%1", "¥%5 incl. tax",
                        "Balance: €%1", "Total: £%6,%7.%4"}),
                    {amount(r), one(r, kNames), number(r, 1, 9) + "." + digits(r, 3), digits(r, 2),
                     number(r, 100, 9999), number(r, 1, 99), digits(r, 3)});
     }},
    {"units", false, false,
     [](Rng& r) {
         // The percent signs at the end of a value are meant to be seen: "+%1.%2%" becomes
         // "+3.4%".
         return fill(one(r, {"CPU %1.%2 GHz, %3 GB RAM", "Revenue up %3% YoY", "Wi-Fi %3 MHz, %1 dBm",
                        "Disk: %3 GiB free of %1 TB", "Sales QoQ +%1.%2%", "USB-C %3 W PD"}), {number(r, 1, 5), number(r, 0, 9), number(r, 8, 512)});
     }},
    {"labels", false, false,
     [](Rng& r) {
         // The ranges do not overlap, so in "DONE: %2 OF %3" the first number is always the
         // smaller.
         return fill(one(r, {"STATUS: OK", "%1 FAILED", "OK  CANCEL  APPLY", "WARNING: %1 NOT FOUND", "BUILD %2 PASSED",
                        "HTTP/1.1 %2 OK", "DONE: %2 OF %3"}), {one(r, kWords).toUpper(), number(r, 100, 599), number(r, 600, 999)});
     }},
    {"ui", false, false,
     [](Rng& r) {
         return fill(one(r, {"Open \"%1.txt\" in %2?", "Saved to %1 (%3 KB)", "%2 sent you a file",
                        "Welcome back, %2!", "%3 items selected"}), {one(r, kWords), one(r, kNames), number(r, 2, 900)});
     }},
    {"cjk", true, false,
     [](Rng& r) {
         // %3 stays at 20 or below and %4 runs from 21 to 59, which makes "%3:%4" a valid time and
         // keeps the first number of "(%3/%4)" below the second.
         return fill(one(r, {"请选择要%1的文件：%2…", "%1（含税）", "%1成功（%3/%4）", "%2.txt 已%1",
                        "今天 %3:%4 · 已读", "共 %3 个%1，已选 %4 个"}), {one(r, kHan), one(r, kHan), number(r, 1, 20), number(r, 21, 59)});
     }},
    {"cjk-price", true, false,
     [](Rng& r) {
         return fill(one(r, {"价格：€%1", "价格：£%1（含税）", "总计：¥%2", "%3：$%1", "运费 £%1，合计 €%1"}),
                    {number(r, 1, 99) + "." + digits(r, 2), number(r, 10, 9999), one(r, kHan)});
     }},
    // Quotes around words of a sentence, straight or curly alike: the
    // model reads both as straight, only the ink tells them apart.
    {"quotes", false, false,
     [](Rng& r) {
         // Drawn once per line, so the opening and closing marks are of the same sort.
         const bool curly = pick(r, 2) == 1;
         return fill(one(r, {"He said %1%3%2 twice.", "Open %1%3.txt%2 in %4?", "Click %1%3%2 to go on",
                             "The %1%3%2 step failed", "Saved as %1%4%2."}),
                     {curly ? QStringLiteral("“") : QStringLiteral("\""), curly ? QStringLiteral("”") : QStringLiteral("\""),
                      one(r, kWords), one(r, kNames)});
     }},
};

const QStringList kTunedLatin{"DejaVu Sans", "DejaVu Serif", "Liberation Sans", "Noto Sans", "Cantarell",
                              "Nimbus Sans"};
const QStringList kTunedMono{"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "Hack", "Fira Code",
                             "Nimbus Mono PS"};
const QStringList kTunedCjk{"WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"};
// No family stands in two parts. A font added to one of these lists must not be in another, or a
// held-out result would no longer come from an unseen font.
const QStringList kHeldLatin{"Go", "FreeSans", "Carlito"};
const QStringList kHeldMono{"Go Mono", "FreeMono"};
const QStringList kHeldCjk{"WenQuanYi Zen Hei"};
const QStringList kFreshLatin{"Arimo", "Tinos"};
const QStringList kFreshMono{"Cousine", "mononoki", "Hermit"};
const QStringList kFreshCjk{"Droid Sans Fallback"};
const QStringList kThirdLatin{"Open Sans", "Lato", "Oxygen-Sans"};
const QStringList kThirdMono{"Anonymous Pro", "Fantasque Sans Mono", "Oxygen Mono"};
const QStringList kThirdCjk{"AR PL UMing CN"};
const QStringList kFourthLatin{"Roboto", "Inter", "Roboto Condensed"};
const QStringList kFourthMono{"JetBrains Mono", "Inconsolata"};
const QStringList kFourthCjk{"AR PL UKai CN"};
const QStringList kFifthLatin{"URW Gothic", "Clear Sans", "P052"};
const QStringList kFifthMono{"Courier Prime Code", "Mplus Code 60"};
const QStringList kFifthCjk{"LXGW WenKai"};

// Holds references, not copies. They stay valid because the lists they name live as long as the
// program.
struct PartFamilies {
    const QStringList& latin;
    const QStringList& mono;
    const QStringList& cjk;
    // Each part has its own, so parts differ in their texts as well as in their fonts.
    unsigned seed;
};

PartFamilies familiesOf(GeneratedPart part)
{
    switch (part) {
    case GeneratedPart::HeldOut:
        return {kHeldLatin, kHeldMono, kHeldCjk, 4051};
    case GeneratedPart::FreshHeldOut:
        return {kFreshLatin, kFreshMono, kFreshCjk, 8117};
    case GeneratedPart::ThirdHeldOut:
        return {kThirdLatin, kThirdMono, kThirdCjk, 9343};
    case GeneratedPart::FourthHeldOut:
        return {kFourthLatin, kFourthMono, kFourthCjk, 6271};
    case GeneratedPart::FifthHeldOut:
        return {kFifthLatin, kFifthMono, kFifthCjk, 5519};
    case GeneratedPart::Tuned:
        // Tuned leaves the switch for the return below, as would any value not listed. With no
        // default label, a compiler that checks switches over enums can point out a part that was
        // forgotten.
        break;
    }
    return {kTunedLatin, kTunedMono, kTunedCjk, 1729};
}

} // namespace

QImage generatedLine(const QString& text, const GeneratedLook& look)
{
    return test::screenLine(text, look);
}

QStringList generatedFamilies(GeneratedPart part)
{
    const PartFamilies f = familiesOf(part);
    return f.latin + f.mono + f.cjk;
}

// Returns perKind samples for each entry of kKinds, grouped by kind in table order; with perKind 0
// the result is empty.
std::vector<Sample> generatedSet(int perKind, GeneratedPart part)
{
    const PartFamilies f = familiesOf(part);
    Rng rng(f.seed);
    std::vector<Sample> out;
    const QStringList& cjk = f.cjk;
    const QStringList& mono = f.mono;
    const QStringList& latin = f.latin;
    for (const Kind& kind : kKinds) {
        for (int i = 0; i < perKind; ++i) {
            // The text is drawn before the look. Swapping any of the draws in this loop would give
            // a different set from the same seed.
            const QString text = kind.make(rng);
            GeneratedLook look;
            // Kinds that are neither Chinese nor monospace may get any Latin or monospace family:
            // in the tuned part, one of twelve with equal chance.
            look.family = one(rng, kind.chinese ? cjk : kind.monospace ? mono : latin + mono);
            // 9 plus 0 to 7, so 9 to 16 px.
            look.pixelSize = 9 + pick(rng, 8);
            // About one line in three is drawn at ratio 2.
            look.ratio = pick(rng, 3) == 0 ? 2 : 1;
            look.dark = pick(rng, 2) == 1;
            look.subpixel = pick(rng, 2) == 1;
            look.slight = pick(rng, 2) == 1;
            Sample s;
            // Gives names such as "json-Hack-12px-x1-dark-rgb-full". The index is not part of it,
            // so two samples can bear the same name.
            s.name = QStringLiteral("%1-%2-%3px-x%4-%5-%6-%7")
                         .arg(QString::fromLatin1(kind.name), look.family)
                         .arg(look.pixelSize)
                         .arg(look.ratio)
                         .arg(look.dark ? "dark" : "light", look.subpixel ? "rgb" : "grey",
                              look.slight ? "slight" : "full");
            s.truth = text;
            s.tessLang = kind.chinese ? "chi_sim+eng" : "eng";
            s.chinese = kind.chinese;
            s.kind = QString::fromLatin1(kind.name);
            s.family = look.family;
            s.heldOut = part != GeneratedPart::Tuned;
            s.image = test::screenLine(text, look);
            out.push_back(std::move(s));
        }
    }
    return out;
}

QString missingFamily(const QString& family)
{
    QFont f(family);
    // QFontInfo reports the font that was really matched, while QFont::family would just repeat
    // the request.
    const QString drawn = QFontInfo(f).family();
    // Qt names the foundry too where two have that family: "Nimbus Sans [urw]".
    return drawn.section(QStringLiteral(" ["), 0, 0).compare(family, Qt::CaseInsensitive) == 0 ? QString() : drawn;
}

} // namespace kv::eval
