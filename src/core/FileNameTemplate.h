#pragma once

#include <QDateTime>
#include <QString>

namespace kv {

// The tokens yyyy yy MM dd HH hh mm ss zzz AP ap, each formatted on its own
// (so hh stays on the 24-hour clock); any other text is kept as it is.
// The image writer names files with it and the settings preview them.
QString expandFileNameTemplate(const QString& pattern, const QDateTime& time);

} // namespace kv
