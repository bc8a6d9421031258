/*
 * Holds the switched-off decoding rules as one process-wide bit mask, set from a list of names and
 * tested one rule at a time.
 */
#include "ocr/DecodingRules.h"

#include <QStringList>

#include <atomic>
#include <utility>

namespace kv {
namespace {

std::atomic<unsigned> offRules{0};

const std::pair<const char*, DecodingRule> kNames[] = {
    {"dash", DecodingRule::DashWidth},        {"heldback", DecodingRule::HeldBack},
    {"lookalikes", DecodingRule::Lookalikes}, {"shapes", DecodingRule::Shapes},
    {"brackets", DecodingRule::Brackets},     {"gaps", DecodingRule::GapSpaces},
    {"widepunct", DecodingRule::WidePunctuation}, {"capitals", DecodingRule::Capitals},
    {"wider", DecodingRule::WiderSigns},
};

} // namespace

bool ruleOn(DecodingRule rule)
{
    // Relaxed order is enough, as the mask publishes no other data.
    return (offRules.load(std::memory_order_relaxed) & unsigned(rule)) == 0;
}

void switchOffDecodingRules(const QString& names)
{
    // Names match case-sensitively, and an unknown one is skipped silently.
    unsigned off = 0;
    for (const QString& n : names.split(',', Qt::SkipEmptyParts))
        for (const auto& [name, rule] : kNames)
            if (n.trimmed() == QLatin1String(name))
                off |= unsigned(rule);
    // One store replaces the whole mask: "dash,gaps" gives 1 | 32 = 33, and rules an earlier call
    // switched off come back on unless named again.
    offRules = off;
}

QString decodingRuleNames()
{
    QStringList out;
    for (const auto& [name, rule] : kNames)
        out << QLatin1String(name);
    return out.join(',');
}

} // namespace kv
