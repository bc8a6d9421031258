#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QWindow;

namespace kv::win {
class ServerCatchUp;
}

namespace kv::ui {

// Keeps a new top-level window from stalling the GUI thread on its first
// frame. Its backing store is fresh memory that the X server reads for the
// first time then, which can take it tens of milliseconds; Qt waits for
// the server before it paints over a frame still being read, so any paint
// in that time (the first expose's twin, items arriving) blocked the whole
// interface. After the first frame of each show the gate holds the
// window's paints, with the event loop running, until the server has
// caught up; then it repaints the window once and says so (frameTaken), so
// that work that would compete with the server for memory starts after.
// Before that first frame it makes the window's backing store and faults
// its fresh pages in a few milliseconds per turn: painted into at once,
// they cost a whole dialog's first paint tens of milliseconds in one turn.
class FirstFrameGate : public QObject {
    Q_OBJECT
public:
    explicit FirstFrameGate(QWidget* window);
    ~FirstFrameGate() override;

    bool holding() const { return holding_; }

Q_SIGNALS:
    // The first frame of a show has reached the X server's screen.
    void frameTaken();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filterWindow(QWindow* window, QEvent* event);
    void startWarming();
    void warmSome();
    void hold();
    void poll();
    void release(bool taken);

    QWidget* window_;
    QPointer<QWindow> handle_;
    std::unique_ptr<win::ServerCatchUp> catchUp_;
    QTimer poll_;
    bool painted_ = false; // the first frame of this show is out
    bool holding_ = false;
    bool missed_ = false; // an expose or paint was held back
    int polls_ = 0;
    QTimer warm_;
    bool warming_ = false; // the first frame waits for the store's pages
    bool warmed_ = false;  // this show's store is readied
    const uchar* warmBits_ = nullptr;
    qsizetype warmOffset_ = 0;
};

} // namespace kv::ui
