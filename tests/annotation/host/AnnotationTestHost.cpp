/*
 * Wraps an AnnotationHost in a window and turns scene points into input events for its view. Mouse
 * helpers map each point through viewPos and send to the viewport, while keys go to the view
 * itself. press and release keep held_ up to date, and moveTo reports it as the buttons down, so a
 * move between them counts as a drag. Tool bar actions arrive in onAction, which exports the
 * rendered image or closes the window.
 */
#include "AnnotationTestHost.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace kv::test {

AnnotationTestHost::AnnotationTestHost(const QSize& pictureSize, QWidget* parent)
    : QWidget(parent)
{
    const QImage picture = makePicture(pictureSize);
    annotation_ = std::make_unique<AnnotationHost>(CaptureResult{picture, QRect(QPoint(0, 0), picture.size())}, 1.0, this);
    view()->setFixedSize(pictureSize);
    connect(annotation_.get(), &AnnotationHost::actionTriggered, this, &AnnotationTestHost::onAction);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(view(), 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(toolBar(), 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    setWindowTitle(QStringLiteral("Annotation host"));
    // The 16 covers the left and right margins of 8, so the default 400 by 300 picture gives a
    // window at least 416 wide and 500 high.
    resize(std::max(pictureSize.width(), toolBar()->width()) + 16, pictureSize.height() + 200);
}

AnnotationTestHost::~AnnotationTestHost() = default;

QWidget* AnnotationTestHost::viewport() const
{
    return view()->viewport();
}

QImage AnnotationTestHost::makePicture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        // Red follows x, green y and blue their sum, each wrapped by its modulus to stay below
        // 210; pixel (10, 20) becomes (70, 100, 120).
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(40 + (x * 3) % 160, 60 + (y * 2) % 140, 90 + ((x + y) * 5) % 120);
    }
    return picture;
}

bool AnnotationTestHost::showActive()
{
    show();
    activateWindow();
    view()->setFocus();
    // False if the window is not active before QTest's timeout.
    return QTest::qWaitForWindowActive(this);
}

QPoint AnnotationTestHost::viewPos(const QPointF& scenePos) const
{
    return view()->mapFromScene(scenePos);
}

void AnnotationTestHost::press(const QPointF& at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    QTest::mousePress(viewport(), button, modifiers, viewPos(at));
    held_ |= button;
}

void AnnotationTestHost::moveTo(const QPointF& at, Qt::KeyboardModifiers modifiers)
{
    // QTest's widget mouseMove carries no modifiers; a real move does.
    const QPoint local = viewPos(at);
    // A move is caused by no button, hence NoButton; the buttons still down go in held_.
    QMouseEvent event(QEvent::MouseMove, local, viewport()->mapToGlobal(local), Qt::NoButton, held_, modifiers);
    QApplication::sendEvent(viewport(), &event);
}

void AnnotationTestHost::release(const QPointF& at, Qt::KeyboardModifiers modifiers, Qt::MouseButton button)
{
    QTest::mouseRelease(viewport(), button, modifiers, viewPos(at));
    held_ &= ~button;
}

void AnnotationTestHost::click(const QPointF& at, Qt::KeyboardModifiers modifiers)
{
    press(at, modifiers);
    release(at, modifiers);
}

void AnnotationTestHost::doubleClick(const QPointF& at)
{
    QTest::mouseDClick(viewport(), Qt::LeftButton, {}, viewPos(at));
}

void AnnotationTestHost::drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers,
                              Qt::MouseButton button)
{
    press(from, modifiers, button);
    constexpr int steps = 4;
    // Starting at 1 skips the pressed point and ends exactly on the target: 0 to 40 moves through
    // 10, 20, 30 and 40.
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * (double(i) / steps), modifiers);
    release(to, modifiers, button);
}

void AnnotationTestHost::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(view(), key, modifiers);
}

void AnnotationTestHost::type(const QString& text)
{
    QTest::keyClicks(view(), text);
}

void AnnotationTestHost::onAction(AnnotationToolBar::Action action)
{
    switch (action) {
    case AnnotationToolBar::Copy:
        QApplication::clipboard()->setImage(annotation_->renderImage());
        break;
    case AnnotationToolBar::Save:
        // Each save replaces the previous image in the home directory.
        annotation_->renderImage().save(QDir::home().filePath(QStringLiteral("annotation-host.png")));
        break;
    case AnnotationToolBar::Cancel:
        close();
        break;
    default:
        break;
    }
}

} // namespace kv::test
