/*
 * Carries the plumbing that settings pages share: the gate between a control's change signal and
 * the store, a writer that skips unchanged values, and helpers that build or set controls. An edit
 * reaches EditingPage::commit, which calls the page's own save, and a page's save hands its values
 * to writeSetting. Code that fills controls has to block their signals or hold a LoadingScope, or
 * the fill would be saved as if the user had made it.
 */
#include "settings/SettingsPage.h"

#include "core/Config.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QUrl>

namespace kv {

SettingsPage::SettingsPage(QWidget* parent, Qt::WindowFlags f)
    : QWidget(parent, f)
{
}

void SettingsPage::retranslate() {}

void EditingPage::commit()
{
    if (loading_ || !config_)
        return;
    save(config_);
}

void writeSetting(Config* config, const char* key, const QVariant& value)
{
    const QVariant current = config->value(key);
    if (current.isValid()) {
        if (value.typeId() == QMetaType::Bool) {
            if (Config::toBool(current) == value.toBool())
                return;
        } else {
            // The stored value is turned into the new value's type before comparing: a stored text
            // "2" against the int 2 becomes 2 and nothing is written. A value that cannot be
            // converted falls through to the write.
            QVariant converted = current;
            if (converted.convert(value.metaType()) && converted == value)
                return;
        }
    }
    config->setValue(key, value);
}

// Deletion is immediate, so this must not run inside a signal of one of these children, and the
// page's member pointers dangle until it builds its controls again. The layout has to go too,
// because a widget that still has one does not accept another.
void clearPage(QWidget* page)
{
    const QList<QWidget*> children = page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
    delete page->layout();
}

QPushButton* addRestoreDefaultsRow(QBoxLayout* layout, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* button = new QPushButton(QCoreApplication::translate("kv::SettingsPage", "Restore defaults"), parent);
    button->setObjectName(QStringLiteral("restoreDefaults"));
    row->addWidget(button);
    layout->addLayout(row);
    return button;
}

QLabel* makeErrorLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("errorLabel"));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #FF5555;"));
    label->hide();
    return label;
}

QLabel* makeHintLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("hintLabel"));
    label->setWordWrap(true);
    label->hide();
    return label;
}

// The first match wins when items share data. A null text equals an empty one, so an empty text
// finds an entry added with QString().
int indexOfData(const QComboBox* combo, const QVariant& data)
{
    // findData compares through QVariant, which would match "1" with 1;
    // stored texts must match exactly.
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant item = combo->itemData(i);
        if (data.typeId() == QMetaType::QString || item.typeId() == QMetaType::QString) {
            if (item.toString() == data.toString())
                return i;
        } else if (item == data) {
            return i;
        }
    }
    return -1;
}

void selectByData(QComboBox* combo, const QVariant& data)
{
    const int index = indexOfData(combo, data);
    quietly(combo, [&](QComboBox* c) { c->setCurrentIndex(index >= 0 ? index : 0); });
}

QComboBox* makeLanguageCombo(const char* objectName, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(objectName));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(24);
    return combo;
}

bool defaultBool(const char* key)
{
    return Config::convert<bool>(Config::defaultValue(key));
}

void setCheckedQuietly(QCheckBox* box, bool on)
{
    quietly(box, [on](QCheckBox* b) { b->setChecked(on); });
}

void openLink(const QString& link)
{
    QDesktopServices::openUrl(QUrl(link));
}

} // namespace kv

#include "moc_SettingsPage.cpp"
