#include "core/Ids.h"

#include <QRandomGenerator64>

namespace kv {
namespace {

constexpr int kIdLength = 6;

const QString& alphabet()
{
    static const QString chars = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    return chars;
}

// The smallest all-ones mask covering n values (31 for 32).
quint64 coveringMask(quint64 n)
{
    quint64 mask = 0;
    while (mask < n - 1)
        mask = (mask << 1) | 1;
    return mask;
}

// Uniform in [0, n): mask the draw and redraw when it falls outside, which
// avoids the bias of a plain modulo.
int uniformIndex(int n)
{
    const quint64 mask = coveringMask(quint64(n));
    quint64 v = 0;
    do {
        v = QRandomGenerator64::global()->generate64() & mask;
    } while (v >= quint64(n));
    return int(v);
}

} // namespace

QString idAlphabet()
{
    return alphabet();
}

QString randomId()
{
    const QString& chars = alphabet();
    QString id;
    id.reserve(kIdLength);
    for (int i = 0; i < kIdLength; ++i)
        id.append(chars.at(uniformIndex(int(chars.size()))));
    return id;
}

bool isValidId(const QString& text)
{
    if (text.size() != kIdLength)
        return false;
    const QString& chars = alphabet();
    for (const QChar c : text) {
        if (!chars.contains(c))
            return false;
    }
    return true;
}

} // namespace kv
