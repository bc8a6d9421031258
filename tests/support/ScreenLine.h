#pragma once

// One line of text drawn as a screen draws it: full or slight hinting,
// greyscale or subpixel (RGB) antialiasing, device pixel ratio 1 or 2, light
// or dark. For the text recognition tests and benchmarks.

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace kv::test {

struct ScreenLook {
    QString family;
    int pixelSize = 12;
    int ratio = 1;
    bool dark = false;
    bool subpixel = false;
    bool slight = false;
};

inline QFont screenFont(const ScreenLook& look)
{
    QFont f(look.family);
    f.setPixelSize(look.pixelSize);
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    f.setHintingPreference(look.slight ? QFont::PreferVerticalHinting : QFont::PreferFullHinting);
    return f;
}

// Subpixel antialiasing as FreeType's LCD rendering makes it: coverage at
// three times the horizontal resolution through its default five-tap
// filter, one sample per colour channel.
inline QImage subpixelScreenLine(const QString& text, const ScreenLook& look, QSize logical, QColor ink, QColor ground)
{
    const QFont f = screenFont(look);
    QImage cover(logical.width() * look.ratio * 3, logical.height() * look.ratio, QImage::Format_RGB32);
    cover.fill(Qt::white);
    QPainter p(&cover);
    p.scale(look.ratio * 3, look.ratio);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QPoint(12, 8 + QFontMetrics(f).ascent()), text);
    p.end();
    cover = cover.convertToFormat(QImage::Format_Grayscale8);
    cover.invertPixels();
    static const int taps[] = {8, 77, 86, 77, 8}; // FT_LCD_FILTER_DEFAULT, of 256
    QImage out(cover.width() / 3, cover.height(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        const uchar* line = cover.constScanLine(y);
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            int a[3];
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int t = 0; t < 5; ++t) {
                    const int sx = 3 * x + c + t - 2;
                    sum += sx >= 0 && sx < cover.width() ? taps[t] * line[sx] : 0;
                }
                a[c] = std::min(255, sum / 256);
            }
            const auto mix = [](int from, int to, int k) { return from + (to - from) * k / 255; };
            px[x] = qRgb(mix(ground.red(), ink.red(), a[0]), mix(ground.green(), ink.green(), a[1]),
                         mix(ground.blue(), ink.blue(), a[2]));
        }
    }
    return out;
}

// The characters of a reading that are in the set, in order: what a check
// is about, whatever else the recogniser makes of the line.
inline QString onlyOf(const QString& text, const QString& set)
{
    QString out;
    for (const QChar c : text)
        if (set.contains(c))
            out += c;
    return out;
}

// The line in device pixels, with a margin of 12 by 8 logical pixels.
inline QImage screenLine(const QString& text, const ScreenLook& look)
{
    const QFont f = screenFont(look);
    const QFontMetrics fm(f);
    const QSize logical(fm.horizontalAdvance(text) + 24, fm.height() + 16);
    const QColor ground = look.dark ? QColor(36, 36, 38) : QColor(Qt::white);
    const QColor ink = look.dark ? QColor(225, 225, 225) : QColor(Qt::black);
    if (look.subpixel)
        return subpixelScreenLine(text, look, logical, ink, ground);
    QImage img(logical * look.ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(look.ratio);
    img.fill(ground);
    QPainter p(&img);
    p.setFont(f);
    p.setPen(ink);
    p.drawText(QPoint(12, 8 + fm.ascent()), text);
    p.end();
    img.setDevicePixelRatio(1);
    return img;
}

// The advance of the widest of the lines.
inline int widestLine(const QFontMetrics& fm, const QStringList& lines)
{
    int width = 0;
    for (const QString& l : lines)
        width = std::max(width, fm.horizontalAdvance(l));
    return width;
}

// Lines a font's height apart, as a terminal or a dense document sets
// them, in a margin of 10 pixels, greyscale antialiased.
inline QImage denseLines(const QStringList& lines, const QString& family, int pixelSize, bool dark)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    const QFontMetrics fm(f);
    const int width = widestLine(fm, lines);
    QImage page(width + 20, fm.height() * int(lines.size()) + 20, QImage::Format_RGB32);
    page.fill(dark ? QColor(30, 30, 30) : QColor(Qt::white));
    QPainter p(&page);
    p.setFont(f);
    p.setPen(dark ? QColor(212, 212, 212) : QColor(Qt::black));
    for (int i = 0; i < int(lines.size()); ++i)
        p.drawText(QPoint(10, 10 + fm.ascent() + i * fm.height()), lines[i]);
    return page;
}

} // namespace kv::test
