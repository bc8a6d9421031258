/*
 * Checks that a PasterState survives the trip to JSON and back, that damaged JSON costs only the
 * value it damages, and that equality notices a change in each field. Most cases go through toJson
 * and fromJson and compare with the state's own operator==, so the equality tests further down
 * underpin the round-trip ones. The last case sends a state through a queued signal, which needs
 * an event loop and a registered meta-type.
 */
#include "paste/PasterState.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using namespace kv;

namespace {

// Text that is not a JSON object yields an empty object here, which fromJson reads as the default
// state.
PasterState parse(const char* json)
{
    return PasterState::fromJson(QJsonDocument::fromJson(json).object());
}

// Emits a state through a queued connection, to prove the meta-type.
class Emitter : public QObject {
    Q_OBJECT
signals:
    void sent(const kv::PasterState& state);
};

class Receiver : public QObject {
    Q_OBJECT
public:
    PasterState got;
    // Needed beside got, because a default got cannot be told from a state that has not been
    // delivered yet.
    bool arrived = false;
public slots:
    void take(const kv::PasterState& state)
    {
        got = state;
        arrived = true;
    }
};

} // namespace

// The pinned-image state record: its JSON form, its tolerance of damaged
// files and its equality.
class PasterStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultWritesTenKeysAndReadsBack()
    {
        const QJsonObject json = PasterState().toJson();
        // Ten keys for eleven fields: annotations is left out while it is empty.
        QCOMPARE(json.size(), 10);
        QVERIFY(!json.contains(QStringLiteral("annotations")));
        QCOMPARE(PasterState::fromJson(json), PasterState());
        QCOMPARE(PasterState::fromJson(QJsonObject()), PasterState());
    }

    void readsDamagedValues_data()
    {
        // Each row damages or varies one key and expects defaults in the other columns, which
        // shows that a bad value does not spill over.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<int>("annotations");

        // A position needs exactly two elements; with one or three the whole value falls back to
        // the origin.
        QTest::newRow("pos of one") << QByteArray(R"({"pos":[10]})") << QPoint() << 1.0 << 0 << true << false << 0;
        QTest::newRow("pos of three") << QByteArray(R"({"pos":[10,20,30]})") << QPoint() << 1.0 << 0 << true << false << 0;
        QTest::newRow("pos as text") << QByteArray(R"({"pos":"10,20"})") << QPoint() << 1.0 << 0 << true << false << 0;
        // Here only the bad coordinate is lost: 1.5 becomes 0 and 20 is kept.
        QTest::newRow("pos fraction") << QByteArray(R"({"pos":[1.5,20]})") << QPoint(0, 20) << 1.0 << 0 << true << false << 0;
        QTest::newRow("pos negative") << QByteArray(R"({"pos":[-1920,-5]})") << QPoint(-1920, -5) << 1.0 << 0 << true << false << 0;
        // Coordinates are clamped to -32768..32767, not rejected, so 40000 in the next row also
        // ends at 32767.
        QTest::newRow("pos at the int limits") << QByteArray(R"({"pos":[2147483647,-2147483648]})") << QPoint(32767, -32768)
                                               << 1.0 << 0 << true << false << 0;
        QTest::newRow("pos past the desktop") << QByteArray(R"({"pos":[40000,-40000]})") << QPoint(32767, -32768)
                                              << 1.0 << 0 << true << false << 0;
        // JSON has one number type, so 90.0 counts as the whole number 90; 90.5 is not rounded but
        // falls back to 0.
        QTest::newRow("rotation 90.0") << QByteArray(R"({"rotation":90.0})") << QPoint() << 1.0 << 90 << true << false << 0;
        QTest::newRow("rotation 90.5") << QByteArray(R"({"rotation":90.5})") << QPoint() << 1.0 << 0 << true << false << 0;
        QTest::newRow("rotation 3e9") << QByteArray(R"({"rotation":3e9})") << QPoint() << 1.0 << 0 << true << false << 0;
        QTest::newRow("rotation text") << QByteArray(R"({"rotation":"90"})") << QPoint() << 1.0 << 0 << true << false << 0;
        QTest::newRow("rotation 45") << QByteArray(R"({"rotation":45})") << QPoint() << 1.0 << 0 << true << false << 0;
        // Whole quarter turns are brought into 0..270: -90 + 360 = 270 and 450 - 360 = 90. Other
        // angles, such as 45 above, give 0.
        QTest::newRow("rotation -90") << QByteArray(R"({"rotation":-90})") << QPoint() << 1.0 << 270 << true << false << 0;
        QTest::newRow("rotation 450") << QByteArray(R"({"rotation":450})") << QPoint() << 1.0 << 90 << true << false << 0;
        QTest::newRow("scale text") << QByteArray(R"({"scale":"2"})") << QPoint() << 1.0 << 0 << true << false << 0;
        // A number out of range is clamped to 0.05..20, whereas a value of the wrong type, as in
        // the row above, gives the default 1.0.
        QTest::newRow("scale huge") << QByteArray(R"({"scale":1e9})") << QPoint() << 20.0 << 0 << true << false << 0;
        QTest::newRow("scale zero") << QByteArray(R"({"scale":0})") << QPoint() << 0.05 << 0 << true << false << 0;
        QTest::newRow("scale negative") << QByteArray(R"({"scale":-3})") << QPoint() << 0.05 << 0 << true << false << 0;
        QTest::newRow("scale fraction") << QByteArray(R"({"scale":1.37})") << QPoint() << 1.37 << 0 << true << false << 0;
        // Numbers are not taken as booleans: 0 leaves visible at its default true.
        QTest::newRow("visible number") << QByteArray(R"({"visible":0})") << QPoint() << 1.0 << 0 << true << false << 0;
        QTest::newRow("visible false") << QByteArray(R"({"visible":false})") << QPoint() << 1.0 << 0 << false << false << 0;
        QTest::newRow("flipH number") << QByteArray(R"({"flipH":1})") << QPoint() << 1.0 << 0 << true << false << 0;
        QTest::newRow("annotations object") << QByteArray(R"({"annotations":{}})") << QPoint() << 1.0 << 0 << true << false << 0;
        // The elements are not examined: an empty object and a bare 3 both count.
        QTest::newRow("annotations two") << QByteArray(R"({"annotations":[{},3]})") << QPoint() << 1.0 << 0 << true << false << 2;
    }

    void readsDamagedValues()
    {
        QFETCH(QByteArray, json);
        const PasterState s = parse(json.constData());
        QFETCH(QPoint, pos);
        QFETCH(double, scale);
        QFETCH(int, rotation);
        QFETCH(bool, visible);
        QFETCH(bool, flipH);
        QFETCH(int, annotations);
        QCOMPARE(s.pos, pos);
        QCOMPARE(s.scale, scale);
        QCOMPARE(s.rotation, rotation);
        QCOMPARE(s.visible, visible);
        QCOMPARE(s.flipH, flipH);
        QCOMPARE(s.annotations.size(), annotations);
    }

    void roundTrips()
    {
        PasterState a;
        // A key lost in either direction would read back as its default, for example visible as
        // true, and break the equality below.
        a.pos = QPoint(-1280, 333);
        a.scale = 1.37;
        a.opacity = 0.35;
        a.rotation = 270;
        a.flipH = a.flipV = a.clickThrough = a.thumbnail = true;
        a.group = 4;
        a.visible = false;
        a.annotations = QJsonArray{QJsonObject{{"kind", "rect"}}, QJsonObject{{"kind", "pen"}}};
        QCOMPARE(PasterState::fromJson(a.toJson()), a);
        // Through the text form too, as meta.json holds it.
        const QByteArray text = QJsonDocument(a.toJson()).toJson();
        QCOMPARE(PasterState::fromJson(QJsonDocument::fromJson(text).object()), a);

        a.annotations = QJsonArray();
        QVERIFY(!a.toJson().contains(QStringLiteral("annotations")));
        QVERIFY(PasterState::fromJson(a.toJson()).annotations.isEmpty());
    }

    void fuzzyEquality_data()
    {
        // The tolerance is relative: 1e-13 beside 1 is equal, but beside 0 it shrinks to nothing,
        // so even 1e-300 differs.
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("1 vs 1+1e-13") << 1.0 << 1.0 + 1e-13 << true;
        QTest::newRow("0 vs 1e-300") << 0.0 << 1e-300 << false;
        QTest::newRow("0 vs 0") << 0.0 << 0.0 << true;
        QTest::newRow("0.1 vs 0.1000001") << 0.1 << 0.1000001 << false;
    }

    void fuzzyEquality()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, equal);
        PasterState x, y;
        x.scale = a;
        y.scale = b;
        QCOMPARE(x == y, equal);
        // Resets both states, so that the scales set above cannot decide the opacity comparison.
        x = y = PasterState();
        x.opacity = a;
        y.opacity = b;
        QCOMPARE(x == y, equal);
    }

    void everyFieldTakesPartInEquality()
    {
        const PasterState base;
        // One copy per field, each differing from base in that field alone. A field added to the
        // state needs a further entry and a larger count here to be covered.
        QList<PasterState> changed(11, base);
        changed[0].pos = QPoint(1, 0);
        changed[1].scale = 2;
        changed[2].opacity = 0.5;
        changed[3].rotation = 90;
        changed[4].flipH = true;
        changed[5].flipV = true;
        changed[6].clickThrough = true;
        changed[7].thumbnail = true;
        changed[8].group = 1;
        changed[9].visible = false;
        changed[10].annotations = QJsonArray{1};
        for (const PasterState& c : changed)
            QVERIFY(c != base);
    }

    void queuedSignalCarriesState()
    {
        Emitter emitter;
        Receiver receiver;
        // A queued connection copies the argument by way of its meta-type and delivers it from the
        // event loop, hence the wait on arrived instead of a direct check.
        connect(&emitter, &Emitter::sent, &receiver, &Receiver::take, Qt::QueuedConnection);
        PasterState s;
        s.pos = QPoint(7, 8);
        s.annotations = QJsonArray{QJsonObject{{"kind", "arrow"}}};
        emit emitter.sent(s);
        QTRY_VERIFY(receiver.arrived);
        QCOMPARE(receiver.got, s);
        // The lookup by name finds the type only if it is registered under its full name,
        // namespace included.
        QCOMPARE(QMetaType::fromName("kv::PasterState"), QMetaType::fromType<PasterState>());
    }
};

// Creates a core application without a GUI, enough for the queued delivery above.
QTEST_GUILESS_MAIN(PasterStateTest)
#include "test_state.moc"
