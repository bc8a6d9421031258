// The annotation document: kind names, the style object, the array
// helpers, the item factory and round trips of every kind.

#include "annotation/AnnotationDocument.h"
#include "annotation/AnnotationItem.h"
#include "annotation/DocumentLimits.h"
#include "annotation/ShapeItems.h"
#include "annotation/StrokeItems.h"

#include <QJsonDocument>
#include <QtTest>

#include <memory>

using namespace kv;

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an empty object here and
// no error, so a row's text has to be well formed to test what its name says.
QJsonObject parse(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The text "7" becomes the array [7], whose first element is the number 7; objects and arrays pass
// through the same way.
QJsonValue parseValue(const char* json)
{
    // Wrapped, since a bare scalar is not a JSON document.
    return QJsonDocument::fromJson(QByteArray("[") + json + "]").array().at(0);
}

// The colours, numbers and flags differ from the defaults checked in defaultStyleObject(), so a
// field lost on its way through JSON comes back as its default and breaks the comparison in
// roundTrip(). Keep that so when a field is added. 0.25 has an exact binary form and survives the
// trip unchanged.
Style unusualStyle()
{
    Style s;
    s.color = QColor(0x11, 0x22, 0x33, 0x80);
    s.width = 7;
    s.filled = true;
    s.font = QFont(QStringLiteral("DejaVu Serif"), 17, QFont::Bold, true);
    s.textOutline = true;
    s.textOutlineColor = QColor(0, 255, 0);
    s.mosaicBlock = 12;
    s.blurRadius = 4;
    s.markerAlpha = 0.25;
    s.squareBrush = true;
    return s;
}

} // namespace

// Qt Test finds the tests through the private slots. It calls a slot ending in _data first to fill
// a table, then runs the slot without that ending once for each row; QFETCH reads a column by name
// and type, so both must match the addColumn call.
class TestDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kindNamesRoundTrip();
    void kindFromNameIsExact_data();
    void kindFromNameIsExact();
    void defaultStyleObject();
    void styleFromJson_data();
    void styleFromJson();
    void styleFromJsonCutsHugeFonts();
    void arrayHelpers();
    void factory_data();
    void factory();
    void roundTrip_data();
    void roundTrip();
    void storedGeometryIsBounded_data();
    void storedGeometryIsBounded();
    void thinnedStrokes_data();
    void thinnedStrokes();
};

void TestDocument::kindNamesRoundTrip()
{
    // The loop steps outside the named range 2 to 13 on both sides: -1, 0, 1 and 14 must give
    // "none", and "none" must lead back to ToolKind::None.
    for (int v = -1; v <= 14; ++v) {
        const auto kind = ToolKind(v);
        const QString name = kindName(kind);
        if (v >= 2 && v <= 13) {
            // The rows of this loop have no names of their own, so the message carries the value
            // that failed.
            QVERIFY2(name != QLatin1String("none"), qPrintable(QString::number(v)));
            QCOMPARE(kindFromName(name), kind);
        } else {
            QCOMPARE(name, QStringLiteral("none"));
            QCOMPARE(kindFromName(name), ToolKind::None);
        }
    }
    // The loop proves that the two functions agree with each other, which they would with other
    // spellings too. This pins one spelling, with its inner capital.
    QCOMPARE(kindName(ToolKind::DoubleArrow), QStringLiteral("doubleArrow"));
}

// Near misses of real names: a different case, a part of a name, a name with a letter too many. A
// lookup that ignored case or compared prefixes would accept one of them.
void TestDocument::kindFromNameIsExact_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("capital") << "DoubleArrow";
    QTest::newRow("empty") << "";
    QTest::newRow("none") << "none";
    QTest::newRow("prefix") << "rec";
    QTest::newRow("longer") << "rects";
    QTest::newRow("upper") << "PEN";
}

void TestDocument::kindFromNameIsExact()
{
    QFETCH(QString, name);
    QCOMPARE(kindFromName(name), ToolKind::None);
}

void TestDocument::defaultStyleObject()
{
    const QJsonObject o = styleToJson(Style());
    // The size makes a new key fail here until a check for its default is added below.
    QCOMPARE(o.size(), 10);
    // The text form puts alpha first: ff, then ff0000 for red.
    QCOMPARE(o.value("color").toString(), QStringLiteral("#ffff0000"));
    QVERIFY(o.value("width").isDouble());
    QCOMPARE(o.value("width").toInt(), 3);
    // Compared as a QJsonValue because toBool() also gives false for a missing key or a value of
    // another type.
    QCOMPARE(o.value("filled"), QJsonValue(false));
    QCOMPARE(o.value("textOutline"), QJsonValue(false));
    QCOMPARE(o.value("textOutlineColor").toString(), QStringLiteral("#ffffffff"));
    QCOMPARE(o.value("mosaicBlock").toInt(), 8);
    QCOMPARE(o.value("blurRadius").toInt(), 10);
    QCOMPARE(o.value("markerAlpha").toDouble(), 0.5);
    QCOMPARE(o.value("squareBrush"), QJsonValue(false));
    // The default font differs per platform: only its presence is fixed.
    QVERIFY(!o.value("font").toString().isEmpty());
    QCOMPARE(o.value("font").toString(), QFont().toString());
}

// An empty "field" means that the input must change nothing and the result equals the fallback.
// Otherwise "field" names the one member that takes the expected value.
void TestDocument::styleFromJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected"); // invalid: the fallback's value

    QTest::newRow("empty object") << "{}" << "" << QVariant();
    QTest::newRow("not an object") << "[1,2]" << "" << QVariant();
    QTest::newRow("integral width") << R"({"width":7})" << "width" << QVariant(7);
    // A number with a fraction is refused as a whole: the width stays at the fallback's 5 and is
    // not cut to 7.
    QTest::newRow("fractional width") << R"({"width":7.5})" << "" << QVariant();
    QTest::newRow("text width") << R"({"width":"7"})" << "" << QVariant();
    // Colours differ from the other fields: a present but unreadable value gives an invalid
    // colour, not the fallback's.
    QTest::newRow("bad colour") << R"({"color":"nonsense"})" << "color" << QVariant(QColor());
    QTest::newRow("colour not a string") << R"({"color":255})" << "color" << QVariant(QColor());
    // Alpha comes first, so 80 hex is an alpha of 128 and 00ff00 is green.
    QTest::newRow("colour") << R"({"color":"#8000ff00"})" << "color" << QVariant(QColor(0, 255, 0, 128));
    QTest::newRow("bad outline colour") << R"({"textOutlineColor":"x"})" << "textOutlineColor"
                                        << QVariant(QColor());
    // QFont takes a lone word as a family name; it rejects an empty family.
    QTest::newRow("rejected font") << R"({"font":",12,-1"})" << "" << QVariant();
    QTest::newRow("empty font") << R"({"font":""})" << "" << QVariant();
    QTest::newRow("alpha as text") << R"({"markerAlpha":"0.3"})" << "" << QVariant();
    QTest::newRow("alpha") << R"({"markerAlpha":0.3})" << "markerAlpha" << QVariant(0.3);
    // No conversion between types: the number 1 does not count as true.
    QTest::newRow("filled as number") << R"({"filled":1})" << "" << QVariant();
    QTest::newRow("filled") << R"({"filled":true})" << "filled" << QVariant(true);
    QTest::newRow("square brush") << R"({"squareBrush":true})" << "squareBrush" << QVariant(true);
    QTest::newRow("mosaic block") << R"({"mosaicBlock":20})" << "mosaicBlock" << QVariant(20);
    QTest::newRow("blur radius") << R"({"blurRadius":2})" << "blurRadius" << QVariant(2);
    QTest::newRow("unknown key") << R"({"colour":"#ff00ff00"})" << "" << QVariant();
}

void TestDocument::styleFromJson()
{
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    Style fallback;
    // Blue and 5 differ from the defaults of red and 3, so a result built from Style() instead of
    // the fallback is noticed.
    fallback.color = Qt::blue;
    fallback.width = 5;
    // The kv:: is needed: inside this class the plain name finds the test slot styleFromJson(),
    // which takes no arguments.
    const Style s = kv::styleFromJson(parseValue(json.toUtf8().constData()), fallback);

    // Every field but the named one keeps the fallback's value.
    Style want = fallback;
    if (field == "width")
        want.width = expected.toInt();
    else if (field == "color")
        want.color = expected.value<QColor>();
    else if (field == "textOutlineColor")
        want.textOutlineColor = expected.value<QColor>();
    else if (field == "markerAlpha")
        want.markerAlpha = expected.toDouble();
    else if (field == "filled")
        want.filled = expected.toBool();
    else if (field == "squareBrush")
        want.squareBrush = expected.toBool();
    else if (field == "mosaicBlock")
        want.mosaicBlock = expected.toInt();
    else if (field == "blurRadius")
        want.blurRadius = expected.toInt();
    QCOMPARE(styleToJson(s), styleToJson(want));
    // An invalid QColor has the same name as black, so the JSON comparison above cannot tell the
    // two apart. Validity is compared by itself.
    QCOMPARE(s.color.isValid(), want.color.isValid());
}

// A font above the limit is kept with its size cut to kMaxFontPointSize; it is not replaced by the
// fallback's font. The family is checked for that reason, and the 24 point font shows that sizes
// below the limit pass unchanged.
void TestDocument::styleFromJsonCutsHugeFonts()
{
    QFont huge(QStringLiteral("DejaVu Sans"));
    huge.setPointSizeF(500000);
    const QJsonObject o{{"font", huge.toString()}};
    const Style s = kv::styleFromJson(o, Style());
    QCOMPARE(s.font.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(s.font.pointSizeF(), kMaxFontPointSize);

    QFont normal(QStringLiteral("DejaVu Sans"), 24);
    QCOMPARE(kv::styleFromJson(QJsonObject{{"font", normal.toString()}}, Style()).font.pointSizeF(), 24.0);
}

void TestDocument::arrayHelpers()
{
    const QPointF fb(-9, -9);
    // A point needs at least two elements, else the fallback is returned. Further elements are
    // ignored, as the next check shows.
    QCOMPARE(pointFromJson(parseValue("[5]"), fb), fb);
    QCOMPARE(pointFromJson(parseValue("[1,2,3]"), fb), QPointF(1, 2));
    // The fallback covers a wrong shape, not a wrong element: the text "a" reads as 0 and the 2 is
    // kept.
    QCOMPARE(pointFromJson(parseValue(R"(["a",2])"), fb), QPointF(0, 2));
    QCOMPARE(pointFromJson(parseValue("{}"), fb), fb);

    // The flat list is read in pairs, (1, 2) and (3, 4); the 5 has no partner and is dropped.
    QCOMPARE(pointsFromJson(parseValue("[1,2,3,4,5]")), (QList<QPointF>{{1, 2}, {3, 4}}));
    QCOMPARE(pointsFromJson(parseValue("[]")), QList<QPointF>());
    QCOMPARE(pointsFromJson(parseValue("7")), QList<QPointF>());

    const QRectF rfb(1, 1, 1, 1);
    // A rectangle needs its four numbers: x, y, width and height. Three give the whole fallback,
    // with none of them used.
    QCOMPARE(rectFromJson(parseValue("[1,2,3]"), rfb), rfb);
    QCOMPARE(rectFromJson(parseValue("[1,2,3,4]"), rfb), QRectF(1, 2, 3, 4));

    // The numbers have exact binary forms, so equality holds without a tolerance.
    const QList<QPointF> pts{{1.5, -2}, {0, 1e6}};
    QCOMPARE(pointsFromJson(pointsToJson(pts)), pts);
    QCOMPARE(rectFromJson(rectToJson(QRectF(-1, 2, 3.25, 4)), rfb), QRectF(-1, 2, 3.25, 4));
    QCOMPARE(pointsToJson({}), QJsonArray());
}

// A "number" of 0 means that the row does not check one.
void TestDocument::factory_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<int>("kind"); // 0: no item
    QTest::addColumn<int>("number");

    QTest::newRow("no kind") << "{}" << 0 << 0;
    QTest::newRow("none") << R"({"kind":"none"})" << 0 << 0;
    QTest::newRow("kind not a string") << R"({"kind":7})" << 0 << 0;
    QTest::newRow("unknown") << R"({"kind":"triangle"})" << 0 << 0;
    // The geometry keys are missing here, and an item is made all the same: the kind alone decides
    // whether there is one.
    QTest::newRow("eraser") << R"({"kind":"eraser"})" << int(ToolKind::Eraser) << 0;
    // Numbers below 1 are raised to 1, so 0 and -4 both load as 1.
    QTest::newRow("number 0") << R"({"kind":"number","number":0})" << int(ToolKind::Number) << 1;
    QTest::newRow("number -4") << R"({"kind":"number","number":-4})" << int(ToolKind::Number) << 1;
    QTest::newRow("number 9") << R"({"kind":"number","number":9})" << int(ToolKind::Number) << 9;
    QTest::newRow("blur") << R"({"kind":"blur"})" << int(ToolKind::Blur) << 0;
}

void TestDocument::factory()
{
    QFETCH(QString, json);
    QFETCH(int, kind);
    QFETCH(int, number);
    // The item comes back outside any scene, so the caller owns it; the unique_ptr deletes it on
    // every way out, early returns of failed checks included.
    std::unique_ptr<AnnotationItem> item(itemFromJson(parse(json.toUtf8().constData())));
    if (kind == 0) {
        QVERIFY(!item);
        return;
    }
    QVERIFY(item);
    QCOMPARE(item->kind(), ToolKind(kind));
    // The rows share one type() value, so it cannot tell kinds apart; kind() and the casts below
    // do that.
    QCOMPARE(item->type(), QGraphicsItem::UserType + 1);
    QVERIFY(!item->scene());
    // The static_cast is valid because only rows of kind Number set this column, and the kind was
    // compared above.
    if (number)
        QCOMPARE(static_cast<NumberItem*>(item.get())->number(), number);
    // Some kinds share a class: an eraser stroke is a PathItem and a blur stroke a PixelateItem,
    // told apart by kind().
    if (kind == int(ToolKind::Eraser))
        QVERIFY(dynamic_cast<PathItem*>(item.get()));
    if (kind == int(ToolKind::Blur))
        QVERIFY(dynamic_cast<PixelateItem*>(item.get()));
}

void TestDocument::roundTrip_data()
{
    QTest::addColumn<QJsonObject>("object");

    const QJsonObject style = styleToJson(unusualStyle());
    const QJsonArray pos{3.5, -2};
    // Builds the complete object that toJson() must give back. The comparison is exact, so a key
    // that an item newly writes has to be added here too.
    auto obj = [&](const char* kind, std::initializer_list<std::pair<QString, QJsonValue>> keys) {
        QJsonObject o{{"kind", kind}, {"pos", pos}, {"style", style}};
        for (const auto& [k, v] : keys)
            o.insert(k, v);
        return o;
    };
    // Pairs of x and y: (1, 2), (30.5, 40), (60, -10) and (61, -9).
    const QJsonArray points{1, 2, 30.5, 40, 60, -10, 61, -9};
    QTest::newRow("rect") << obj("rect", {{"rect", QJsonArray{1, 2, 30.5, 40}}});
    QTest::newRow("ellipse") << obj("ellipse", {{"rect", QJsonArray{0, 0, 10, 20}}});
    QTest::newRow("line") << obj("line", {{"p1", QJsonArray{1, 2}}, {"p2", QJsonArray{50, 60.25}}});
    QTest::newRow("arrow") << obj("arrow", {{"p1", QJsonArray{0, 0}}, {"p2", QJsonArray{-5, 7}}});
    QTest::newRow("doubleArrow") << obj("doubleArrow", {{"p1", QJsonArray{3, 3}}, {"p2", QJsonArray{3, 90}}});
    QTest::newRow("pen") << obj("pen", {{"points", points}});
    QTest::newRow("marker") << obj("marker", {{"points", points}});
    QTest::newRow("mosaic") << obj("mosaic", {{"points", points}});
    QTest::newRow("blur") << obj("blur", {{"points", points}});
    QTest::newRow("text") << obj("text", {{"text", "two\nlines"}});
    QTest::newRow("number") << obj("number", {{"number", 42}});
    QTest::newRow("eraser") << obj("eraser", {{"points", points}});
}

void TestDocument::roundTrip()
{
    QFETCH(QJsonObject, object);
    std::unique_ptr<AnnotationItem> item(itemFromJson(object));
    QVERIFY(item);
    QCOMPARE(item->toJson(), object);
    // Position and style are also read from the item itself, which proves that they were applied
    // and not just carried along as JSON.
    QCOMPARE(item->pos(), QPointF(3.5, -2));
    QCOMPARE(item->style(), unusualStyle());

    // Read into a fresh item of the same kind, the object is unchanged.
    std::unique_ptr<AnnotationItem> fresh(createItem(item->kind()));
    QVERIFY(fresh);
    // The same data through the other path: createItem() makes a default item and fromJson() must
    // overwrite all of it that toJson() writes.
    fresh->fromJson(item->toJson());
    QCOMPARE(fresh->toJson(), object);

    // Geometry near the picture is loaded as it was stored.
    QCOMPARE(boundStoredItem(object, storedBounds(QRectF(0, 0, 100, 100))), object);
}

void TestDocument::storedGeometryIsBounded_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("bounded");

    // Bounds (-100, -100) to (200, 200); points are relative to "pos".
    QTest::newRow("square eraser spread to 1e59") << R"({"kind":"eraser","points":[1,1,40,1e59]})"
                                                  << R"({"kind":"eraser","points":[1,1,40,200]})";
    // The position is bounded first, to (150, -100), and the points against the result. Relative
    // to it, x may run from -100 - 150 = -250 to 200 - 150 = 50, so -1e9 becomes -250 and 100
    // becomes 50; y may run from 0 to 300 and stays.
    QTest::newRow("points relative to a moved pos")
        << R"({"kind":"pen","pos":[150,-1e300],"points":[-1e9,0,100,100]})"
        << R"({"kind":"pen","pos":[150,-100],"points":[-250,0,50,100]})";
    // The edges are bounded, not the size: left goes to -100 and right to 200, a width of 300; top
    // stays 5 and bottom goes to 200, a height of 195.
    QTest::newRow("rect edges, infinite size") << R"({"kind":"rect","rect":[-1e300,5,1e308,1e308]})"
                                               << R"({"kind":"rect","rect":[-100,5,300,195]})";
    QTest::newRow("rect inside stays") << R"({"kind":"rect","rect":[-100,5,300,195]})"
                                       << R"({"kind":"rect","rect":[-100,5,300,195]})";
    QTest::newRow("line ends") << R"({"kind":"arrow","p1":[0,0],"p2":[1e300,-1e300]})"
                               << R"({"kind":"arrow","p1":[0,0],"p2":[200,-100]})";
    QTest::newRow("number pos") << R"({"kind":"number","pos":[-1e300,3e9],"number":2})"
                                << R"({"kind":"number","pos":[-100,200],"number":2})";
    // The limits themselves are inside, so points exactly on them are kept.
    QTest::newRow("edges of the bounds stay") << R"({"kind":"pen","points":[-100,-100,200,200]})"
                                              << R"({"kind":"pen","points":[-100,-100,200,200]})";
    // Bounding an object without "pos" or points must not write those keys into it.
    QTest::newRow("no geometry keys added") << R"({"kind":"text","text":"a"})" << R"({"kind":"text","text":"a"})";
}

void TestDocument::storedGeometryIsBounded()
{
    QFETCH(QString, json);
    QFETCH(QString, bounded);
    const QRectF bounds(-100, -100, 300, 300);
    QCOMPARE(boundStoredItem(parse(json.toUtf8().constData()), bounds), parse(bounded.toUtf8().constData()));
    // The margin is the picture's larger side, at least 4096.
    QCOMPARE(storedBounds(QRectF(0, 0, 8000, 100)), QRectF(-8000, -8000, 24000, 16100));
    // 100 is less than 4096, so the margin is 4096 on each side: 100 + 8192 = 8292 wide and 50 +
    // 8192 = 8242 high. Above, 8000 is the margin.
    QCOMPARE(storedBounds(QRectF(0, 0, 100, 50)), QRectF(-4096, -4096, 8292, 8242));
}

void TestDocument::thinnedStrokes_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("kept");
    QTest::newRow("below the cap") << 99 << 100 << 99;
    QTest::newRow("at the cap") << 100 << 100 << 100;
    QTest::newRow("one over") << 101 << 100 << 100;
    QTest::newRow("far over") << 1000000 << 100 << 100;
    // A cap of 1 is treated as 2, since the first and last points are both kept.
    QTest::newRow("cap below 2 keeps both ends") << 10 << 1 << 2;
}

void TestDocument::thinnedStrokes()
{
    QFETCH(int, count);
    QFETCH(int, cap);
    QFETCH(int, kept);
    QList<QPointF> points;
    // x is the point's index, so the checks below can read from x which points were kept.
    for (int i = 0; i < count; ++i)
        points.append(QPointF(i, i % 7));
    const QList<QPointF> thin = thinPoints(points, cap);
    QCOMPARE(thin.size(), kept);
    QCOMPARE(thin.first(), points.first());
    QCOMPARE(thin.last(), points.last());
    // In order and evenly spread: no gap more than twice the even one.
    const double even = double(count - 1) / (kept - 1);
    for (qsizetype i = 1; i < thin.size(); ++i) {
        QVERIFY(thin[i].x() > thin[i - 1].x());
        // A million points cut to 100 have an even gap of 999999 / 99 = 10101, so up to 20202 is
        // allowed. With 101 cut to 100 the even gap is about 1.01, and the gap of 2 where one
        // point was dropped still fits.
        QVERIFY(thin[i].x() - thin[i - 1].x() <= 2 * even);
    }

    // A stored stroke over the cap is thinned on load.
    const QJsonObject stored{{"kind", "pen"}, {"points", pointsToJson(points)}};
    // The bounds hold every point, x up to 999999 and y up to 6, so bounding changes nothing and
    // the cap alone acts.
    const QJsonObject loaded = boundStoredItem(stored, QRectF(0, 0, 1e7, 10), cap);
    QCOMPARE(pointsFromJson(loaded.value("points")), thin);
}

// Makes the application object before the tests run; fonts and graphics items need one.
QTEST_MAIN(TestDocument)
#include "test_document.moc"
