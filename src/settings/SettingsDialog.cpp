#include "settings/SettingsDialog.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "settings/AboutPage.h"
#include "settings/ControlPage.h"
#include "settings/GeneralPage.h"
#include "settings/OutputPage.h"
#include "settings/PastePage.h"
#include "settings/SnipPage.h"
#include "settings/TranslatePage.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace kv {
namespace {
constexpr int kMinimumWidth = 520;
}

QFuture<void> SettingsDialog::readAhead()
{
    return QtConcurrent::run([] {
        // The database is shared by every thread; the metrics make it match
        // the interface font and its fallbacks once, which it keeps too.
        QFontDatabase::families();
        QFontMetrics(QGuiApplication::font()).height();
    });
}

SettingsDialog::SettingsDialog(Config* config, HotkeyManager* hotkeys, IAutoStart* autoStart, QWidget* parent)
    : QDialog(parent)
    , config_(config)
    , tabs_(new QTabWidget(this))
{
    setWindowTitle(tr("Preferences"));
    // Every title shows in full; the dialog grows instead.
    tabs_->setUsesScrollButtons(false);
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->setElideMode(Qt::ElideNone);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);

    // Pages are made inside the tab widget's own stack: a finished page
    // moved there would be styled again, widget by widget (and each combo
    // box would build its popup list then).
    QWidget* stack = tabs_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    pages_ = {new GeneralPage(autoStart, stack), new ControlPage(hotkeys, stack), new SnipPage(stack),
              new PastePage(stack),  new OutputPage(stack),           new TranslatePage(stack),
              new AboutPage(stack)};
    for (SettingsPage* page : std::as_const(pages_)) {
        page->load(config_);
        tabs_->addTab(page, page->title());
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    applyMinimumSize();

    const int last = indexOfPage(config_->get<QString>(keys::settingsLastPage));
    if (last >= 0)
        tabs_->setCurrentIndex(last);
    // Connected only now, so opening the dialog never writes the key.
    connect(tabs_, &QTabWidget::currentChanged, this, &SettingsDialog::onCurrentChanged);
}

SnipPage* SettingsDialog::snipPage() const
{
    for (SettingsPage* page : pages_) {
        if (auto* snip = qobject_cast<SnipPage*>(page))
            return snip;
    }
    return nullptr;
}

SettingsPage* SettingsDialog::page(const QString& id) const
{
    const int index = indexOfPage(id);
    return index >= 0 ? pages_.at(index) : nullptr;
}

void SettingsDialog::setOcrEngines(const QStringList& engineIds)
{
    ocrEngineIds_ = engineIds;
    if (SnipPage* snip = snipPage()) {
        snip->setOcrEngines(engineIds);
        snip->load(config_);
    }
}

void SettingsDialog::setOcrLanguages(const QStringList& tags)
{
    ocrLanguages_ = tags;
    if (SnipPage* snip = snipPage()) {
        snip->setOcrLanguages(tags);
        snip->load(config_);
    }
}

void SettingsDialog::showPage(const QString& pageId)
{
    const int index = indexOfPage(pageId);
    if (index >= 0) {
        tabs_->setCurrentIndex(index);
        // The tab widget says nothing when the tab was current already.
        onCurrentChanged(index);
    }
    show();
    raise();
    activateWindow();
}

int SettingsDialog::indexOfPage(const QString& id) const
{
    for (int i = 0; i < pages_.size(); ++i) {
        if (pages_.at(i)->id() == id)
            return i;
    }
    return -1;
}

void SettingsDialog::onCurrentChanged(int index)
{
    if (index >= 0 && index < pages_.size())
        config_->setValue(keys::settingsLastPage, pages_.at(index)->id());
}

void SettingsDialog::applyMinimumSize()
{
    const QMargins margins = layout() ? layout()->contentsMargins() : contentsMargins();
    const int width = std::max(kMinimumWidth, margins.left() + margins.right() + tabs_->tabBar()->sizeHint().width());
    setMinimumSize(minimumSizeHint().expandedTo(QSize(width, 0)));
    // Sized once: a language change grows the dialog only when its pages
    // need the room, so it does not jump with every language.
    resize((sized_ ? size() : sizeHint()).expandedTo(minimumSize()));
    sized_ = true;
}

void SettingsDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Preferences"));
        for (int i = 0; i < pages_.size(); ++i) {
            SettingsPage* page = pages_.at(i);
            page->retranslate();
            if (auto* snip = qobject_cast<SnipPage*>(page)) {
                snip->setOcrEngines(ocrEngineIds_);
                snip->setOcrLanguages(ocrLanguages_);
            }
            page->load(config_);
            tabs_->setTabText(i, page->title());
        }
        applyMinimumSize();
    }
    QDialog::changeEvent(event);
}

} // namespace kv

#include "moc_SettingsDialog.cpp"
