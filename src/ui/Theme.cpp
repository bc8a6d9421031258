#include "ui/Theme.h"

#include "core/Log.h"
#include "platform/DesktopPortal.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv::theme {

namespace {

Mode g_current = Mode::Dark;

// How long the GUI thread waits for the desktop portal: parseTheme("system")
// runs on it, and a hung portal must not freeze start-up or a theme switch.
constexpr int kPortalTimeoutMs = 250;
constexpr uint kPreferLight = 2;

// Dark-sheet text on the left becomes the light-sheet text on the right. The
// colour keys are upper case; matching ignores case (see deriveLightSheet).
const std::pair<const char*, const char*> kLightMapping[] = {
    {"#2B2B2B", "#F5F5F5"}, {"#EEEEEE", "#202020"}, {"#323232", "#EBEBEB"},
    {"#3A3A3A", "#E4E4E4"}, {"#444444", "#C8C8C8"}, {"#4A4A4A", "#BDBDBD"},
    {"#5A5A5A", "#A8A8A8"}, {"#454545", "#DADADA"}, {"#242424", "#D6D6D6"},
    {"#232323", "#FFFFFF"}, {"#282828", "#F0F0F0"}, {"#313131", "#EDEDED"},
    {"#3C3C3C", "#D0D0D0"}, {"#777777", "#9A9A9A"}, {"#BBBBBB", "#555555"},
    {"chevron-down.svg", "chevron-down-dark.svg"},
    {"spin-up.svg", "spin-up-dark.svg"}, {"spin-down.svg", "spin-down-dark.svg"},
    {"spin-up-disabled.svg", "spin-up-disabled-dark.svg"}, {"spin-down-disabled.svg", "spin-down-disabled-dark.svg"},
};

QString loadBaseQss()
{
    const QString path = QStringLiteral(":/qss/default.qss");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        logWarning("theme", QStringLiteral("stylesheet %1 not found").arg(path));
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

QColor accent() { return QColor(30, 144, 255); }

QColor iconColor()
{
    return g_current == Mode::Light ? QColor(32, 32, 32) : QColor(238, 238, 238);
}

QColor toolBarBackground()
{
    return g_current == Mode::Light ? QColor(245, 245, 245, 240) : QColor(43, 43, 43, 235);
}

QColor maskColor() { return QColor(0, 0, 0, 110); }

namespace {

double relativeLuminance(const QColor& c)
{
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor mixed(const QColor& from, const QColor& to, double t)
{
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor legibleInk(const QColor& translucentInk, const QColor& background, double minRatio)
{
    // A translucent ink (the placeholder colour often is) shows as its
    // blend with the background.
    const QColor ink = mixed(background, translucentInk, translucentInk.alphaF());
    if (contrastRatio(ink, background) >= minRatio)
        return ink;
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    const QColor extreme = contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
    // The ratio grows with t: the smallest t in 1/64 steps that reaches it.
    for (int step = 1; step <= 64; ++step) {
        const QColor candidate = mixed(ink, extreme, step / 64.0);
        if (contrastRatio(candidate, background) >= minRatio)
            return candidate;
    }
    return extreme;
}
int handleSize() { return 12; }
int toolBarGap() { return 8; }

Mode parseTheme(const QString& text)
{
    const QString name = text.trimmed().toLower();
    if (name == QLatin1String("light"))
        return Mode::Light;
    if (name == QLatin1String("system"))
        return systemTheme();
    return Mode::Dark;
}

Mode systemTheme()
{
    return win::portalColorScheme(kPortalTimeoutMs) == kPreferLight ? Mode::Light : Mode::Dark;
}

Mode current() { return g_current; }
void setCurrent(Mode mode) { g_current = mode; }

QString baseQss()
{
    static const QString sheet = loadBaseQss();
    return sheet;
}

namespace {

QRegularExpression lightMappingPattern()
{
    QStringList alternatives;
    for (const auto& pair : kLightMapping)
        alternatives << QRegularExpression::escape(QString::fromLatin1(pair.first));
    return QRegularExpression(alternatives.join(QLatin1Char('|')), QRegularExpression::CaseInsensitiveOption);
}

// The mapping is looked up without regard to case as well, so a match
// written in any case ("Chevron-Down.svg", "#2b2b2b") finds its value.
QString lightValueFor(const QString& found)
{
    for (const auto& [dark, light] : kLightMapping) {
        if (found.compare(QLatin1String(dark), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(light);
    }
    return found;
}

} // namespace

QString deriveLightSheet(const QString& darkSheet)
{
    static const QRegularExpression pattern = lightMappingPattern();
    // One left-to-right pass: a replacement is never scanned again, so
    // #232323 -> #FFFFFF is not followed by a second rewrite of #FFFFFF.
    QString out;
    out.reserve(darkSheet.size());
    qsizetype copied = 0;
    for (auto it = pattern.globalMatch(darkSheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(darkSheet).mid(copied, m.capturedStart() - copied);
        out += lightValueFor(m.captured());
        copied = m.capturedEnd();
    }
    out += QStringView(darkSheet).mid(copied);
    return out;
}

QString qssFor(Mode mode)
{
    if (mode == Mode::Dark)
        return baseQss();
    static const QString light = deriveLightSheet(baseQss());
    return light;
}

QString currentQss() { return qssFor(g_current); }

} // namespace kv::theme
