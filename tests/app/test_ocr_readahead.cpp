// The text recognition models are read ahead when a pinned image (or a
// snip overlay) gets the focus, and not for any other window of the
// program.

#include "app/OcrReadAhead.h"
#include "paste/PasterWindow.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QtTest>

using namespace kv;

// Checks the two halves of OcrReadAhead apart. Whether a widget leads to recognition is asked of
// widgets that are never shown; the callback is tried with real focus changes, first in an
// ordinary window and then on a pinned image.
class OcrReadAheadTest : public QObject {
    Q_OBJECT
private slots:
    void windowsThatLeadToRecognition();
    void focusOnPinStartsTheRead();
};

void OcrReadAheadTest::windowsThatLeadToRecognition()
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    PasterWindow pin(QStringLiteral("READ1"), picture, PasterState{});
    auto* part = new QWidget(&pin);
    QWidget other;
    auto* field = new QLineEdit(&other);
    // A null widget is a valid question, and a child gets the answer of the window it sits in.
    const struct {
        const char* name;
        const QWidget* widget;
        bool leads;
    } cases[] = {
        {"none", nullptr, false},
        {"pinned image", &pin, true},
        {"part of a pinned image", part, true},
        {"another window", &other, false},
        {"part of another window", field, false},
    };
    for (const auto& c : cases)
        QVERIFY2(OcrReadAhead::leadsToRecognition(c.widget) == c.leads, c.name);
}

void OcrReadAheadTest::focusOnPinStartsTheRead()
{
    int reads = 0;
    // Given only a callback and no window, it has to notice the focus in windows created after it.
    OcrReadAhead readAhead([&reads] { ++reads; });
    QWidget other;
    auto* field = new QLineEdit(&other);
    (new QVBoxLayout(&other))->addWidget(field);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    field->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), static_cast<QWidget*>(field), 60000);
    // Looked at only once the field has the focus, so zero means that this focus change started no
    // read.
    QCOMPARE(reads, 0);

    QImage picture(200, 120, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    PasterWindow pin(QStringLiteral("READ2"), picture, PasterState{});
    pin.show();
    pin.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&pin));
    QTRY_VERIFY_WITH_TIMEOUT(reads > 0, 60000);
}

QTEST_MAIN(OcrReadAheadTest)
#include "test_ocr_readahead.moc"
