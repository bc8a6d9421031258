/*
 * Builds images of interface text by laying out real Qt widgets in a small window, or by painting
 * a whole page, and keeps the expected text beside each image. Set collects the samples: its add
 * picks a Look from a running index, has the widget made, renders it and stores the result. That
 * index is shared by the single-line and multi-line groups, so adding, removing or moving a text
 * changes the look of what follows it. The distance and tally functions at the end score a reading
 * against the stored text. Widgets, styles and fonts need a running QApplication before any sample
 * is made.
 */
#include "EvalSet.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace kv::eval {
namespace {

// How one sample is drawn; picked from the sample's index so that fonts,
// sizes, ratios and themes vary across every kind of sample.
struct Look {
    QString family;
    // In logical pixels: at ratio 2, a size of 14 covers 28 device pixels.
    int pixelSize = 14;
    double ratio = 1;
    bool dark = false;
};

const QStringList kLatinFamilies{"DejaVu Sans", "DejaVu Serif", "Nimbus Sans", "DejaVu Sans Mono",
                                 "WenQuanYi Micro Hei"};
// Texts with Han characters draw from this list, so the glyphs come from the named font and not
// from a fallback.
const QStringList kChineseFamilies{"WenQuanYi Micro Hei", "WenQuanYi Micro Hei Mono"};
const int kSizes[] = {11, 12, 13, 14, 15, 16, 18, 20, 22};
const double kRatios[] = {1, 1.5, 2};

// Pure arithmetic on the index, so a run can be repeated exactly. For i = 7 and Latin text: family
// 7 / 3 = 2 gives Nimbus Sans, size 28 % 9 = 1 gives 12, ratio 3 % 3 = 0 gives 1, and the odd
// index gives dark.
Look lookFor(int i, bool chinese)
{
    const QStringList& families = chinese ? kChineseFamilies : kLatinFamilies;
    Look look;
    look.family = families[(i / 3) % families.size()];
    // The 9 and the 3 below are the lengths of kSizes and kRatios and must change with them. Since
    // 4 and 9 share no factor, nine samples in a row go through all nine sizes.
    look.pixelSize = kSizes[(i * 4) % 9];
    look.ratio = kRatios[(i / 2) % 3];
    look.dark = i % 2 == 1;
    return look;
}

// Made once and shared by the rendered windows. QWidget::setStyle does not take ownership, so the
// style outlives each window that uses it.
QStyle* fusion()
{
    static QStyle* style = QStyleFactory::create("Fusion");
    return style;
}

QPalette paletteFor(bool dark)
{
    QPalette p = fusion()->standardPalette();
    if (!dark)
        return p;
    // Setting a role without naming a colour group changes it for active, inactive and disabled
    // widgets alike. Roles not set here keep their standard Fusion colour.
    const QColor window(45, 45, 48), base(30, 30, 32), text(230, 230, 230);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(60, 60, 64));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// Sized in pixels and not points, so the screen's DPI has no say in the height of the text.
QFont fontFor(const Look& look)
{
    QFont f(look.family);
    f.setPixelSize(look.pixelSize);
    return f;
}

QString lookName(const QString& kind, const Look& look)
{
    // Index 0 of the buttons gives "button-DejaVu Sans-11px-x1-light".
    return QStringLiteral("%1-%2-%3px-x%4-%5")
        .arg(kind, look.family)
        .arg(look.pixelSize)
        .arg(look.ratio)
        .arg(look.dark ? "dark" : "light");
}

// The widget inside a window-coloured margin, drawn at the look's ratio.
QImage renderWidget(QWidget* content, const Look& look)
{
    // The window lives for this call alone. Adding the content to its layout makes the content its
    // child, so it is deleted on return: the caller must pass a fresh heap widget and not keep the
    // pointer.
    QWidget window;
    window.setStyle(fusion());
    window.setPalette(paletteFor(look.dark));
    window.setFont(fontFor(look));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 8, 10, 8);
    // Taking a menu into the layout also turns it from a popup into a plain child, which is how it
    // gets drawn inside the margin.
    layout->addWidget(content);
    // Style and font must have settled before the field texts are measured below, or the widths
    // would belong to another font.
    window.ensurePolished();
    // Fields as wide as their text in the font they ended up with.
    for (QLineEdit* e : window.findChildren<QLineEdit*>())
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(e->text()) + 24);
    window.adjustSize();
    // adjustSize holds a top-level window to two thirds of the screen; this second step gives long
    // lines their full width.
    window.resize(window.sizeHint());
    // Rounded to whole device pixels: a window of 201 x 31 at ratio 1.5 becomes 302 x 47.
    QImage img((QSizeF(window.size()) * look.ratio).toSize(), QImage::Format_RGB32);
    // Set before rendering, so that the painter scales logical coordinates up to the device
    // pixels. Drawing at the ratio gives sharp glyphs, where enlarging a finished image would blur
    // them.
    img.setDevicePixelRatio(look.ratio);
    img.fill(window.palette().color(QPalette::Window));
    window.render(&img);
    return img;
}

struct Set {
    std::vector<Sample> samples;
    // Goes up by one with each add and is never reset between kinds.
    int index = 0;

    void add(const QString& kind, const QString& truth, Layout layout, const std::function<QWidget*()>& make)
    {
        // One Han character is enough: "打开 Korvane 设置" counts as Chinese, which decides both the
        // font list and the Tesseract languages. Full-width punctuation lies outside this range
        // and does not count by itself.
        const bool chinese = truth.contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"));
        const Look look = lookFor(index++, chinese);
        Sample s;
        s.name = lookName(kind, look);
        s.truth = truth;
        s.tessLang = chinese ? "chi_sim+eng" : "eng";
        s.chinese = chinese;
        s.layout = layout;
        // make runs at once, inside this call, so callers may capture their locals by reference.
        s.image = renderWidget(make(), look);
        samples.push_back(std::move(s));
    }

    // Each text twice: a light and a dark look.
    void addTwice(const QString& kind, const QStringList& texts, const std::function<QWidget*(const QString&)>& make)
    {
        // The two looks differ in theme because neighbouring indices do: one is even, the other
        // odd. Both keep the same ratio when the pair starts on an even index, as i / 2 is then
        // equal.
        for (const QString& t : texts)
            for (int k = 0; k < 2; ++k)
                add(kind, t, Layout::SingleLine, [&] { return make(t); });
    }
};

QWidget* label(const QString& t)
{
    return new QLabel(t);
}

QWidget* button(const QString& t)
{
    return new QPushButton(t);
}

QWidget* field(const QString& t)
{
    auto* e = new QLineEdit(t);
    // A line edit built with text has its cursor at the end; moving it to the start shows the
    // beginning of the text should the field be too narrow.
    e->setCursorPosition(0);
    return e;
}

QWidget* monoLine(const QString& t)
{
    auto* l = new QLabel(t);
    // A font set on the label itself wins over the one inherited from the window, so these lines
    // stay monospaced at 14 px whatever the look's family and size. Palette and ratio still follow
    // the look.
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(14);
    l->setFont(f);
    return l;
}

QWidget* menuBar(const QStringList& items)
{
    auto* bar = new QMenuBar;
    // The menus stay empty, as just their titles are drawn on the bar.
    for (const QString& i : items)
        bar->addMenu(i);
    return bar;
}

// A menu with shortcuts, its second item highlighted. Truth lines are
// "text shortcut".
QWidget* menu(const QList<QPair<QString, QString>>& items)
{
    auto* m = new QMenu;
    QAction* second = nullptr;
    for (const auto& [text, keys] : items) {
        QAction* a = m->addAction(text);
        a->setShortcut(QKeySequence(keys));
        // Without this, a platform that hides shortcuts in context menus would leave out text that
        // the truth contains.
        a->setShortcutVisibleInContextMenu(true);
        // The count is taken after the action was added, so it is 2 exactly at the second item.
        // With a single item, second stays null.
        if (!second && m->actions().size() == 2)
            second = a;
    }
    m->setActiveAction(second);
    return m;
}

// Must be given the same list as menu. The wide gap between text and keys is written as one space:
// "Save Ctrl+S".
QString menuTruth(const QList<QPair<QString, QString>>& items)
{
    QStringList lines;
    for (const auto& [text, keys] : items)
        lines << text + " " + keys;
    return lines.join('\n');
}

// Labels on the left, values in fields on the right.
QWidget* form(const QList<QPair<QString, QString>>& rows)
{
    auto* w = new QWidget;
    auto* f = new QFormLayout(w);
    for (const auto& [name, value] : rows)
        f->addRow(name, field(value));
    return w;
}

// Must be given the same rows as form; a label and its field count as one line, read left to
// right.
QString formTruth(const QList<QPair<QString, QString>>& rows)
{
    QStringList lines;
    for (const auto& [name, value] : rows)
        lines << name + " " + value;
    return lines.join('\n');
}

void addSingleLines(Set& set)
{
    set.addTwice("button", {"Cancel", "Save changes", "Apply", "Open Folder…", "Don't Save", "Retry (3)", "Sign in",
                            "Export as PDF", "取消", "确定", "保存更改", "打开文件夹…", "重试 (3)", "导出为 PDF"},
                 button);
    set.addTwice("field", {"invoice-2026-03.pdf", "anna.berg@example.com", "/home/anna/Pictures/Screenshots",
                           "https://korvane.example/docs?page=2", "搜索 Korvane 设置", "2026年3月15日 14:30",
                           "会议记录 第 3 版.docx"},
                 field);
    set.addTwice("long",
                 {"The update will restart Korvane in 30 seconds, so save your work before it does that.",
                  "Screenshots are kept for 30 days; older ones are moved to the trash automatically.",
                  "Your subscription renews on 1 April 2026 for 4.99 a month (taxes included) unless cancelled.",
                  "当前版本为 2.1.0 (64 位)，下载更新需要 152 MB 空间，磁盘上仅剩 1.2 GB 可用，请先清理磁盘后再继续安装。",
                  "截图默认保存 30 天，之后会自动移到回收站。如需保留更久，请在设置中更改保存期限或导出到其他文件夹。",
                  "Connection to the server timed out after 15 seconds. Check the network cable or the proxy settings."},
                 label);
    set.addTwice("punct", {"Loading… please wait", "“Quoted” names – and prices in €", "提示：请选择文件，然后点击“打开”。",
                           "Pages 3–12 cost € 25"},
                 label);
    set.addTwice("mixed", {"设置 > 快捷键", "版本 2.1.0 (64 位)", "仅剩 1.2 GB 可用", "已选择 3 个文件", "共 128 条记录，第 2 页",
                           "打开 Korvane 设置"},
                 label);
    set.addTwice("terminal", {"HELLO KORVANE 2026", "drwxr-xr-x 2 anna anna 4096 Mar 3 10:15 Documents"}, monoLine);
    // The maker ignores the text it is handed, so the titles have to be kept equal to the truth by
    // hand.
    set.addTwice("menubar", {"File Edit View Help"}, [](const QString&) {
        return menuBar({"File", "Edit", "View", "Help"});
    });
    set.addTwice("menubar", {"文件 编辑 视图 帮助"}, [](const QString&) {
        return menuBar({"文件", "编辑", "视图", "帮助"});
    });
}

void addMultiLines(Set& set)
{
    const QList<QPair<QString, QString>> en{
        {"New Window", "Ctrl+N"}, {"Open…", "Ctrl+O"}, {"Save", "Ctrl+S"}, {"Save As…", "Ctrl+Shift+S"}, {"Quit", "Ctrl+Q"}};
    const QList<QPair<QString, QString>> zh{
        {"新建窗口", "Ctrl+N"}, {"打开…", "Ctrl+O"}, {"保存", "Ctrl+S"}, {"另存为…", "Ctrl+Shift+S"}, {"退出", "Ctrl+Q"}};
    // Each round passes the same content again; the running index is what makes the images differ.
    for (int k = 0; k < 3; ++k) {
        set.add("menu", menuTruth(en), Layout::MultiLine, [&] { return menu(en); });
        set.add("menu", menuTruth(zh), Layout::MultiLine, [&] { return menu(zh); });
    }
    const QList<QPair<QString, QString>> enForm{
        {"Name:", "Anna Berg"}, {"Email:", "anna.berg@example.com"}, {"Folder:", "/home/anna/Pictures"}};
    const QList<QPair<QString, QString>> zhForm{{"姓名：", "张伟"}, {"邮箱：", "zhang.wei@example.com"}, {"保存位置：", "D 盘 截图"}};
    for (int k = 0; k < 2; ++k) {
        set.add("form", formTruth(enForm), Layout::MultiLine, [&] { return form(enForm); });
        set.add("form", formTruth(zhForm), Layout::MultiLine, [&] { return form(zhForm); });
    }
    // One string serves as truth and as label text, its line feeds being the line breaks drawn.
    const QString enText = "Do you want to save the changes to report.txt?\n"
                           "Your changes will be lost if you don't save them.\n"
                           "Saving takes about 2 seconds on this disk.";
    const QString zhText = "是否保存对 report.txt 的更改？\n如果不保存，你的更改将会丢失。\n在此磁盘上保存大约需要 2 秒。";
    for (int k = 0; k < 2; ++k) {
        set.add("message", enText, Layout::MultiLine, [&] { return label(enText); });
        set.add("message", zhText, Layout::MultiLine, [&] { return label(zhText); });
    }
}

const QStringList kPageEnglish{
    "Korvane keeps every screenshot in the history until you delete it or the retention period ends.",
    "Press Print Screen to start a snip, drag over the area you want, then press Ctrl+C to copy it.",
    "Pinned images stay above other windows; scroll to zoom them and double-click to close them again.",
    "The annotation bar holds rectangles, arrows, numbers, a pen, a marker, mosaic, blur and text tools.",
    "Recognised text can be copied, translated into 12 languages or saved as a file with one click.",
    "Settings are stored in the configuration folder and take effect as soon as you press Apply or OK.",
    "Error 404: the requested page was not found on the server, please check the address and retry.",
    "Version 2.14.3 fixes 27 problems, among them a crash when a monitor was disconnected during a snip.",
};
const QStringList kPageChinese{
    "截图将保存在历史记录中，直到你删除它们或者超过保存期限为止。",
    "按下 Print Screen 开始截图，拖动选择区域，然后按 Ctrl+C 复制。",
    "贴图会一直显示在其他窗口上方，滚动鼠标滚轮可以缩放，双击即可关闭。",
    "识别出的文字可以复制、翻译成 12 种语言，或者一键保存为文件。",
};

// A full screen: a menu bar strip, then lines of text down the page.
Sample page(QSize device, double ratio, int pixelSize, bool withChinese, int lines)
{
    QImage img(device, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    img.fill(QColor(250, 250, 250));
    QPainter p(&img);
    // The painter works in logical units: 3840 x 2160 at ratio 2 is laid out as 1920 x 1080.
    const QSizeF logical = QSizeF(device) / ratio;
    QFont f("DejaVu Sans");
    f.setPixelSize(pixelSize);
    QFont zh("WenQuanYi Micro Hei");
    zh.setPixelSize(pixelSize);
    p.fillRect(QRectF(0, 0, logical.width(), pixelSize * 2), QColor(230, 230, 230));
    p.setPen(QColor(20, 20, 20));
    p.setFont(f);
    // The y value is the baseline, not the top of the text. The triple spaces drawn here are
    // single in the truth, which scores the same once both sides are normalised.
    p.drawText(QPointF(12, pixelSize * 1.4), "File   Edit   View   Help");
    QStringList truth{"File Edit View Help"};
    // For 1080 high, 14 px and 24 lines the step is (1080 - 42) / 25 = 41.52. The first baseline
    // falls at 83.52 and the last at 1038.48, one step above the bottom edge.
    const double step = (logical.height() - pixelSize * 3) / (lines + 1);
    for (int i = 0; i < lines; ++i) {
        const bool chinese = withChinese && i % 3 == 1;
        const QString text = chinese ? kPageChinese[i % kPageChinese.size()] : kPageEnglish[i % kPageEnglish.size()];
        p.setFont(chinese ? zh : f);
        // The left edge cycles through 40, 100, 160 and 220, so the lines do not form one straight
        // column.
        p.drawText(QPointF(40 + (i % 4) * 60, pixelSize * 3 + step * (i + 1)), text);
        truth << text;
    }
    p.end();
    Sample s;
    s.name = QStringLiteral("screen-%1x%2-%3px-x%4").arg(device.width()).arg(device.height()).arg(pixelSize).arg(ratio);
    s.truth = truth.join('\n');
    s.tessLang = withChinese ? "chi_sim+eng" : "eng";
    s.chinese = withChinese;
    s.layout = Layout::FullScreen;
    s.image = img;
    return s;
}

} // namespace

std::vector<Sample> evaluationSet(bool withScreens)
{
    Set set;
    addSingleLines(set);
    addMultiLines(set);
    if (withScreens) {
        // Pages carry their own size and ratio and go straight into the vector, leaving the index
        // alone.
        set.samples.push_back(page({1920, 1080}, 1, 14, false, 24));
        set.samples.push_back(page({2560, 1440}, 1, 16, true, 24));
        set.samples.push_back(page({3840, 2160}, 2, 14, true, 24));
        set.samples.push_back(page({3840, 2160}, 1, 14, false, 30));
    }
    // A member of a local is not moved implicitly on return; without the move the whole vector
    // would be copied.
    return std::move(set.samples);
}

QString normalizedText(const QString& text)
{
    return text.simplified();
}

// Keeps one row of the distance table instead of the full table. After step i, row[j] is the
// distance between the first i units of a and the first j of b. For "cat" and "cut" the rows run 0
// 1 2 3, then 1 0 1 2, then 2 1 1 2, then 3 2 2 1, and the last entry, 1, is the result. If either
// text is empty, the result is the length of the other.
int editDistance(const QString& a, const QString& b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[size_t(j)] = j;
    for (int i = 1; i <= a.size(); ++i) {
        // The entry up and to the left, saved before row[0] is overwritten.
        int diag = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            // Still the previous row's value; it is needed for this cell and becomes the next
            // cell's diagonal.
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j) - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[size_t(b.size())];
}

void ErrorTally::add(const QString& truth, const QString& read)
{
    // Both texts are normalised before comparing, and the length counted is that of the normalised
    // truth. Reading "5ave x" for "Save" adds 3 errors and 4 characters. Surplus text counts as
    // errors too, so the percentage can pass 100.
    const QString want = normalizedText(truth);
    errors += editDistance(normalizedText(read), want);
    chars += want.size();
}

} // namespace kv::eval
