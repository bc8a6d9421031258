#pragma once

#include <QString>

class QWidget;

namespace kv::test {

// A service's error message written to take over a label: a big red
// heading and a link. Shown as text, it is black or white characters.
inline QString markupMessage()
{
    return QStringLiteral("<h1 style=color:red>BIG RED</h1><a href=https://example.invalid>renew here</a>");
}

// Whether the widget as it draws itself has a clearly red pixel.
bool drawsRed(QWidget* widget);

} // namespace kv::test
