#pragma once

#include "core/ScreenGeometry.h"

#include <QImage>
#include <QList>
#include <QMetaType>
#include <QRect>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace kv {

// A native top-level window: the X window id (what QWidget::winId() gives
// on the xcb platform). 0 is no window.
using NativeWindow = quint32;

// One detected window or control, in physical desktop pixels.
struct WindowInfo {
    NativeWindow window = 0;
    QString title;
    QString className;
    QRect rect;
    bool isControl = false;
};

// The kinds of sound, a plain int: a finished snip, a pinned image.
namespace SoundKind {
inline constexpr int Snip = 0;
inline constexpr int Paste = 1;
} // namespace SoundKind

class IScreenCapture {
public:
    virtual ~IScreenCapture() = default;
    virtual QList<ScreenInfo> screens() = 0;
    virtual CaptureResult captureVirtualDesktop() = 0;
    virtual CaptureResult captureRegion(const QRect& physical) = 0;
    // Frees what is kept to make the next capture fast (idle buffers).
    virtual void releaseBuffers() {}
    // Makes, while the program is idle, the buffers a whole-desktop capture
    // and the overlay's picture of it need, so the first snip finds them
    // ready as any later one does.
    virtual void prepareBuffers() {}
};

class IWindowDetector {
public:
    virtual ~IWindowDetector() = default;
    // Forgets the last snapshot and records the visible top-level windows
    // in z order, top-most first, without the excluded ones.
    virtual void snapshot(const QSet<NativeWindow>& excluded) = 0;
    virtual std::optional<WindowInfo> windowAt(QPoint physical, bool detectControls) = 0;
    // Reads ahead, while the program is idle, what a first snapshot would
    // otherwise read when the user is waiting for it.
    virtual void prepare() {}
};

class ISound {
public:
    virtual ~ISound() = default;
    // Starts the sound asynchronously; failures are logged, never reported.
    virtual void play(int kind) = 0;
};

class IAutoStart {
public:
    virtual ~IAutoStart() = default;
    virtual bool isEnabled() = 0;
    virtual bool setEnabled(bool on) = 0;
};

// The factories never return null and do no X, D-Bus or audio traffic
// until an operation is called.
std::unique_ptr<IScreenCapture> makeScreenCapture();
std::unique_ptr<IWindowDetector> makeWindowDetector();
std::unique_ptr<ISound> makeSound(const QString& soundDir);
std::unique_ptr<IAutoStart> makeAutoStart(const QString& name, const QString& executablePath);

} // namespace kv

Q_DECLARE_METATYPE(kv::WindowInfo)
