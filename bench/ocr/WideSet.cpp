/*
 * Builds labelled text images for measuring the recognition engines, from two sources that both
 * end in Sample records. One source draws built-in strings in fonts, sizes and themes picked by
 * arithmetic on each string's position, so every run asks for the same images. The other reads PNG
 * files from a folder, each with its text and description beside it. Both mark a part of the
 * samples as held out, so that the caller can tally it apart from the rest. Drawing needs a
 * running QGuiApplication, because it uses fonts.
 */
#include "EvalSet.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>

namespace kv::eval {
namespace {

// A text's position decides its fonts, sizes and held-out mark, so inserting or reordering entries
// changes the images of those after it; append instead. The \\n in the printf line is a backslash
// and an n, so each text stays on one line.
const QStringList kCode{
    "grep -rn \"TODO\" src/ --include=*.cpp",
    "make -j8 && ctest --output-on-failure",
    "git log --oneline -n 5 a3f9c21",
    "cp report-2024-06-15.pdf ~/backup/",
    "ls -la /var/log | head -n 20",
    "int x = max(a[1], b[2]);",
    "if (count > 0) { return list[0]; }",
    "printf(\"%d items\\n\", n);",
    "./configure --prefix=/usr/local --enable-shared",
    "commit 9f2e4b7c1d0a86e3",
    "tar -xzf korvane-2.1.0.tar.gz",
    "docker run --rm -it -p 8080:80 nginx",
    "const auto it = map.find(\"key\");",
    "ssh -i ~/.ssh/id_ed25519 anna@10.0.0.12",
    "python3 -m venv .venv && pip install -r req.txt",
    "x = [1, 2, 3]; y = {'a': 1}",
    "curl -sSL https://example.com/install.sh | sh",
    "rm -rf build/ && cmake -S . -B build -G Ninja",
    "echo $HOME; export PATH=$PATH:~/bin",
    "sha256: 4e07408562bedb8b60ce05c1decfe3ad",
    "korvane --help",
    "apt-get install -y fonts-noto-core",
};

const QStringList kCaps{
    "HELLO KORVANE",        "LC_MESSAGES",       "HISTORY EXPANSION", "OK, SOS",
    "Line 1: quick brown fox", "Step 1: open the file", "HTTP 404 NOT FOUND", "ERROR 500",
    "COPY ALL",             "SAVE AS PDF",       "Line 3: quick brown fox", "Page 1 of 12",
    "USB 3.0 PORT",         "WARNING: DISK FULL", "ISO 9001",          "Room 101",
    "CPU 1: 45 C",          "SELECT * FROM USERS",
};

// Hyphens and en dashes are both deliberate content: BM_WiderSet tallies lines holding an ASCII
// hyphen by whether their dashes come back unchanged.
const QStringList kProse{
    "Prices from € 25 and £ 19 or ¥ 3000",
    "Pages 3–12 – see the index",
    "Loading… please wait",
    "Wait… then press OK",
    "“Quoted” text and a well-known long-term plan",
    "e-mail: anna@example.com",
    "Total: 1,024 files (12 MB)",
    "Ticket costs € 12, or £ 10 at the door",
    "Re-check the left-hand panel",
    "Chapter 4 – The Screenshot Tools",
};

const QStringList kCjk{
    "中文识别测试：你好，世界",
    "文件(F) 编辑(E) 视图(V)",
    "版本 2.1.0 (64 位)",
    "请运行 make -j8 后重试",
    "已选择 3 个文件，共 12 MB",
    "提示：请先保存文件。",
};

const QStringList kMono{"Hack", "Fira Code", "Noto Sans Mono", "Liberation Mono", "DejaVu Sans Mono"};
const QStringList kProportional{"Liberation Sans", "Liberation Serif", "Noto Sans", "Noto Serif", "Cantarell",
                                "DejaVu Sans"};
const QStringList kCjkFamilies{"WenQuanYi Micro Hei Mono", "WenQuanYi Micro Hei"};

struct Look {
    QString family;
    int pixelSize = 12;
    bool hinted = false; // full hinting; else greyscale, unhinted
    bool dark = false;
};

QImage renderText(const QString& text, const Look& look)
{
    // Qt substitutes another font when the family isn't installed, while the sample's name still
    // shows the family asked for.
    QFont f(look.family);
    f.setPixelSize(look.pixelSize);
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    f.setHintingPreference(look.hinted ? QFont::PreferFullHinting : QFont::PreferNoHinting);
    const QFontMetrics fm(f);
    // Leaves 12 px at the left and right and 8 px above and below; the baseline below is placed to
    // match.
    QImage img(fm.horizontalAdvance(text) + 24, fm.height() + 16, QImage::Format_RGB32);
    img.fill(look.dark ? QColor(30, 30, 32) : QColor(Qt::white));
    QPainter p(&img);
    p.setFont(f);
    p.setPen(look.dark ? QColor(230, 230, 230) : QColor(Qt::black));
    p.drawText(QPoint(12, 8 + fm.ascent()), text);
    return img;
}

// Each text in two looks: the families, sizes (9-14 px), hinting and
// themes turn over with the text's index.
void addKind(std::vector<Sample>& out, const QString& kind, const QStringList& texts, const QStringList& families)
{
    for (int i = 0; i < texts.size(); ++i) {
        for (int k = 0; k < 2; ++k) {
            const int n = 2 * i + k;
            // The size works out as 9 plus -(i + k) modulo 6: text 0 gets 9 px then 14 px, text 1
            // gets 14 px then 13 px. Each text appears once light and once dark, and its second
            // look is the hinted one.
            const Look look{families[n % families.size()], 9 + (n * 5 + i) % 6, k == 1, (i + k) % 2 == 1};
            const bool chinese = texts[i].contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
            Sample s;
            // For example, the first code text gives "code0-Hack-9px-grey-light" and "code0-Fira
            // Code-14px-hinted-dark".
            s.name = QStringLiteral("%1%2-%3-%4px-%5-%6")
                         .arg(kind)
                         .arg(i)
                         .arg(look.family)
                         .arg(look.pixelSize)
                         .arg(look.hinted ? "hinted" : "grey", look.dark ? "dark" : "light");
            s.truth = texts[i];
            s.tessLang = chinese ? "chi_sim+eng" : "eng";
            s.chinese = chinese;
            s.kind = kind;
            // Texts 3, 7, 11 and so on are held out, with both their looks, so no text is split
            // between the two parts.
            s.heldOut = i % 4 == 3;
            s.image = renderText(texts[i], look);
            out.push_back(std::move(s));
        }
    }
}

} // namespace

std::vector<Sample> widerSet()
{
    std::vector<Sample> out;
    addKind(out, "code", kCode, kMono);
    addKind(out, "caps", kCaps, kProportional + kMono);
    addKind(out, "prose", kProse, kProportional);
    // With two families, the family follows the look: the first is drawn unhinted, the second
    // hinted.
    addKind(out, "cjk", kCjk, kCjkFamilies);
    return out;
}

// Reads the layout that dump() in bench_ocr_accuracy.cpp writes: a .png, .txt and .lang sharing
// one base name. An image lacking either companion is skipped.
std::vector<Sample> capturedSet(const QString& folder)
{
    std::vector<Sample> out;
    const QDir dir(folder);
    for (const QString& png : dir.entryList({"*.png"}, QDir::Files, QDir::Name)) {
        const QString base = dir.filePath(png.chopped(4));
        QFile text(base + ".txt"), lang(base + ".lang");
        if (!text.open(QIODevice::ReadOnly) || !lang.open(QIODevice::ReadOnly))
            continue;
        const QStringList meta = QString::fromUtf8(lang.readAll()).split('\n');
        Sample s;
        s.truth = QString::fromUtf8(text.readAll()).trimmed();
        // The lines are languages, name, kind and part. value() yields an empty string for a
        // missing line, so a short file still loads and counts as not held out.
        s.tessLang = meta.value(0);
        s.name = meta.value(1);
        s.kind = meta.value(2);
        s.heldOut = meta.value(3) == QLatin1String("held");
        s.chinese = s.tessLang.contains("chi_sim");
        // Relies on the trimming above: a final newline in the text file would otherwise make a
        // single line count as several.
        s.layout = s.truth.contains('\n') ? Layout::MultiLine : Layout::SingleLine;
        s.image = QImage(dir.filePath(png));
        if (!s.image.isNull())
            out.push_back(std::move(s));
    }
    return out;
}

} // namespace kv::eval
