// A text typed into on the snip overlay and shortened with BackSpace: the
// screen shows what a fresh paint of the overlay shows, with no piece of
// the longer text's edit frame left behind.

#include "LayerDiff.h"
#include "OverlayFixture.h"

#include "annotation/AnnotationScene.h"

#include <QScreen>
#include <QtTest>

using namespace kv;
using namespace kv::test;

namespace {

const QRect kSelection(300, 200, 500, 300);

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What the X server shows of the overlay over the selection.
QImage shownSelection(OverlayFixture& f)
{
    settle();
    const QRect area = f.window->mapping().toOverlayRect(kSelection);
    return f.window->screen()
        ->grabWindow(f.window->winId(), area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestOverlayTextRepaint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void shortenedTextLeavesNoFrame_data();
    void shortenedTextLeavesNoFrame();
};

void TestOverlayTextRepaint::initTestCase()
{
    // A blinking caret would make two pictures of one edit differ.
    QApplication::setCursorFlashTime(0);
}

void TestOverlayTextRepaint::shortenedTextLeavesNoFrame_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("backspaces");
    QTest::newRow("one character off") << QStringLiteral("a long line of text") << 1;
    QTest::newRow("most of the line off") << QStringLiteral("a long line of text") << 15;
    QTest::newRow("the second line off") << QStringLiteral("first line\nsecond") << 7;
}

void TestOverlayTextRepaint::shortenedTextLeavesNoFrame()
{
    QFETCH(QString, typed);
    QFETCH(int, backspaces);
    OverlayFixture f;
    QVERIFY(f.show());
    f.select(kSelection);
    f.window->editor()->setTool(ToolKind::Text);
    AnnotationView* view = f.window->annotationView();
    QVERIFY(view && view->isVisible());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, 60));
    QVERIFY(f.window->editor()->isEditingText());
    for (const QChar c : typed) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(view, Qt::Key_Return);
        else
            QTest::keyClicks(view, QString(c));
        settle();
    }
    for (int i = 0; i < backspaces; ++i) {
        QTest::keyClick(view, Qt::Key_Backspace);
        settle();
    }
    const QImage shown = shownSelection(f);

    // The same overlay painted afresh: its own paint and the view's,
    // without the kept annotation layer.
    f.window->scene()->setLayerCacheEnabled(false);
    f.window->update();
    view->viewport()->update();
    const QImage fresh = shownSelection(f);
    QCOMPARE(shown.size(), fresh.size());
    const PixelDifference d = comparePictures(shown, fresh, 0);
    QVERIFY2(d.pixels == 0, qPrintable(d.describe()));
}

QTEST_MAIN(TestOverlayTextRepaint)
#include "test_overlay_text_repaint.moc"
