#pragma once

#include <QColor>
#include <QString>

// The program's look in one place: the current theme, the style sheets and
// the few colours and sizes that custom-painted widgets use. GUI thread only.
namespace kv::theme {

enum class Mode : int { Dark = 0, Light = 1 };

QColor accent();
QColor iconColor();
QColor toolBarBackground();
QColor maskColor();
int handleSize();
int toolBarGap();

// The contrast ratio of two opaque colours as WCAG defines it: 1 (the same
// luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);
// ink (made opaque over background) when it reads on background with at
// least minRatio; otherwise ink moved towards black or white (whichever
// contrasts more) just as far as that takes, so a secondary line keeps
// looking secondary.
QColor legibleInk(const QColor& ink, const QColor& background, double minRatio = 4.5);

// "light" -> Light, "system" -> systemTheme(), anything else -> Dark;
// case and surrounding blanks are ignored.
Mode parseTheme(const QString& text);
// The desktop's colour-scheme preference, read afresh on every call from
// the XDG desktop portal; Light only for "prefer light".
Mode systemTheme();

Mode current();
void setCurrent(Mode mode);

QString baseQss();
QString qssFor(Mode mode);
QString currentQss();

// The one-pass dark-to-light rewrite that qssFor(Light) applies to the base
// sheet; exposed so it can run on any sheet.
QString deriveLightSheet(const QString& darkSheet);

} // namespace kv::theme
