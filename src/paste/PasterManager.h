#pragma once

#include "annotation/AnnotationStyle.h"
#include "core/HistoryEntry.h"
#include "paste/PasterPicture.h"
#include "paste/PasterState.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QThreadPool>

#include <functional>

class QTimer;

namespace kv {

class Config;
class HistoryManager;
class ISound;
class PasterWindow;

// Owns every pinned image of the running program: pins images and the
// clipboard's content, keeps one Paste history entry per window with its
// state, reopens at start the windows open at the last exit, and runs the
// groups and the show/hide-all switch.
class PasterManager : public QObject {
    Q_OBJECT
public:
    // Makes one window; tests put their own in place of the real one.
    using WindowCreator = std::function<PasterWindow*(const EntryId&, const QImage&, const PasterState&)>;

    PasterManager(HistoryManager* history, ISound* sound, Config* config, QObject* parent = nullptr);
    ~PasterManager() override;

    void setWindowCreator(WindowCreator creator);
    // While this answers true a new pin shows without taking the keyboard:
    // an open snip overlay keeps its keys.
    void setKeyboardKeeper(std::function<bool()> keeps);

    // Null (and pasteFailed) for a null image. group -1 is the current one.
    PasterWindow* pasteImage(const QImage& image, QPoint physicalTopLeft, int group = -1);
    void restorePinned();
    // Pinned images of restorePinned still on their way to the screen.
    bool restoreInProgress() const { return !restoring_.isEmpty(); }

    void setAllVisible(bool on);
    bool allVisible() const { return allVisible_; }
    void setGroup(int group);
    int currentGroup() const { return currentGroup_; }
    int maxGroups() const;

    QList<PasterWindow*> windows() const;
    PasterWindow* window(const EntryId& id) const;
    PasterWindow* findPasterByImage(const QImage& image) const;

    Style annotationStyle() const;
    void applyAnnotationStyle(PasterWindow* window = nullptr);
    void applyWheelActions(PasterWindow* window = nullptr);

    // 90 % of the screen at the corner in the tighter direction, at least
    // 0.05; 1 when it fits or there is no screen.
    double fitScale(QPoint physicalTopLeft, const QImage& image) const;
    // The corner moved so the scaled image lies inside that screen.
    QPoint clampToScreen(QPoint physicalTopLeft, const QImage& image, double scale) const;

    PasterWindow* createPaster(const EntryId& id, const QImage& image, const PasterState& state);

public Q_SLOTS:
    void pasteFromClipboard();
    void toggleAllVisible();
    void nextGroup();

Q_SIGNALS:
    void requestOcr(const QImage& image);
    void requestCopy(const QImage& image);
    void requestSave(const QImage& image);
    void pasteFailed(const QString& reason);

private:
    void onConfigChanged(const QString& key);
    std::function<QImage(int)> browseProvider(PasterWindow* window);
    // Restoring: the store reads each picture, the pool paints it ahead at
    // its window's size, and the windows open in the store's order, one per
    // turn of the event loop, so no turn does more than one window's work.
    void prepareRestored(const EntryId& id, const QImage& image);
    void restoredReady(const EntryId& id, const QImage& picture, PaintedPicture painted);
    void openNextRestored();
    // A stored window that meets no screen is put onto the primary one.
    PasterState placeRestored(PasterState state, const QImage& image) const;
    bool sameGroup(int a, int b) const;

    HistoryManager* history_;
    ISound* sound_;
    Config* config_;
    QMap<EntryId, QPointer<PasterWindow>> pasters_;
    int currentGroup_ = 0;
    bool allVisible_ = true;
    WindowCreator creator_;
    std::function<bool()> keyboardKeeper_;
    struct Restoring {
        EntryId id;
        PasterState state;
        QImage picture; // null until read and painted ahead
        PaintedPicture painted;
    };
    QList<Restoring> restoring_;
    QTimer* restoreTimer_ = nullptr;
    QThreadPool painterPool_;
};

} // namespace kv
