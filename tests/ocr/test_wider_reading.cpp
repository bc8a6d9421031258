// A line read again wider: where its "$" beside an amount stands, the wider
// reading's yen is taken, and nothing else.

#include "ocr/WiderReading.h"

#include <QtTest>

#include <cmath>

using namespace kv;

namespace {

// One piece per character, `stride` steps apart from `shift` on; `held`
// ("4|￥|0.062") gives the first piece of that text a runner-up.
CtcReading readingOf(const QString& text, double stride, int shift = 0, const QString& held = {})
{
    // Builds a reading without running a recogniser: the character at index i becomes a piece at
    // step i * stride, rounded, plus the shift.
    CtcReading r;
    // The shift moves the pieces but is not added to the total, so a shifted reading keeps the
    // step count of an unshifted one.
    r.steps = int(std::lround(text.size() * stride));
    const QStringList h = held.split('|');
    // Splitting an empty string still gives one empty part, so h[0] exists either way; starting as
    // true is what keeps a runner-up from being set when none is asked for.
    bool given = held.isEmpty();
    for (int i = 0; i < text.size(); ++i) {
        r.pieces.push_back({QString(text[i]), int(std::lround(i * stride)) + shift});
        if (!given && r.pieces.back().text == h[0]) {
            r.pieces.back().other = h.value(1);
            r.pieces.back().otherProbability = h.value(2).toFloat();
            given = true;
        }
    }
    return r;
}

// The wider reading's steps per step of the first one.
constexpr double kStride = 2.0;
// Derived from the stretch so that the same character lies at matching places in both readings:
// index 1 is at step 2 in the first and at about 2 * kWiderReadingStretch in the wider one.
constexpr double kWiderStride = kStride * kWiderReadingStretch;

} // namespace

class WiderReadingTest : public QObject {
    Q_OBJECT
private slots:
    void takesTheYen_data();
    void takesTheYen();
};

void WiderReadingTest::takesTheYen_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("wider");
    QTest::addColumn<int>("shift"); // the wider reading's pieces moved on by this many steps
    QTest::addColumn<QString>("held"); // a runner-up in the wider reading
    QTest::addColumn<bool>("holds");
    QTest::addColumn<QString>("settled");
    struct Row {
        const char* name;
        QString first, wider;
        int shift;
        QString held;
        bool holds;
        QString settled;
    };
    // With a shift of 8 the "$" at step 0 faces a yen at step 8 and stays, while a yen one
    // character off, as after the dropped "[", is still taken. A runner-up yen is taken at 0.062
    // but not at 0.01. A full-width yen is settled as the ordinary one. In the last four rows the
    // text must stay as it was although the wider reading has a yen.
    const Row rows[] = {
        {"a yen read wider", "-$5.15", QStringLiteral("-¥5.15"), 0, "", true, QStringLiteral("-¥5.15")},
        {"a full-width yen read wider", "-$5.15", QStringLiteral("-￥5.15"), 0, "", true, QStringLiteral("-¥5.15")},
        {"a dollar read wider stays", "-$5.15", "-$5.15", 0, "", true, "-$5.15"},
        {"a pound read wider is not taken", "$5.15", QStringLiteral("£5.15"), 0, "", true, "$5.15"},
        {"a yen out of reach is another glyph", "$5.15", QStringLiteral("¥5.15"), 8, "", true, "$5.15"},
        {"a piece the wider reading dropped before it", "[$6.6]", QStringLiteral("¥6.6]"), 0, "", true,
         QStringLiteral("[¥6.6]")},
        {"after its amount", "7,73 $", QStringLiteral("7,73 ¥"), 0, "", true, QStringLiteral("7,73 ¥")},
        {"each dollar alone", "$5 - $9", QStringLiteral("¥5 - $9"), 0, "", true, QStringLiteral("¥5 - $9")},
        {"a Y read wider", "[$8426]", "[Y8426]", 0, "", true, QStringLiteral("[¥8426]")},
        {"a digit held a yen second read wider", "[$9550]", "[49550]", 0, QStringLiteral("4|￥|0.062"), true,
         QStringLiteral("[¥9550]")},
        {"a dollar held a yen second read wider", "$9.79", "$9.79", 0, QStringLiteral("$|￥|0.182"), true,
         QStringLiteral("¥9.79")},
        {"a yen held too faintly", "[$9550]", "[49550]", 0, QStringLiteral("4|￥|0.01"), true, "[$9550]"},
        {"a shell prompt holds no amount", "$ ls", QStringLiteral("¥ ls"), 0, "", false, "$ ls"},
        {"a variable holds no amount", "$HOME", QStringLiteral("¥HOME"), 0, "", false, "$HOME"},
        {"inside a word", "x$5", QStringLiteral("x¥5"), 0, "", false, "x$5"},
        {"after a number, before a word", "5 $x", QStringLiteral("5 ¥x"), 0, "", false, "5 $x"},
    };
    for (const Row& r : rows)
        QTest::newRow(r.name) << r.first << r.wider << r.shift << r.held << r.holds << r.settled;
}

void WiderReadingTest::takesTheYen()
{
    QFETCH(QString, first);
    QFETCH(QString, wider);
    QFETCH(int, shift);
    QFETCH(QString, held);
    QFETCH(bool, holds);
    QFETCH(QString, settled);
    CtcReading reading = readingOf(first, kStride);
    // Asked before the signs are taken, because takeWiderSigns changes the reading in place and a
    // "$" it replaces is gone afterwards.
    QCOMPARE(holdsDollarAmount(reading), holds);
    // No crop: the two readings alone decide.
    takeWiderSigns(reading, readingOf(wider, kWiderStride, shift, held), QImage());
    QCOMPARE(reading.text(), settled);
}

QTEST_MAIN(WiderReadingTest)
#include "test_wider_reading.moc"
