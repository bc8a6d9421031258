// Colour picker: presets, the custom slot, signals and the colour dialog.
#include "TestSupport.h"
#include "ui/ColorPicker.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QColorDialog>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using kv::ui::ColorPicker;

namespace {

QList<QToolButton*> swatches(const ColorPicker& p)
{
    QList<QToolButton*> all = p.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    return all.mid(0, 12);
}

QToolButton* moreButton(const ColorPicker& p)
{
    return p.findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly).value(12);
}

QList<int> checkedIndexes(const ColorPicker& p)
{
    QList<int> out;
    const QList<QToolButton*> s = swatches(p);
    for (int i = 0; i < s.size(); ++i)
        if (s[i]->isChecked())
            out << i;
    return out;
}

QStringList toolTips(const ColorPicker& p)
{
    QStringList out;
    for (QToolButton* b : swatches(p))
        out << b->toolTip();
    return out;
}

const QStringList kPresetTips = {"#FF0000", "#FF8C00", "#FFD400", "#22A039", "#00B7C3", "#0078D7",
                                 "#744DA9", "#E3008C", "#000000", "#FFFFFF", "#888888", "#8B0000"};

// Answers the next modal colour dialog: accepts with `color`, or cancels
// when it is invalid.
void answerColorDialog(const QColor& color)
{
    QTimer::singleShot(0, [color] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        if (color.isValid()) {
            dialog->setCurrentColor(color);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

} // namespace

class ColorPickerTest : public QObject {
    Q_OBJECT
private slots:
    void startsOnRed();
    void presetColourChecksItsSwatch();
    void customColourTakesLastSlot();
    void unchangedColourIsSilent();
    void clickingSwatches();
    void invalidColourIsStoredAndEmitted();
    void moreButtonOpensDialog();
    void pickerClosedWhileDialogOpen();
    void dialogInSightOverAnUnmanagedWindow();
    void swatchIconsMatchScreenRatio();
};

void ColorPickerTest::startsOnRed()
{
    ColorPicker p;
    QCOMPARE(p.color(), QColor(255, 0, 0));
    QCOMPARE(checkedIndexes(p), QList<int>{0});
    QCOMPARE(toolTips(p), kPresetTips);
    QCOMPARE(moreButton(p)->text(), QString(QChar(0x2026)));
    QCOMPARE(moreButton(p)->size(), QSize(20, 42));
}

void ColorPickerTest::presetColourChecksItsSwatch()
{
    ColorPicker p;
    QSignalSpy spy(&p, &ColorPicker::colorChanged);
    p.setColor(QColor(0, 120, 215));
    QCOMPARE(checkedIndexes(p), QList<int>{5});
    QCOMPARE(toolTips(p), kPresetTips);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QColor>(), QColor(0, 120, 215));
}

void ColorPickerTest::customColourTakesLastSlot()
{
    ColorPicker p;
    QSignalSpy spy(&p, &ColorPicker::colorChanged);
    p.setColor(QColor(10, 20, 30));
    QCOMPARE(checkedIndexes(p), QList<int>{11});
    QCOMPARE(swatches(p)[11]->toolTip(), QString("#0A141E"));
    // A preset leaves the custom colour where it is.
    p.setColor(QColor(0, 0, 0));
    QCOMPARE(checkedIndexes(p), QList<int>{8});
    QCOMPARE(swatches(p)[11]->toolTip(), QString("#0A141E"));
    // The original dark red is no preset any more: it comes back as custom.
    p.setColor(QColor(139, 0, 0));
    QCOMPARE(checkedIndexes(p), QList<int>{11});
    QCOMPARE(swatches(p)[11]->toolTip(), QString("#8B0000"));
    // Half-transparent red is not preset red.
    p.setColor(QColor(255, 0, 0, 128));
    QCOMPARE(checkedIndexes(p), QList<int>{11});
    QCOMPARE(spy.count(), 4);
}

void ColorPickerTest::unchangedColourIsSilent()
{
    ColorPicker p;
    QSignalSpy spy(&p, &ColorPicker::colorChanged);
    p.setColor(QColor(255, 0, 0));
    p.setColor(QColor(34, 160, 57));
    p.setColor(QColor(34, 160, 57));
    QCOMPARE(spy.count(), 1);
}

void ColorPickerTest::clickingSwatches()
{
    ColorPicker p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QSignalSpy spy(&p, &ColorPicker::colorChanged);
    // The checked swatch stays checked: a click on a checkable button would
    // otherwise uncheck it.
    QTest::mouseClick(swatches(p)[0], Qt::LeftButton);
    QVERIFY(swatches(p)[0]->isChecked());
    QCOMPARE(spy.count(), 0);

    QTest::mouseClick(swatches(p)[7], Qt::LeftButton);
    QCOMPARE(checkedIndexes(p), QList<int>{7});
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QColor>(), QColor(227, 0, 140));
}

void ColorPickerTest::invalidColourIsStoredAndEmitted()
{
    ColorPicker p;
    QSignalSpy spy(&p, &ColorPicker::colorChanged);
    p.setColor(QColor());
    QVERIFY(!p.color().isValid());
    QVERIFY(checkedIndexes(p).isEmpty());
    QCOMPARE(toolTips(p), kPresetTips);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!spy.at(0).at(0).value<QColor>().isValid());
}

void ColorPickerTest::moreButtonOpensDialog()
{
    ColorPicker p;
    p.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p));
    QSignalSpy spy(&p, &ColorPicker::colorChanged);

    answerColorDialog(QColor());
    QTest::mouseClick(moreButton(p), Qt::LeftButton);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(p.color(), QColor(255, 0, 0));

    answerColorDialog(QColor(1, 2, 3));
    QTest::mouseClick(moreButton(p), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(p.color(), QColor(1, 2, 3));
    QCOMPARE(checkedIndexes(p), QList<int>{11});
}

// The tool bar holding the picker can go (the overlay or the pinned image
// closes) while the modal dialog is up: the dialog goes with it, nothing is
// emitted and nothing touches the dead picker.
void ColorPickerTest::pickerClosedWhileDialogOpen()
{
    auto* p = new ColorPicker;
    p->show();
    QVERIFY(QTest::qWaitForWindowExposed(p));
    QSignalSpy spy(p, &ColorPicker::colorChanged);
    QPointer<QColorDialog> dialog;
    bool wasOpen = false;
    QTimer::singleShot(0, [&] {
        dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        wasOpen = !dialog.isNull();
        delete p;
    });
    moreButton(*p)->click();
    QVERIFY(wasOpen);
    QVERIFY(dialog.isNull()); // went with its parent
    QCOMPARE(spy.count(), 0);
}

// Over a window the window manager does not manage (the snip overlay) the
// colour dialog must be seen: a managed dialog is stacked below it, and the
// overlay looks hung. (The fault shows only with a window manager running.)
void ColorPickerTest::dialogInSightOverAnUnmanagedWindow()
{
    const QColor fill(13, 77, 41); // in no part of the dialog
    QWidget owner(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint | Qt::WindowStaysOnTopHint);
    QPalette palette = owner.palette();
    palette.setColor(QPalette::Window, fill);
    owner.setPalette(palette);
    owner.setAutoFillBackground(true);
    owner.setGeometry(owner.screen()->geometry());
    auto* picker = new ColorPicker(&owner);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    bool seen = false;
    QColor shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        const QPoint centre = dialog->geometry().center();
        seen = QTest::qWaitFor([&] {
            shown = owner.screen()->grabWindow(0, centre.x(), centre.y(), 1, 1).toImage().pixelColor(0, 0);
            return shown != fill;
        }, 20000);
        dialog->reject();
    });
    moreButton(*picker)->click();
    QVERIFY2(seen, qPrintable(shown.name()));
}

void ColorPickerTest::swatchIconsMatchScreenRatio()
{
    ColorPicker p;
    const double r = p.devicePixelRatioF();
    const int px = int(14 * r + 0.5);
    for (QToolButton* b : swatches(p))
        QCOMPARE(b->icon().availableSizes(), QList<QSize>{QSize(px, px)});
    // The checked swatch is drawn as a ring in the accent colour around a
    // smaller square of the colour.
    const QImage checked = swatches(p)[0]->icon().pixmap(QSize(14, 14), r).toImage();
    QCOMPARE(checked.pixelColor(QPointF(7 * r, 7 * r).toPoint()), QColor(255, 0, 0));
    QCOMPARE(checked.pixelColor(QPointF(0, 7 * r).toPoint()), kv::theme::accent());
    const QImage plain = swatches(p)[1]->icon().pixmap(QSize(14, 14), r).toImage();
    QCOMPARE(plain.pixelColor(QPointF(2 * r, 7 * r).toPoint()), QColor(255, 140, 0));
}

QTEST_MAIN(ColorPickerTest)
#include "test_color_picker.moc"
