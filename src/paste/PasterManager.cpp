/*
 * Keeps the windows of pinned pictures in step with their history entries, both keyed by entry id.
 * A new picture is placed, stored in the history and then given a window by createPaster, whose
 * connections write later changes and closes back to the history. Saved pictures return in stages:
 * load, paint on a worker thread, then open one per timer tick in list order. Whether a window
 * shows follows from allVisible_ and the current group, reapplied through setAllVisible. Positions
 * are physical pixels, while a picture's size depends on its own ratio and its screen's.
 */
#include "paste/PasterManager.h"

#include "core/ScreenGeometry.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "core/HistoryManager.h"
#include "core/Log.h"
#include "paste/ClipboardImage.h"
#include "paste/PasterShadow.h"
#include "paste/PasterWindow.h"
#include "platform/PlatformInterfaces.h"
#include "platform/Screens.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <memory>

namespace kv {

namespace {

constexpr int kCardMaxWidth = 800;
// A picture is shrunk on pasting when it would take more than this share of the screen's width or
// height.
constexpr double kFitShare = 0.9;

QSizeF logicalSize(const QImage& image)
{
    const double r = pictureRatio(image);
    return QSizeF(image.width() / r, image.height() / r);
}

// The paster's physical size on a screen of ratio dpr.
QSize physicalSize(const QImage& image, double dpr, double scale, int rotation = 0)
{
    // A 300 x 200 picture of ratio 1, on a screen of ratio 1.5 at scale 0.5, takes 225 x 150;
    // turned by 90 degrees it takes 150 x 225. Neither side falls below one pixel.
    const QSizeF s = logicalSize(image);
    const QSize d(std::max(1, roundHalfAwayFromZero(s.width() * dpr * scale)),
                  std::max(1, roundHalfAwayFromZero(s.height() * dpr * scale)));
    return rotation % 180 ? d.transposed() : d;
}

QImage futureImage(const QFuture<QImage>& f)
{
    // A cancelled future finishes without a result, and result() must not be called on it then.
    return f.resultCount() > 0 ? f.result() : QImage();
}

// Calls back on the owner's thread once the future is done, also when it
// is done already: never inside the caller's own turn.
template <typename T, typename Then>
void whenFinished(QObject* owner, const QFuture<T>& future, Then then)
{
    // The watcher is a child of the owner, so if the owner is deleted first the callback is never
    // run.
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcher<T>::finished, owner, [watcher, then] {
        then(watcher->future());
        watcher->deleteLater();
    });
    // Set after the connection, so that the finished signal of a future already done is not
    // missed. The watcher is released with deleteLater because it is still emitting when the
    // callback runs.
    watcher->setFuture(future);
}

// What one worker job hands back: the converted picture and its painting, made from that same
// picture.
struct PaintedAhead {
    QImage picture;
    PaintedPicture painted;
};

} // namespace

PasterManager::PasterManager(HistoryManager* history, ISound* sound, Config* config, QObject* parent)
    : QObject(parent)
    , history_(history)
    , sound_(sound)
    , config_(config)
{
    creator_ = [](const EntryId& id, const QImage& image, const PasterState& state) {
        return new PasterWindow(id, image, state);
    };
    connect(config_, &Config::changed, this, [this](const QString& key) { onConfigChanged(key); });
    restoreTimer_ = new QTimer(this);
    // With an interval of 0 the timer fires once per turn of the event loop, so input and repaints
    // get their turn between two restored windows.
    restoreTimer_->setInterval(0);
    connect(restoreTimer_, &QTimer::timeout, this, &PasterManager::openNextRestored);
    // One painter: reading the pictures takes far longer than painting them.
    painterPool_.setMaxThreadCount(1);
}

PasterManager::~PasterManager()
{
    // Jobs not yet started are dropped and the running one is waited for.
    painterPool_.clear();
    painterPool_.waitForDone();
    // Deleted windows write their pending state but report no close, so
    // they stay alive in the history and come back at the next start.
    for (PasterWindow* w : windows())
        delete w;
}

void PasterManager::setWindowCreator(WindowCreator creator)
{
    // Used for windows opened from now on; those already open are left as they are.
    creator_ = std::move(creator);
}

void PasterManager::setKeyboardKeeper(std::function<bool()> keeps)
{
    // While this returns true, a newly pasted window does not take the keyboard focus. With none
    // set, it does.
    keyboardKeeper_ = std::move(keeps);
}

int PasterManager::maxGroups() const
{
    // At least 1, because the group arithmetic divides by this number.
    return std::max(1, config_->get<int>(keys::pasteMaxGroups));
}

bool PasterManager::sameGroup(int a, int b) const
{
    // Groups beyond a since lowered group count stay reachable.
    const int n = maxGroups();
    // The remainder in C++ keeps the sign of its left side, so n is added and the remainder taken
    // again: with 3 groups, -1 counts as 2, and 5 also counts as 2.
    return ((a % n) + n) % n == ((b % n) + n) % n;
}

QList<PasterWindow*> PasterManager::windows() const
{
    QList<PasterWindow*> live;
    // A QPointer turns null when its window is deleted elsewhere, so the map may hold dead rows.
    // The returned list is a copy, which lets callers delete windows while they walk it.
    for (const QPointer<PasterWindow>& w : pasters_)
        if (w)
            live.append(w);
    return live;
}

PasterWindow* PasterManager::window(const EntryId& id) const
{
    return pasters_.value(id);
}

PasterWindow* PasterManager::findPasterByImage(const QImage& image) const
{
    // Compared as the window keeps it: a 16-bit picture is kept in 8 bits.
    const QByteArray wanted = PasterWindow::imageHash(PasterWindow::paintable(image));
    // An empty hash would equal that of any window without one, so it is never searched for.
    if (wanted.isEmpty())
        return nullptr;
    for (PasterWindow* w : windows())
        if (w->hash() == wanted)
            return w;
    return nullptr;
}

double PasterManager::fitScale(QPoint corner, const QImage& image) const
{
    const auto screen = pasterScreenAt(pasterScreens(), corner);
    if (!screen || image.isNull())
        return 1.0;
    const QSizeF s = logicalSize(image);
    const double w = s.width() * screen->devicePixelRatio, h = s.height() * screen->devicePixelRatio;
    const double W = screen->physical.width(), H = screen->physical.height();
    // Never enlarges. On a 1920 x 1080 screen of ratio 1, a 3840 x 1080 picture of ratio 1 gets
    // the smaller of 0.45 and 0.9, so 0.45. The lower bound wins for extreme shapes, which may
    // then still reach past the screen.
    if (w <= kFitShare * W && h <= kFitShare * H)
        return 1.0;
    return std::max(kMinPasterScale, std::min(kFitShare * W / w, kFitShare * H / h));
}

QPoint PasterManager::clampToScreen(QPoint corner, const QImage& image, double scale) const
{
    const auto screen = pasterScreenAt(pasterScreens(), corner);
    if (!screen)
        return corner;
    const QSize size = physicalSize(image, screen->devicePixelRatio, scale);
    const QRect r = screen->physical;
    // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919 a picture
    // 500 wide may start at 1420 at most. If it is wider than the screen, the inner maximum falls
    // back to the left edge, so the top left corner stays in view.
    const int x = std::max(r.left(), std::min(corner.x(), std::max(r.left(), r.right() - size.width() + 1)));
    const int y = std::max(r.top(), std::min(corner.y(), std::max(r.top(), r.bottom() - size.height() + 1)));
    return QPoint(x, y);
}

PasterWindow* PasterManager::pasteImage(const QImage& picture, QPoint corner, int group)
{
    // The store and the window share one copy in the format the window paints fastest.
    const QImage image = PasterWindow::paintable(picture);
    if (image.isNull()) {
        emit pasteFailed(tr("The image is empty"));
        return nullptr;
    }
    PasterState state;
    // The scale comes first, as the clamping needs the size at which the picture will be shown.
    state.scale = fitScale(corner, image);
    state.pos = clampToScreen(corner, image, state.scale);
    const double opacity = config_->value(keys::pasteDefaultOpacity).toDouble();
    // NaN is caught separately, since std::clamp compares false both ways and would hand it back.
    state.opacity = std::isnan(opacity) ? 0.1 : std::clamp(opacity, 0.1, 1.0);
    state.group = group < 0 ? currentGroup_ : group;
    // Stored before the window exists, because the entry's id is what the window and its
    // connections are keyed by.
    const EntryId id = history_->add(image, HistoryEntry::Paste, state.toJson(), QRect());
    PasterWindow* w = createPaster(id, image, state);
    if (w)
        w->pulse();
    // createPaster hides the new window while everything is hidden, so a paste turns all pasters
    // back on.
    if (!allVisible_)
        setAllVisible(true);
    // A window pasted into a group other than the current one stays hidden and must not be
    // activated.
    if (w && w->isVisible() && !(keyboardKeeper_ && keyboardKeeper_())) {
        w->activateWindow();
        w->setFocus();
    }
    sound_->play(SoundKind::Paste);
    logInfo("paster", QStringLiteral("Paste image %1 at %2,%3").arg(id).arg(state.pos.x()).arg(state.pos.y()));
    return w;
}

PasterWindow* PasterManager::createPaster(const EntryId& id, const QImage& image, const PasterState& state)
{
    // One window per entry: a second one would replace the first in the map and leave it out of
    // reach.
    if (PasterWindow* old = pasters_.value(id)) {
        logWarning("paster", QStringLiteral("paster %1 is already open").arg(id));
        return old;
    }
    PasterWindow* w = creator_(id, image, state);
    if (!w)
        return nullptr;
    w->setBorderVisible(config_->get<bool>(keys::pasteBorderVisible));
    w->setZoomStep(config_->get<double>(keys::pasteZoomStep));
    w->setThumbnailSize(config_->get<int>(keys::pasteThumbnailSize));
    applyWheelActions(w);
    applyAnnotationStyle(w);
    pasters_.insert(id, w);
    // Each change of state goes straight to the history, which is what a later restore reads.
    connect(w, &PasterWindow::stateChanged, this,
            [this](const EntryId& entry, const PasterState& s) { history_->setState(entry, s.toJson()); });
    // The row goes first, so the entry can be opened again. A plain close keeps the entry but
    // marks it not alive, and restorePinned then passes over it.
    connect(w, &PasterWindow::closed, this, [this](const EntryId& entry, bool destroy) {
        pasters_.remove(entry);
        if (destroy)
            history_->remove(entry);
        else
            history_->setAlive(entry, false);
    });
    connect(w, &PasterWindow::requestOcr, this, [this](const EntryId&, const QImage& i) { emit requestOcr(i); });
    connect(w, &PasterWindow::requestCopy, this, &PasterManager::requestCopy);
    connect(w, &PasterWindow::requestSave, this, &PasterManager::requestSave);
    w->setHistoryProvider(browseProvider(w));
    // Done last, so that the window already has its settings when it shows. For another group this
    // is false until setGroup selects that group.
    w->setManagedVisible(allVisible_ && sameGroup(w->state().group, currentGroup_));
    return w;
}

std::function<QImage(int)> PasterManager::browseProvider(PasterWindow* window)
{
    // Shared, so that copies of the returned function and loads still under way all see the same
    // browsing position.
    auto current = std::make_shared<EntryId>(window->id());
    QPointer<PasterWindow> guard(window);
    return [this, current, guard](int step) -> QImage {
        const QList<HistoryEntry> list = history_->entries(HistoryEntry::Paste);
        const int n = int(list.size());
        if (n < 2)
            return QImage();
        // If the current entry has left the history meanwhile, i stays 0 and browsing goes on from
        // the first one.
        int i = 0;
        for (int k = 0; k < n; ++k)
            if (list[k].id == *current)
                i = k;
        // Wraps both ways: with 5 entries, a step of -1 from entry 0 leads to 4.
        const int next = ((i + step) % n + n) % n;
        *current = list[next].id;
        if (guard && *current == guard->id()) {
            guard->showOwnPicture(); // with its drawings, as it was before browsing
            return QImage();
        }
        // A picture at hand is returned directly. Otherwise the null image means nothing to show
        // yet, and setImage delivers the picture once it is loaded.
        const QFuture<QImage> future = history_->loadImage(*current);
        if (future.isFinished())
            return futureImage(future);
        // A picture that arrives after the user browsed on is not shown.
        whenFinished(this, future, [guard, current, wanted = *current](const QFuture<QImage>& f) {
            // Three things can have changed during the load: the window may be gone, the load may
            // have failed, or the position may have moved on.
            const QImage image = futureImage(f);
            if (guard && !image.isNull() && *current == wanted)
                guard->setImage(image);
        });
        return QImage();
    };
}

void PasterManager::restorePinned()
{
    for (const HistoryEntry& e : history_->entries(HistoryEntry::Paste)) {
        // Entries that are closed, already open or already on their way back are skipped, so a
        // second call opens nothing twice.
        const auto coming = std::find_if(restoring_.cbegin(), restoring_.cend(),
                                         [&e](const Restoring& r) { return r.id == e.id; });
        if (!e.alive || pasters_.contains(e.id) || coming != restoring_.cend())
            continue;
        // Queued before its load starts: the callback looks the row up by id, and the order of
        // this list is the order in which the windows open.
        restoring_.append({e.id, PasterState::fromJson(e.state), QImage(), {}});
        const EntryId id = e.id;
        whenFinished(this, history_->loadImage(id),
                     [this, id](const QFuture<QImage>& f) { prepareRestored(id, futureImage(f)); });
    }
}

void PasterManager::prepareRestored(const EntryId& id, const QImage& image)
{
    const auto it = std::find_if(restoring_.begin(), restoring_.end(), [&id](const Restoring& r) { return r.id == id; });
    if (it == restoring_.end())
        return;
    // A failed row must go, as openNextRestored waits for the first row and would hold back all
    // those behind it.
    if (image.isNull()) {
        logWarning("paster", QStringLiteral("cannot restore paster %1").arg(id));
        restoring_.erase(it);
        restoreTimer_->start(); // the next one may be waiting for this one
        return;
    }
    const PasterState state = placeRestored(it->state, image);
    it->state = state;
    // Taken from the position after placing, so that the picture is painted for the ratio of the
    // screen it will open on.
    const auto screen = pasterScreenAt(pasterScreens(), state.pos);
    const double ratio = screen ? screen->devicePixelRatio : 1.0;
    // The format conversion and the shrinking of a large picture would
    // each hold the GUI thread for tens of milliseconds.
    const auto paint = [image, state, ratio] {
        const QImage picture = PasterWindow::paintable(image);
        return PaintedAhead{picture, paintAhead(picture, state, ratio)};
    };
    // The job works on its own copies and never touches the manager; restoring_ is changed only
    // here, back on the manager's thread.
    whenFinished(this, QtConcurrent::run(&painterPool_, paint), [this, id](const QFuture<PaintedAhead>& f) {
        if (f.resultCount() > 0)
            restoredReady(id, f.result().picture, f.result().painted);
    });
}

void PasterManager::restoredReady(const EntryId& id, const QImage& picture, PaintedPicture painted)
{
    for (Restoring& r : restoring_)
        if (r.id == id) {
            // A picture that is not null is what marks the row as ready to open.
            r.picture = picture;
            r.painted = std::move(painted);
        }
    // The timer may have stopped at this row while it was still being painted.
    restoreTimer_->start();
}

void PasterManager::openNextRestored()
{
    // Only the first row is looked at. If the second is ready and the first is not, the timer
    // stops; when the first is painted it starts again and opens both, one per tick.
    if (restoring_.isEmpty() || restoring_.first().picture.isNull()) {
        restoreTimer_->stop();
        return;
    }
    Restoring next = restoring_.takeFirst();
    // The timer keeps running, so the next row follows at the next tick.
    if (pasters_.value(next.id))
        return; // opened meanwhile: left alone
    if (PasterWindow* w = createPaster(next.id, next.picture, next.state)) {
        // Handed over right after creation, so that the window need not do the shrinking again on
        // the GUI thread.
        w->setPaintedPicture(std::move(next.painted));
        logInfo("paster", QStringLiteral("Restored pinned image %1 at %2,%3")
                              .arg(next.id)
                              .arg(next.state.pos.x())
                              .arg(next.state.pos.y()));
    }
}

PasterState PasterManager::placeRestored(PasterState state, const QImage& image) const
{
    const QList<ScreenInfo> screens = pasterScreens();
    const auto screen = pasterScreenAt(screens, state.pos);
    if (!screen)
        return state;
    // Measured with its rotation, since a picture turned by 90 degrees covers a different area.
    // Touching any one screen is enough for it to keep its place, even when most of it lies
    // outside.
    const QRect rect(state.pos, physicalSize(image, screen->devicePixelRatio, state.scale, state.rotation));
    for (const ScreenInfo& s : screens)
        if (s.physical.intersects(rect))
            return state;
    // Left on a monitor that is gone, or hand-edited: put it on the
    // primary screen at its scale, where it can be seen and closed.
    state.pos = clampToScreen(screen->physical.topLeft(), image, state.scale);
    return state;
}

void PasterManager::setAllVisible(bool on)
{
    allVisible_ = on;
    // Walks all windows even if the switch itself did not change: setGroup relies on that to swap
    // one group for another.
    for (PasterWindow* w : windows())
        w->setManagedVisible(on && sameGroup(w->state().group, currentGroup_));
}

void PasterManager::toggleAllVisible()
{
    // The switch that shows everything also brings back windows hidden
    // one by one: nothing pinned can become unreachable.
    if (!allVisible_)
        for (PasterWindow* w : windows())
            w->unhide();
    setAllVisible(!allVisible_);
}

void PasterManager::setGroup(int group)
{
    // Any number is taken as it is; sameGroup wraps it into the configured count.
    currentGroup_ = group;
    setAllVisible(allVisible_);
}

void PasterManager::nextGroup()
{
    // With 3 groups this goes 0, 1, 2 and back to 0.
    setGroup((currentGroup_ + 1) % maxGroups());
}

Style PasterManager::annotationStyle() const
{
    Style style;
    const QColor color = config_->colour(keys::annotationColor);
    // An invalid colour leaves the default of Style in place.
    if (color.isValid())
        style.color = color;
    style.width = std::clamp(config_->whole(keys::annotationWidth), 1, 64);
    return style;
}

void PasterManager::applyAnnotationStyle(PasterWindow* window)
{
    const Style style = annotationStyle();
    // A null window means every open one: createPaster passes its new window, a change of the
    // settings passes none.
    for (PasterWindow* w : window ? QList<PasterWindow*>{window} : windows())
        w->setAnnotationStyle(style);
}

void PasterManager::applyWheelActions(PasterWindow* window)
{
    // A refused value reads as the built-in default, which the log names.
    const WheelAction plain = parseWheelAction(config_->word(keys::pasteWheelPlain), WheelAction::Zoom);
    const WheelAction ctrl = parseWheelAction(config_->word(keys::pasteWheelCtrl), WheelAction::Opacity);
    const WheelAction shift = parseWheelAction(config_->word(keys::pasteWheelShift), WheelAction::Rotate);
    for (PasterWindow* w : window ? QList<PasterWindow*>{window} : windows())
        w->setWheelActions(plain, ctrl, shift);
}

void PasterManager::onConfigChanged(const QString& key)
{
    // Only the wheel and annotation settings reach windows already open. createPaster reads the
    // border, zoom step and thumbnail size, so changes to those show in windows opened later.
    if (key == QLatin1String(keys::pasteWheelPlain) || key == QLatin1String(keys::pasteWheelCtrl) ||
        key == QLatin1String(keys::pasteWheelShift))
        applyWheelActions();
    else if (key == QLatin1String(keys::annotationColor) || key == QLatin1String(keys::annotationWidth))
        applyAnnotationStyle();
}

void PasterManager::pasteFromClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data || data->formats().isEmpty()) {
        emit pasteFailed(tr("The clipboard is empty"));
        return;
    }
    const auto content = readClipboardImage(data, QFontDatabase::systemFont(QFontDatabase::FixedFont), kCardMaxWidth);
    // Tested before the null image, because an oversized picture comes with a null image as well
    // and would get the wrong message.
    if (content && content->tooLarge.isValid()) {
        logWarning("paster", QStringLiteral("clipboard picture too large: %1 x %2")
                                 .arg(content->tooLarge.width())
                                 .arg(content->tooLarge.height()));
        emit pasteFailed(tr("The clipboard picture is too large to pin (%1 x %2 pixels)")
                             .arg(content->tooLarge.width())
                             .arg(content->tooLarge.height()));
        return;
    }
    if (!content || content->image.isNull()) {
        emit pasteFailed(tr("The clipboard does not contain an image, text or colour value"));
        return;
    }
    // Only real pictures are matched against open windows; cards drawn from HTML, text or a colour
    // are pinned anew each time.
    if (content->source == QLatin1String("image") || content->source.startsWith(QLatin1String("file:"))) {
        if (PasterWindow* w = findPasterByImage(content->image)) {
            w->showAndPulse();
            logInfo("paster", QStringLiteral("clipboard image already pinned as %1; pulsing its shadow").arg(w->id()));
            return;
        }
    }
    // Centre the image as it will be shown (fitted) on the screen under the
    // cursor, then keep it on that screen.
    const QList<ScreenInfo> screens = pasterScreens();
    const QPoint cursor = physicalCursorPos(screens);
    const auto screen = pasterScreenAt(screens, cursor);
    const double scale = fitScale(cursor, content->image);
    const QSize size = physicalSize(content->image, screen ? screen->devicePixelRatio : 1.0, scale);
    // With the cursor at 1000, 500 and a size of 400 x 300, the corner is 800, 350.
    QPoint corner = cursor - QPoint(size.width() / 2, size.height() / 2);
    // Near an edge the centred corner can fall on a neighbouring screen or on none. pasteImage
    // picks the screen by the corner, so it is first pulled back to the cursor's screen.
    if (screen && !screen->physical.contains(corner))
        corner = QPoint(std::clamp(corner.x(), screen->physical.left(), screen->physical.right()),
                        std::clamp(corner.y(), screen->physical.top(), screen->physical.bottom()));
    logInfo("paster", QStringLiteral("clipboard source: %1").arg(content->source));
    // A group of -1 means the current one. pasteImage works out the scale again from the corner
    // and moves the picture in from the right and bottom edges.
    pasteImage(content->image, corner, -1);
}

} // namespace kv

#include "moc_PasterManager.cpp"
