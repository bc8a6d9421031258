/*
 * Shows the history as a grid of cards and lets the user open, delete or hand out its entries.
 * reload() lists the entries at once with their captions, while thumbnails and sizes follow from
 * background reads that start after the window's first frame. A result comes back to the GUI
 * thread through whenFinished, finds its card by entry id and is set in small batches by a timer.
 * When no thumbnail is stored, the full image is loaded and a new one is made on the same thread
 * pool. Items live only until the next reload(), so work in flight carries ids and never item
 * pointers.
 */
#include "ui/HistoryDialog.h"

#include "core/HistoryManager.h"
#include "core/WorkerPriority.h"
#include "ui/FirstFrameGate.h"
#include "ui/HistoryCards.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

namespace kv {

namespace {

// The width of a cell also decides the dialog's starting width in setupUi().
constexpr QSize kGridSize(188, 224);
constexpr int kSpacing = 6;

// The bottom row's icons, in the order of its buttons.
constexpr const char* kButtonIcons[] = {"pin", "copy", "save", "trash", "clear-all", "cancel"};

// Runs fn(result) on the GUI thread when future finishes, unless the
// dialog has gone by then; the watcher is the dialog's child.
template <typename T, typename Fn>
void whenFinished(QDialog* dialog, const QFuture<T>& future, Fn fn)
{
    auto* watcher = new QFutureWatcher<T>(dialog);
    QPointer<QDialog> guard(dialog);
    QObject::connect(watcher, &QFutureWatcherBase::finished, dialog, [watcher, guard, fn] {
        const QFuture<T> f = watcher->future();
        // A cancelled future finishes without a result, and fn then gets a default value: a null
        // image or an invalid size, which the callbacks have to accept.
        const T value = f.resultCount() > 0 ? f.result() : T();
        watcher->deleteLater();
        if (guard)
            fn(value);
    });
    // Set after the connection, so that a future that has already finished still reports to the
    // lambda.
    watcher->setFuture(future);
}

} // namespace

QList<std::function<void()>> HistoryDialog::readAheadSteps()
{
    return {
        // The button box's standard Close button asks the style for its
        // icon, which reads the icon theme's index files the first time.
        [] { QApplication::style()->standardIcon(QStyle::SP_DialogCloseButton); },
        [] {
            // The colour is read when the step runs, not when the list is built, so it is the one
            // of the theme in use by then.
            const QColor colour = theme::iconColor();
            for (const char* name : kButtonIcons)
                icons::svg(QLatin1String(name), colour);
        },
        [] { QAccessible::isActive(); },
    };
}

HistoryDialog::HistoryDialog(HistoryManager* manager, QWidget* parent) : QDialog(parent), manager_(manager)
{
    applyTimer_ = new QTimer(this);
    applyTimer_->setSingleShot(true);
    // With an interval of 0 the timer fires on a later turn of the event loop, after the events
    // already waiting have had a chance.
    applyTimer_->setInterval(0);
    connect(applyTimer_, &QTimer::timeout, this, &HistoryDialog::applyReadyThumbnails);
    setupUi();
    auto* gate = new ui::FirstFrameGate(this);
    connect(gate, &ui::FirstFrameGate::frameTaken, this, &HistoryDialog::startWaitingReads);
    // Needs the widgets from setupUi(). onScreen_ is still false here, so this first fill only
    // queues its reads and the gate's signal starts them.
    reload();
}

// The thumbnail writes go through the store's writer, which lives no longer
// than the store: the dialog does not go before they are done. Those not
// started yet do nothing.
HistoryDialog::~HistoryDialog()
{
    // Set before the waiting: queued jobs then return at once, and only those already running cost
    // time. The jobs share ownership of the flag.
    closing_->store(true);
    // Plain reads are not waited for, as they work on copied strings and touch neither the dialog
    // nor the store.
    for (QFuture<QImage>& f : writes_)
        f.waitForFinished();
}

void HistoryDialog::setupUi()
{
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(tr("History"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Show:"), this));
    filter_ = new QComboBox(this);
    filter_->setObjectName(QStringLiteral("historyFilter"));
    // The item data is what reload() tests: 0 lists both kinds, 1 leaves out pasted images and 2
    // leaves out snips.
    filter_->addItem(tr("All"), 0);
    filter_->addItem(tr("Snips"), 1);
    filter_->addItem(tr("Pasted images"), 2);
    // Connected after the items are added: the first addItem() changes the current index, and
    // reload() would then run before grid_ exists.
    connect(filter_, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    top->addWidget(filter_);
    top->addStretch();

    grid_ = new QListWidget(this);
    grid_->setObjectName(QStringLiteral("historyGrid"));
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    grid_->setGridSize(kGridSize);
    grid_->setSpacing(kSpacing);
    grid_->setWordWrap(false);
    grid_->setMouseTracking(true);
    grid_->setItemDelegate(new CardDelegate(grid_));
    grid_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(grid_, &QListWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    connect(grid_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openEntry(item->data(IdRole).toString()); });

    emptyLabel_ = new QLabel(tr("No history yet."), this);
    emptyLabel_->setObjectName(QStringLiteral("historyEmpty"));
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setForegroundRole(QPalette::PlaceholderText);
    emptyLabel_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid_, 1);
    layout->addWidget(emptyLabel_, 1);
    layout->addLayout(buildButtonRow());

    // Both calls use the button pointers, so they come after buildButtonRow().
    refreshIcons();
    updateButtons();

    // Room for four columns: 4 * (188 + 2 * 6) = 800, plus the scroll bar, the margins and the
    // grid's frame.
    const QMargins m = layout->contentsMargins();
    const int width = 4 * (kGridSize.width() + 2 * kSpacing) + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                      m.left() + m.right() + 2 * grid_->frameWidth();
    resize(width, 620);
}

QLayout* HistoryDialog::buildButtonRow()
{
    auto* row = new QHBoxLayout;
    const auto button = [this, row](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    pinButton_ = button(tr("Pin to screen"), "historyPin");
    copyButton_ = button(tr("Copy"), "historyCopy");
    saveButton_ = button(tr("Save as..."), "historySave");
    deleteButton_ = button(tr("Delete"), "historyDelete");
    clearButton_ = button(tr("Clear all"), "historyClear");
    pinButton_->setDefault(true);

    // Loads the one selected entry's image and emits the given signal with it, possibly later.
    // With no selection or several entries selected, nothing is emitted.
    const auto emitImage = [this](void (HistoryDialog::*signal)(const QImage&)) {
        const QString id = currentId();
        if (!id.isEmpty())
            withImage(id, [this, signal](const QImage& image) { emit(this->*signal)(image); });
    };
    // emitImage is captured by value because it is a local of this method and the clicks come
    // after it has returned.
    connect(pinButton_, &QPushButton::clicked, this, [emitImage] { emitImage(&HistoryDialog::pinRequested); });
    connect(copyButton_, &QPushButton::clicked, this, [emitImage] { emitImage(&HistoryDialog::copyRequested); });
    connect(saveButton_, &QPushButton::clicked, this, [emitImage] { emitImage(&HistoryDialog::saveRequested); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(clearButton_, &QPushButton::clicked, this, [this] { clearAll(); });

    row->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    closeButton_ = box->button(QDialogButtonBox::Close);
    row->addWidget(box);
    return row;
}

void HistoryDialog::changeEvent(QEvent* event)
{
    // The icons are rendered in a fixed colour and do not follow a change of theme by themselves.
    if (event->type() == QEvent::StyleChange)
        refreshIcons();
    QDialog::changeEvent(event);
}

void HistoryDialog::refreshIcons()
{
    const QColor colour = theme::iconColor();
    QPushButton* const buttons[] = {pinButton_, copyButton_, saveButton_,
                                    deleteButton_, clearButton_, closeButton_};
    // Buttons and icon names are paired by index. The build fails when the counts differ, but a
    // wrong order goes unnoticed, so change both lists together.
    static_assert(std::extent_v<decltype(buttons)> == std::size(kButtonIcons));
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        if (!buttons[i])
            continue;
        buttons[i]->setIcon(icons::svg(QLatin1String(kButtonIcons[i]), colour));
        buttons[i]->setIconSize(QSize(16, 16));
    }
}

void HistoryDialog::reload()
{
    // clear() deletes the items, so the pointers in itemsById_ must go with them. Reads still
    // running from the previous fill are left alone: their results land on the new card with the
    // same id, or nowhere.
    grid_->clear();
    itemsById_.clear();
    readyThumbnails_.clear();
    waitingReads_.clear();
    const int f = filter_->currentData().toInt();
    QList<HistoryEntry> list;
    if (f != 2)
        list += manager_->entries(HistoryEntry::Snip);
    if (f != 1)
        list += manager_->entries(HistoryEntry::Paste);
    std::sort(list.begin(), list.end(), [](const HistoryEntry& a, const HistoryEntry& b) { return a.time > b.time; });

    for (const HistoryEntry& e : list) {
        const QDateTime local = e.time.toLocalTime();
        // Passing grid_ appends the item, so the cards keep the sorted order, newest first.
        auto* item = new QListWidgetItem(local.toString(QStringLiteral("MM-dd HH:mm")), grid_);
        item->setData(IdRole, e.id);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setToolTip(local.toString(Qt::TextDate));
        item->setSizeHint(grid_->gridSize());
        itemsById_.insert(e.id, item);
        // After the first frame, a refill caused by the filter or a deletion starts its reads
        // directly.
        if (onScreen_)
            requestThumbnail(e.id, e.imagePath);
        else
            waitingReads_.append({e.id, e.imagePath});
    }
    // The grid and the label share one place in the layout, and exactly one of them is shown.
    grid_->setVisible(!list.isEmpty());
    emptyLabel_->setVisible(list.isEmpty());
    updateButtons();
}

void HistoryDialog::updateButtons()
{
    // Pin, copy and save work on a single image, delete on one or more. Clear all depends on the
    // cards shown, not on the selection.
    const qsizetype n = grid_->selectedItems().size();
    pinButton_->setEnabled(n == 1);
    copyButton_->setEnabled(n == 1);
    saveButton_->setEnabled(n == 1);
    deleteButton_->setEnabled(n >= 1);
    clearButton_->setEnabled(grid_->count() > 0);
}

QString HistoryDialog::currentId() const
{
    const QList<QListWidgetItem*> selected = grid_->selectedItems();
    // Goes by the selection, not by the view's current item: with two cards selected the id is
    // empty.
    return selected.size() == 1 ? selected.first()->data(IdRole).toString() : QString();
}

void HistoryDialog::withImage(const QString& id, std::function<void(const QImage&)> fn)
{
    const QFuture<QImage> future = manager_->loadImage(id);
    // An image that is ready is handed over before this method returns, so callers must not count
    // on fn running later. fn gets a null image when the load gives no result.
    if (future.isFinished()) {
        fn(future.resultCount() > 0 ? future.result() : QImage());
        return;
    }
    whenFinished(this, future, std::move(fn));
}

void HistoryDialog::startWaitingReads()
{
    // Set first, so that later reloads no longer queue. The exchange empties the member before the
    // loop goes through the old list.
    onScreen_ = true;
    for (const auto& [id, imagePath] : std::exchange(waitingReads_, {}))
        requestThumbnail(id, imagePath);
}

void HistoryDialog::requestThumbnail(const QString& id, const QString& imagePath)
{
    // Read here on the GUI thread, so the worker gets plain copies and never calls the manager.
    const QString dir = manager_->rootDir();
    const QFuture<ThumbResult> future = QtConcurrent::run(thumbnailPool(), [dir, id, imagePath] {
        yieldToInteractiveThreads();
        return readThumbResult(dir, id, imagePath);
    });
    whenFinished(this, future, [this, id](const ThumbResult& r) {
        if (r.sourceSize.isValid()) {
            // value() gives null for an id that a reload has dropped in the meantime. The size is
            // set even when the thumbnail is missing.
            if (QListWidgetItem* item = itemsById_.value(id))
                item->setData(SizeRole, QStringLiteral("%1 x %2").arg(r.sourceSize.width()).arg(r.sourceSize.height()));
        }
        if (!r.thumbnail.isNull()) {
            applyThumbnail(id, r.thumbnail);
            return;
        }
        // No usable thumbnail is stored: the full image is fetched and a new one made from it.
        withImage(id, [this, id](const QImage& full) { makeThumbnail(id, full); });
    });
}

// A missing thumb.png is made from the full image on the thread pool: the
// scaling of a full-screen snip must not stall the dialog.
void HistoryDialog::makeThumbnail(const QString& id, const QImage& full)
{
    // The entry may have been deleted while its image was loading.
    if (full.isNull() || !manager_->contains(id))
        return;
    // The job borrows the store's writer, which is why its future goes into writes_ for the
    // destructor to wait on.
    const QFuture<QImage> future = QtConcurrent::run(
        thumbnailPool(), [dir = manager_->rootDir(), id, full, writer = manager_->writer(), closing = closing_] {
            if (closing->load())
                return QImage();
            yieldToInteractiveThreads();
            return historyThumbnail(dir, id, full, writer);
        });
    // Finished jobs need no waiting, and dropping them here keeps the list from growing while the
    // dialog stays open.
    writes_.removeIf([](const QFuture<QImage>& f) { return f.isFinished(); });
    writes_.append(future);
    whenFinished(this, future, [this, id](const QImage& thumb) { applyThumbnail(id, thumb); });
}

// Thumbnails come in bursts (a hundred stored ones within a few
// milliseconds): they are set a few per turn of the event loop, so input and
// painting are served between them.
void HistoryDialog::applyThumbnail(const QString& id, const QImage& image)
{
    // Null comes from a job that was stopped by closing or could not make an image; the card then
    // stays without one.
    if (image.isNull())
        return;
    readyThumbnails_.append({id, image});
    // One pending timer serves the whole burst.
    if (!applyTimer_->isActive())
        applyTimer_->start();
}

void HistoryDialog::applyReadyThumbnails()
{
    constexpr qsizetype kPerTurn = 8;
    // With 20 images waiting, three turns set 8, 8 and 4. An image whose card is gone still counts
    // towards its turn.
    const qsizetype n = std::min(kPerTurn, readyThumbnails_.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto& [id, image] = readyThumbnails_.at(i);
        if (QListWidgetItem* item = itemsById_.value(id))
            item->setIcon(QIcon(QPixmap::fromImage(image)));
    }
    // Removed only after the loop, whose bindings refer to elements of this list.
    readyThumbnails_.remove(0, n);
    if (!readyThumbnails_.isEmpty())
        applyTimer_->start();
}

void HistoryDialog::openEntry(const QString& id)
{
    // Looked up again by id, as the card may be older than the store's current state. The file
    // opens in the desktop's default application.
    const std::optional<HistoryEntry> e = manager_->entry(id);
    if (e && !e->imagePath.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(e->imagePath));
}

void HistoryDialog::deleteSelected()
{
    QStringList ids;
    for (const QListWidgetItem* item : grid_->selectedItems())
        ids.append(item->data(IdRole).toString());
    if (ids.isEmpty())
        return;
    removeAfterQuestion(ids, ids.size() == 1
                                 ? tr("Delete this entry? The image file is removed from disk.")
                                 : tr("Delete %1 entries? Their image files are removed from disk.").arg(ids.size()));
}

void HistoryDialog::clearAll()
{
    if (grid_->count() == 0)
        return;
    // Takes the cards in the grid, so with a filter set the entries it hides are not deleted.
    QStringList ids;
    for (int i = 0; i < grid_->count(); ++i)
        ids.append(grid_->item(i)->data(IdRole).toString());
    removeAfterQuestion(ids, tr("Delete all %1 entries shown here? Their image files are removed from disk.")
                                 .arg(ids.size()));
}

// Entries whose pinned window is on the screen are kept: deleting them would
// leave a window whose state can no longer be saved or restored.
void HistoryDialog::removeAfterQuestion(const QStringList& ids, const QString& question)
{
    QStringList removable;
    for (const QString& id : ids) {
        const std::optional<HistoryEntry> e = manager_->entry(id);
        // An id the manager no longer knows counts as removable, since no window can be tied to it
        // here.
        if (!e || !e->alive)
            removable.append(id);
    }
    const qsizetype kept = ids.size() - removable.size();
    // Both callers return early on an empty list, so nothing removable means that every entry
    // given is pinned.
    if (removable.isEmpty()) {
        QMessageBox::information(this, tr("History"),
                                 tr("These images are pinned on the screen. Close their windows to delete them."));
        return;
    }
    // For five ids with two pinned, the question still names five and the added line says that two
    // are kept.
    QString text = question;
    if (kept > 0)
        text += QStringLiteral("\n\n") + tr("%1 of them are pinned on the screen and are kept.").arg(kept);
    // No is the default button, so pressing Enter at once deletes nothing.
    if (QMessageBox::question(this, tr("History"), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    for (const QString& id : removable)
        manager_->remove(id);
    // One refill after the whole loop brings cards, id map and buttons back in line with the
    // store.
    reload();
}

} // namespace kv

#include "moc_HistoryDialog.cpp"
