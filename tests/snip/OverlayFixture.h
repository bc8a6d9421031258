#pragma once

// One snip overlay over a known picture, shown on the test's Xvfb, with the
// fakes and the configuration it reads; mouse input in physical pixels.

#include "FakeWindowDetector.h"
#include "SyntheticImages.h"
#include "core/Config.h"
#include "annotation/AnnotationEditor.h"
#include "annotation/AnnotationView.h"
#include "snip/SnipperWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

namespace kv::test {

inline QList<ScreenInfo> singleScreen()
{
    return {{QStringLiteral("screen"), {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1.0, true}};
}

class OverlayFixture {
public:
    explicit OverlayFixture(const QMap<QString, QVariant>& settings = {}, SnipRequest request = {},
                            QList<ScreenInfo> screens = singleScreen())
        : config(dir.filePath(QStringLiteral("config.ini")))
    {
        for (auto it = settings.begin(); it != settings.end(); ++it)
            config.setValue(it.key().toUtf8().constData(), it.value());
        QRect desktop;
        for (const ScreenInfo& s : screens)
            desktop = desktop.united(s.physical);
        capture = {patternPicture(desktop.size()), desktop};
        detector.snapshot({});
        window = std::make_unique<SnipperWindow>(capture, screens, &detector, &config, request);
        finished = std::make_unique<QSignalSpy>(window.get(), &SnipperWindow::finished);
        cancelled = std::make_unique<QSignalSpy>(window.get(), &SnipperWindow::cancelled);
    }

    // Shown, active and entered by the pointer, so no late event of the
    // real pointer mixes with the test's input.
    bool show()
    {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2)));
        return QTest::qWaitFor([this] { return window->underMouse(); });
    }

    SelectionModel* model() const { return window->selectionModel(); }
    QPoint overlayPos(QPoint physical) const
    {
        return window->mapping().toOverlayRect(QRect(physical, QSize(1, 1))).topLeft();
    }

    void press(QPoint physical, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(window.get(), button, {}, overlayPos(physical));
    }
    void release(QPoint physical, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(window.get(), button, {}, overlayPos(physical));
    }
    void move(QPoint physical, Qt::MouseButtons held = Qt::NoButton)
    {
        const QPoint local = overlayPos(physical);
        QMouseEvent event(QEvent::MouseMove, local, window->mapToGlobal(local), Qt::NoButton, held, {});
        QApplication::sendEvent(window.get(), &event);
    }
    void drag(QPoint from, QPoint to)
    {
        move(from);
        press(from);
        move((from + to) / 2, Qt::LeftButton);
        move(to, Qt::LeftButton);
        release(to);
    }
    // Drags a selection open; rect's far edge is exclusive.
    void select(const QRect& rect) { drag(rect.topLeft(), rect.topLeft() + QPoint(rect.width(), rect.height())); }

    SnipResult lastResult() const { return finished->last().first().value<SnipResult>(); }

    QTemporaryDir dir;
    Config config;
    FakeWindowDetector detector;
    CaptureResult capture;
    std::unique_ptr<SnipperWindow> window;
    std::unique_ptr<QSignalSpy> finished;
    std::unique_ptr<QSignalSpy> cancelled;
};

// Answers the next question box with `button` as soon as it is open; the
// text it showed ends up in *text.
inline void answerNextQuestion(QMessageBox::StandardButton button, QString* text)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, button, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        *text = box->text();
        box->button(button)->click();
        timer->deleteLater();
    });
    timer->start();
}

// One rectangle drawn inside the selection through the annotation view.
inline void drawRectangle(OverlayFixture& f)
{
    f.window->editor()->setTool(ToolKind::Rect);
    QWidget* viewport = f.window->annotationView()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(20, 20));
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 60), viewport->mapToGlobal(QPointF(80, 60)), Qt::NoButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(80, 60));
}

} // namespace kv::test
