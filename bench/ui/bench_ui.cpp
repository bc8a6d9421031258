// Icon rendering and caching, the light-sheet derivation, and a theme switch
// with a window full of styled widgets open.
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "BenchMain.h"

#include <benchmark/benchmark.h>

namespace {

// Every icon of the resource set.
QStringList iconNames()
{
    QStringList names;
    // Cuts the four characters of ".svg", so "pen.svg" gives "pen", the form of name that the
    // svg() calls below pass.
    for (const QString& file : QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")}))
        names << file.chopped(4);
    return names;
}

// A tint no earlier call used, so the call renders (the cache never
// forgets, which is why the cold benchmarks run a fixed number of times).
QColor freshTint()
{
    // One counter serves all the benchmarks in the process, so a tint used up by one is not handed
    // to another.
    static quint32 n = 0;
    ++n;
    // The mask keeps the count in the 24 colour bits, so alpha stays 0xFF: the first call gives
    // 0xFF000001. Tints start to repeat only after 2^24 calls.
    return QColor::fromRgba(0xFF000000u | (n & 0xFFFFFFu));
}

void BM_IconCold(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::icons::svg("settings", freshTint()));
}
BENCHMARK(BM_IconCold)->Iterations(500)->Unit(benchmark::kMicrosecond);

void BM_IconCached(benchmark::State& state)
{
    const QColor tint = kv::theme::iconColor();
    // Asked for once before the loop, so that the first timed pass also finds the icon in the
    // cache.
    kv::icons::svg("settings", tint);
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::icons::svg("settings", tint));
}
BENCHMARK(BM_IconCached);

// Every icon in both theme colours, as a first theme switch would ask.
void BM_AllIconsTwoTintsCold(benchmark::State& state)
{
    for (auto _ : state) {
        // One pair of tints serves all the icons of a pass, since each name makes its own request;
        // five passes use ten tints. The directory listing by iconNames() is timed too.
        const QColor dark = freshTint(), light = freshTint();
        for (const QString& name : iconNames()) {
            benchmark::DoNotOptimize(kv::icons::svg(name, dark));
            benchmark::DoNotOptimize(kv::icons::svg(name, light));
        }
    }
}
BENCHMARK(BM_AllIconsTwoTintsCold)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_IconPaint125(benchmark::State& state)
{
    const QIcon icon = kv::icons::svg("pen", QColor(1, 2, 3));
    QImage canvas(25, 25, QImage::Format_ARGB32_Premultiplied);
    // 25 pixels at a ratio of 1.25 are 20 logical units, so the 20 by 20 rectangle below fills the
    // canvas exactly. The ratio has to be set before the painter opens on the image.
    canvas.setDevicePixelRatio(1.25);
    QPainter p(&canvas);
    for (auto _ : state)
        icon.paint(&p, QRect(0, 0, 20, 20));
}
BENCHMARK(BM_IconPaint125);

void BM_DeriveLightSheet(benchmark::State& state)
{
    const QString dark = kv::theme::baseQss();
    for (auto _ : state)
        benchmark::DoNotOptimize(kv::theme::deriveLightSheet(dark));
    state.counters["sheet_chars"] = double(dark.size());
}
BENCHMARK(BM_DeriveLightSheet)->Unit(benchmark::kMicrosecond);

// Stands in for the history browser (100 cards) beside a settings page.
QWidget* busyWindow()
{
    // The window has no parent, so the caller owns it; the layouts and the scroll area make
    // everything else its descendants, deleted with it.
    auto* window = new QWidget;
    auto* column = new QVBoxLayout(window);
    auto* cards = new QWidget;
    auto* grid = new QGridLayout(cards);
    for (int i = 0; i < 100; ++i) {
        auto* card = new QFrame;
        card->setFrameShape(QFrame::StyledPanel);
        auto* l = new QVBoxLayout(card);
        l->addWidget(new QLabel(QStringLiteral("Snip %1").arg(i)));
        auto* row = new QHBoxLayout;
        for (const char* icon : {"pin", "copy", "save", "trash"})
            row->addWidget(new kv::ui::IconButton(icon, icon));
        l->addLayout(row);
        // Five cards to a row: card 7 goes to row 1, column 2.
        grid->addWidget(card, i / 5, i % 5);
    }
    auto* scroll = new QScrollArea;
    // Handed over only once the grid is filled, because the scroll area does not resize its widget
    // by default.
    scroll->setWidget(cards);
    column->addWidget(scroll);
    for (int i = 0; i < 10; ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QCheckBox(QStringLiteral("Option %1").arg(i)));
        row->addWidget(new QComboBox);
        row->addWidget(new QLineEdit);
        row->addWidget(new QPushButton(QStringLiteral("Apply")));
        column->addLayout(row);
    }
    window->resize(1000, 800);
    return window;
}

void BM_ThemeSwitch(benchmark::State& state)
{
    std::unique_ptr<QWidget> window(busyWindow());
    // Starts from a known theme, so the first timed switch goes to light and later ones alternate.
    kv::theme::setCurrent(kv::theme::Mode::Dark);
    qApp->setStyleSheet(kv::theme::currentQss());
    window->show();
    // Lets the first show's events run before timing starts.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        const bool dark = kv::theme::current() == kv::theme::Mode::Dark;
        kv::theme::setCurrent(dark ? kv::theme::Mode::Light : kv::theme::Mode::Dark);
        qApp->setStyleSheet(kv::theme::currentQss());
        // repaint() paints at once, where update() would only queue it, so the painting falls
        // within the timed pass.
        window->repaint();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ThemeSwitch)->Unit(benchmark::kMillisecond);

} // namespace

KV_BENCHMARK_MAIN(QApplication)
