/*
 * Copies the pattern from left to right, replacing each date token with that part of the time.
 */
#include "core/FileNameTemplate.h"

#include <QRegularExpression>

namespace kv {

QString expandFileNameTemplate(const QString& pattern, const QDateTime& time)
{
    // The first alternative that matches wins: with yy before yyyy, 2024 would come out as "2424".
    static const QRegularExpression tokens(QStringLiteral("yyyy|yy|MM|dd|HH|hh|mm|ss|zzz|AP|ap"));
    QString out;
    qsizetype pos = 0;
    for (auto it = tokens.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(pattern).mid(pos, m.capturedStart() - pos);
        out += time.toString(m.captured());
        pos = m.capturedEnd();
    }
    out += QStringView(pattern).mid(pos);
    return out;
}

} // namespace kv
