/*
 * Builds a small panel of shortcut rows, with key caps on the left and a description on the right.
 * When a selection appears or goes, rebuild throws the labels and the layout away and makes them
 * anew, calling addRow for each row. It finds the old labels as direct children of the panel, so a
 * label added there for another purpose would be deleted too.
 */
#include "snip/SnipHints.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace kv {

namespace {

const char* const kStyle =
    "QWidget#snipHints { background: rgba(18,18,18,235); border-radius: 8px; }"
    "QLabel#snipDesc { color: #FFFFFF; background: transparent; }"
    "QLabel#snipKey { color: #FFFFFF; background: rgba(255,255,255,32); border: 1px solid rgba(255,255,255,150); "
    "border-radius: 4px; padding: 1px 8px; font-weight: 600;}";

const QString kUp = QStringLiteral("\u2191");
const QString kDown = QStringLiteral("\u2193");
const QString kLeft = QStringLiteral("\u2190");
const QString kRight = QStringLiteral("\u2192");

} // namespace

SnipHints::SnipHints(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("snipHints"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A QWidget subclass does not paint its style sheet background without this.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QLatin1String(kStyle));
    rebuild();
}

void SnipHints::setSelected(bool on)
{
    if (built_ && on == selected_)
        return;
    selected_ = on;
    rebuild();
}

void SnipHints::rebuild()
{
    // Deleted at once, not later: the panel takes its new size from what is
    // left, and old caps must not count.
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        delete label;
    // A widget holds one layout, so the old grid must go before the new one is set; the labels
    // belong to the panel, not to the grid, and needed their own deletion above.
    delete grid_;

    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(14, 12, 18, 12);
    grid_->setHorizontalSpacing(14);
    grid_->setVerticalSpacing(9);
    grid_->setColumnStretch(1, 1);

    const QString arrows = kUp + kDown + kLeft + kRight;
    QList<QPair<QStringList, QString>> rows{
        {{QStringLiteral("W"), QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("D")},
         tr("Move the cursor by 1 pixel")}};
    if (selected_) {
        rows.append({{kUp, kDown, kLeft, kRight}, tr("Move the snipping area by 1 pixel")});
        // Here the four arrows share one cap; the row above gives each its own.
        rows.append({{QStringLiteral("Shift"), arrows}, tr("Shrink the selected rectangular area")});
        rows.append({{QStringLiteral("Ctrl"), arrows}, tr("Stretch the selected rectangular area")});
    } else {
        rows.append({{QStringLiteral("Tab")}, tr("Toggle between window and control detection")});
    }
    rows.append({{QStringLiteral("Ctrl"), QStringLiteral("A")}, tr("Select the active screen / full screen")});
    for (int i = 0; i < rows.size(); ++i)
        addRow(i, rows.at(i).first, rows.at(i).second);

    built_ = true;
    adjustSize();
}

void SnipHints::addRow(int row, const QStringList& keys, const QString& description)
{
    auto* caps = new QHBoxLayout;
    caps->setContentsMargins(0, 0, 0, 0);
    caps->setSpacing(5);
    for (const QString& key : keys) {
        // Parented to the panel directly, so that the next rebuild finds and deletes it.
        auto* cap = new QLabel(key, this);
        cap->setObjectName(QStringLiteral("snipKey"));
        cap->setAlignment(Qt::AlignCenter);
        caps->addWidget(cap);
    }
    // Takes the spare width, so that short rows stay on the left.
    caps->addStretch();
    grid_->addLayout(caps, row, 0);

    auto* desc = new QLabel(description, this);
    desc->setObjectName(QStringLiteral("snipDesc"));
    grid_->addWidget(desc, row, 1);
}

} // namespace kv

#include "moc_SnipHints.cpp"
