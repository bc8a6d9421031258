/*
 * Two thin adapters let code written against IPasteTarget and ISnipTarget drive the real
 * pinned-image manager and snip controller. Calls are passed straight on, except
 * pasteFromClipboard(), which turns a signal into a return value. Both keep plain pointers that
 * they neither check nor own, so the manager and the controller must outlive them.
 */
#pragma once

#include "app/RouteTargets.h"
#include "paste/PasterManager.h"
#include "snip/SnipperController.h"

namespace kv {

// The pinned-image manager as the routes see it.
class PasterTarget : public IPasteTarget {
public:
    explicit PasterTarget(PasterManager* manager)
        : manager_(manager)
    {
    }
    void pasteImage(const QImage& image, const QPoint& physPos, int group) override
    {
        manager_->pasteImage(image, physPos, group);
    }
    QString pasteFromClipboard() override
    {
        // The manager tells a failure by a signal, before it returns.
        QString reason;
        // Without a context object the lambda runs directly inside the emit. It holds a reference
        // to a local, so the connection must be cut before returning, or a later failure would
        // write to a dead string.
        const auto told = QObject::connect(manager_, &PasterManager::pasteFailed, [&reason](const QString& r) { reason = r; });
        manager_->pasteFromClipboard();
        QObject::disconnect(told);
        return reason;
    }
    void toggleAllVisible() override { manager_->toggleAllVisible(); }
    void nextGroup() override { manager_->nextGroup(); }

private:
    PasterManager* manager_;
};

// The snip controller as the routes see it.
class SnipperTarget : public ISnipTarget {
public:
    explicit SnipperTarget(SnipperController* controller)
        : controller_(controller)
    {
    }
    void start(const SnipRequest& request) override { controller_->start(request); }
    bool isActive() const override { return controller_->isActive(); }
    void pasteSelection() override { controller_->pasteSelection(); }
    void finishQuickDrag() override { controller_->finishQuickDrag(); }
    void recordSnip(const SnipResult& result) override { controller_->recordSnip(result); }

private:
    SnipperController* controller_;
};

} // namespace kv
