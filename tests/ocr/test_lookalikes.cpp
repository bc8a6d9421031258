// The recogniser's runner-up per decoded piece, and the glyphs it confuses
// on screen text settled by the letters around them.

#include "ocr/LineRecognition.h"
#include "ocr/Lookalikes.h"
#include "ocr/WideForms.h"

#include <QtTest>

using namespace kv;

namespace {

// "text" alone, or "text|other|probability".
CtcReading readingOf(const QStringList& pieces)
{
    CtcReading r;
    // Two steps a piece, so piece i stands at step 2i: the third of five pieces is at step 4 of
    // 10.
    r.steps = int(pieces.size()) * 2;
    for (int i = 0; i < pieces.size(); ++i) {
        // The bar is the separator, so a piece cannot itself be a bar.
        const QStringList f = pieces[i].split('|');
        // A piece given alone gets an empty runner-up with probability 0, as value() returns an
        // empty string past the end of the list.
        r.pieces.push_back({f[0], 2 * i, f.value(1), f.value(2).toFloat()});
    }
    return r;
}

} // namespace

// Works on numbers and pieces made by hand, with no model and no image. The first two tests give
// ctcDecode a small table of probabilities and check what it keeps beside the text: a runner-up
// for each piece, and characters the blank beat. The settle table starts from such pieces, made by
// readingOf, and checks the text left after the wide forms and the lookalikes have been settled.
// Many of its rows come in pairs, one that changes and a near twin that must stay, so a rule
// loosened for one shows up in the other.
class LookalikesTest : public QObject {
    Q_OBJECT
private slots:
    void runnerUp();
    void heldBack();
    void settle_data();
    void settle();
};

void LookalikesTest::runnerUp()
{
    // Classes: blank, a, b, c. The piece "a" holds steps 0 and 1; its
    // runner-up is the best other letter over both (b at 0.3), never the
    // blank. "c" has no letter beside it.
    const float values[] = {
        0.1f, 0.7f, 0.2f, 0.0f, // a, b second
        0.0f, 0.6f, 0.3f, 0.1f, // a held, b higher
        0.9f, 0.1f, 0.0f, 0.0f, // blank
        0.4f, 0.0f, 0.0f, 0.6f, // c, only the blank beside it
    };
    // The table is read row by row, four steps of four classes. Class 0 is the blank, so the
    // list's first character is class 1.
    const CtcReading r = ctcDecode(values, 4, 4, {"a", "b", "c"});
    // Steps 0 and 1 both give "a" with no blank between them, so they make one piece.
    QCOMPARE(r.text(), QStringLiteral("ac"));
    QCOMPARE(r.pieces[0].other, QStringLiteral("b"));
    // The higher of 0.2 and 0.3, not their sum or mean.
    QCOMPARE(r.pieces[0].otherProbability, 0.3f);
    // The blank's 0.4 does not count, and the other letters stand at 0.
    QCOMPARE(r.pieces[1].other, QString());
    QCOMPARE(r.pieces[1].otherProbability, 0.0f);
}

void LookalikesTest::heldBack()
{
    // Classes: blank, a, -, space. Where the blank wins, the best character
    // beside it is kept when the model held it at all (not the space, and
    // nothing below 0.05); where a character wins, nothing is kept.
    const float values[] = {
        0.1f, 0.9f, 0.0f, 0.0f,   // a
        0.86f, 0.0f, 0.08f, 0.06f, // blank over "-" 0.08
        0.6f, 0.0f, 0.01f, 0.39f, // blank over the space only
        0.96f, 0.04f, 0.0f, 0.0f, // blank over "a" 0.04: too unsure
        0.2f, 0.0f, 0.8f, 0.0f,   // -
    };
    // The list names two characters for four classes: the space is the class after the last of
    // them.
    const CtcReading r = ctcDecode(values, 5, 4, {"a", "-"});
    QCOMPARE(r.text(), QStringLiteral("a-"));
    // Only step 1 qualifies: at step 2 the space is passed over and "-" has just 0.01, and at step
    // 3 "a" has 0.04.
    QCOMPARE(r.heldBack.size(), size_t(1));
    QCOMPARE(r.heldBack[0].text, QStringLiteral("-"));
    // The step is kept with the character, as it tells where on the line the character would
    // stand.
    QCOMPARE(r.heldBack[0].step, 1);
    QCOMPARE(r.heldBack[0].probability, 0.08f);
}

// Each row gives the pieces as read and the text wanted. The probabilities matter as much as the
// letters: the same digit may turn or stay by its runner-up's share, by that runner-up's shape, or
// by what stands around it.
void LookalikesTest::settle_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero ending three capitals") << QStringList{"E", "L", "L", "0|O|0.33", " "} << "ELLO ";
    // A final digit after capitals as in the row above, but here it numbers the word and stays.
    QTest::newRow("digit numbering a word stays") << QStringList{"C", "O", "M", "1|I|0.3", " "} << "COM1 ";
    QTest::newRow("device number stays") << QStringList{"/", "s", "d", "b", "1|l|0.4"} << "/sdb1";
    QTest::newRow("key name stays") << QStringList{"F", "1|l|0.3", "1|l|0.3"} << "F11";
    QTest::newRow("key name with a zero read o") << QStringList{"F", "1|i|0.3", "o"} << "F1o";
    // The "l" stays too, although its runner-up is the digit.
    QTest::newRow("key name with a one read l") << QStringList{"F", "1|l|0.3", "l|1|0.3"} << "F1l";
    QTest::newRow("hex literal stays") << QStringList{"0|O|0.3", "x", "F", "F"} << "0xFF";
    // A capital L does not look like a 1, so it is no ground for a change. Two rows down, "0" and
    // "o" do look alike.
    QTest::newRow("runner-up of the other case") << QStringList{"c", "1|L|0.3", "n", "f"} << "c1nf";
    // The runner-up is a small "o", but the capital beside it makes the result a capital "O".
    QTest::newRow("runner-up of a same-shape case") << QStringList{" ", "0|o|0.27", "K", ","} << " OK,";
    QTest::newRow("small runner-up in a small word") << QStringList{"c", "0|o|0.3", "n", "f"} << "conf";
    // Between capitals 0.12 is enough, while 0.05 in "K0R" below is not.
    QTest::newRow("zero between capitals") << QStringList{"K", "0|O|0.12", "R"} << "KOR";
    QTest::newRow("one in a shortcut") << QStringList{"t", "r", "1|l|0.2", "+", "N"} << "trl+N";
    QTest::newRow("runner-up too unsure") << QStringList{"K", "0|O|0.05", "R"} << "K0R";
    QTest::newRow("runner-up not a letter") << QStringList{"K", "0|8|0.4", "R"} << "K0R";
    QTest::newRow("a number's unit after it") << QStringList{"(", "1|h|0.3", "h", " "} << "(1h ";
    QTest::newRow("a unit after a one-digit number") << QStringList{" ", "1|l|0.3", "p", "m"} << " 1pm";
    QTest::newRow("a zero before its unit") << QStringList{" ", "0|o|0.3", "p", "x", ";"} << " 0px;";
    // Here the change runs from letter to digit: "1l" before "pm" becomes 11.
    QTest::newRow("a one read l between a digit and its unit") << QStringList{" ", "1", "l|1|0.3", "p", "m"} << " 11pm";
    // The digit stays in a group of a key that has another digit further on. The next row has the
    // same digit and runner-up but no other digit, and becomes a word.
    QTest::newRow("a digit opening a key's group") << QStringList{"5|S|0.3", "R", "G", "V", "C", "-", "C", "D", "C", "D", "6"}
                                                  << "5RGVC-CDCD6";
    QTest::newRow("a digit in a word hyphened to words") << QStringList{"5|S|0.3", "E", "T", "-", "U", "P"} << "SET-UP";
    QTest::newRow("letters that are no unit after a digit") << QStringList{" ", "0|o|0.3", "v", "e", "r"} << " over";
    // The same point and "1" open this row and the next: before a lone "f" it is a number, before
    // "og" it is a name.
    QTest::newRow("a digit after a point that follows no letter") << QStringList{":", ".", "1|l|0.3", "f"} << ":.1f";
    QTest::newRow("a hidden file's name after a point") << QStringList{"/", ".", "1|l|0.3", "o", "g"} << "/.log";
    QTest::newRow("runner-up no letter shaped like the digit") << QStringList{"K", "0|A|0.4", "R"} << "K0R";
    QTest::newRow("digits of a number") << QStringList{"2", "0|O|0.3", "2", "6"} << "2026";
    QTest::newRow("digit beside a digit") << QStringList{"x", "1|l|0.3", "0"} << "x10";
    QTest::newRow("no letter beside it") << QStringList{"+", "0|O|0.4"} << "+0";
    QTest::newRow("number after a word gap") << QStringList{"e", " ", "1|l|0.4", ":"} << "e 1:";
    // A share of 0.11 is enough for an "l" standing alone before a colon, while 0.4 is not after
    // the hyphen of an option. The place decides, not the probability alone.
    QTest::newRow("lone l before a colon") << QStringList{"e", " ", "l|1|0.11", ":"} << "e 1:";
    QTest::newRow("l of an option stays") << QStringList{" ", "-", "l|1|0.4"} << " -l";
    QTest::newRow("l inside a time") << QStringList{"0", ":", "4", "l|1|0.2", ":", "0", "9"} << "0:41:09";
    QTest::newRow("o inside a percentage") << QStringList{"[", "1", "0", "o|0|0.3", "%", "]"} << "[100%]";
    QTest::newRow("l beside a digit in a word stays") << QStringList{"4", "l|1|0.3", "b"} << "4lb";
    // Same place as in "100%" above, but the runner-up is no zero, so nothing supports the change.
    QTest::newRow("o beside a digit without the runner-up stays") << QStringList{"1", "0", "o|a|0.3", "%"} << "10o%";
    QTest::newRow("o between zeros stays") << QStringList{" ", "0", "o|0|0.3", "0", " "} << " 0o0 ";
    // The element-of sign the model reads for a euro.
    QTest::newRow("element-of before a price") << QStringList{"d", " ", "∈", " ", "2", ",", "8", "6", "1", ".", "1", "1"}
                                              << "d € 2,861.11";
    // Only the sign changes: a space after it is neither added nor taken away.
    QTest::newRow("element-of right before a price") << QStringList{"-", "∈", "1", "6", ".", "7", "6"} << "-€16.76";
    QTest::newRow("element-of before a price and a comma") << QStringList{"∈", "5", ".", "8", "5", ",", " ", "t"}
                                                          << "€5.85, t";
    QTest::newRow("element-of between letters stays") << QStringList{"x", " ", "∈", " ", "S"} << "x ∈ S";
    // A whole number may be a member of a set, so it does not make the sign a euro. The prices
    // above all have two decimals.
    QTest::newRow("element-of before a whole number stays") << QStringList{"x", " ", "∈", " ", "2"} << "x ∈ 2";
    // A dotted or slashed zero the model read as a theta.
    QTest::newRow("theta opening a hex number") << QStringList{" ", "θ", "x", "2", "C"} << " 0x2C";
    QTest::newRow("thetas among digits and colons")
        << QStringList{"3", ":", "θ", ":", "0", ":", "θ", ":"} << "3:0:0:0:";
    // A digit elsewhere in the line is not enough to make the theta a zero.
    QTest::newRow("theta alone stays") << QStringList{"a", "n", "g", "l", "e", " ", "θ", " ", "=", " ", "3"}
                                       << "angle θ = 3";
    QTest::newRow("theta in Greek stays") << QStringList{"θ", "ά", "λ", "α", " ", "2"} << "θάλα 2";
    // From here on several rows carry no runner-up at all: the capitals around the piece decide
    // alone.
    QTest::newRow("lower-case x among capitals") << QStringList{"C", "x", "X"} << "CXX";
    QTest::newRow("lower-case o ending a capital word") << QStringList{"T", "O", "D", "o"} << "TODO";
    QTest::newRow("zero among capitals") << QStringList{"K", "0", "R", "V", "A"} << "KORVA";
    // One more digit in the word makes it a code, not a misread word, so "0" stays here but not in
    // "K0RVA" above.
    QTest::newRow("zero with another digit stays") << QStringList{"R", "2", "D", "0", "X"} << "R2D0X";
    QTest::newRow("plural of an acronym stays") << QStringList{"U", "R", "L", "s"} << "URLs";
    QTest::newRow("lower-case word stays") << QStringList{"C", "o", "d", "e"} << "Code";
    QTest::newRow("zero beside two capitals stays") << QStringList{"A", "B", "0"} << "AB0";
    QTest::newRow("digit of a hash") << QStringList{"7", "c", "1|l|0.4", "d", "0"} << "7c1d0";
    QTest::newRow("full-width comma between capitals") << QStringList{"K", "，", " ", "S"} << "K, S";
    QTest::newRow("full-width signs in a list") << QStringList{"[", "1", "，", "2", "]", "；", "y"} << "[1,2];y";
    // The stroke becomes a plain bar between spaces and Latin text. Between Han characters, in the
    // next row, it is a character of its own.
    QTest::newRow("a bar read as the CJK stroke") << QStringList{"1", " ", "丨", " ", "t"} << "1 | t";
    QTest::newRow("the CJK stroke beside Han stays") << QStringList{"部", "丨", "首"} << "部丨首";
    QTest::newRow("full-width yen before a number") << QStringList{"￥", "3", "0"} << "¥30";
    QTest::newRow("full-width comma between Han") << QStringList{"好", "，", "世"} << "好，世";
    QTest::newRow("colon after Han, line end") << QStringList{"名", "："} << "名：";
    // When the two brackets differ in width, what they enclose decides. The "F" here makes both
    // narrow despite the Han outside, as do the digits in "(64 位)", while Han alone makes both
    // wide.
    QTest::newRow("closing bracket takes its opening's width")
        << QStringList{"件", "(", "F", "）", "编"} << "件(F)编";
    QTest::newRow("pair around Han and digits") << QStringList{"(", "6", "4", " ", "位", "）"} << "(64 位)";
    QTest::newRow("mixed pair around Han only is full width") << QStringList{"译", "(", "含", "税", "）"} << "译（含税）";
    QTest::newRow("full-width pair stays") << QStringList{"（", "位", "）"} << "（位）";
    // Both brackets were read wide with narrow ones as runners-up. The Han before them keeps them
    // wide, though they hold only a digit. The next row has the same brackets after a Latin
    // letter, and they turn narrow.
    QTest::newRow("wide brackets around a digit, CJK line: as read")
        << QStringList{"试", "（|(|0.21", "3", "）|)|0.42"} << "试（3）";
    QTest::newRow("wide brackets around a digit, Latin line")
        << QStringList{"x", "（|(|0.21", "3", "）|)|0.42"} << "x(3)";
    QTest::newRow("wide brackets around Han") << QStringList{"（|(|0.3", "位", "）|)|0.3"} << "（位）";
    QTest::newRow("wide bracket, runner-up another sign") << QStringList{"试", "（|[|0.3", "3"} << "试（3";
    // Curly runners-up of 0.17 and 0.38 change nothing here: the settling is given no image, so
    // the lean of the ink cannot back them.
    QTest::newRow("curly runner-up, no ink to tell") << QStringList{"\"|“|0.17", "Q", "\"|”|0.38"} << "\"Q\"";
    QTest::newRow("curly runner-up, the pair's other read curly, no ink to tell")
        << QStringList{" ", "\"|“|0.17", "Q", "”", " "} << " \"Q” ";
    QTest::newRow("quotes of a JSON key stay straight")
        << QStringList{" ", "\"|“|0.3", "n", "\"|”|0.3", ":", " ", "1"} << " \"n\": 1";
    QTest::newRow("quotes in a command stay straight")
        << QStringList{"-", "-", "s", " ", "\"|“|0.3", "1", "0", "\"|”|0.3"} << "--s \"10\"";
    QTest::newRow("straight quote the model is sure of") << QStringList{"\"|“|0.01", "Q"} << "\"Q";
    QTest::newRow("quote of a call stays straight") << QStringList{"(", "\"|“|0.3", "k"} << "(\"k";
    // Two periods become an ellipsis right after a letter or a Han character. After a space they
    // are a folder, after a digit part of a number, and three are left as they are.
    QTest::newRow("two periods end a word") << QStringList{"F", "r", ".", ".", " ", "p"} << "Fr… p";
    QTest::newRow("two periods after Han") << QStringList{"夹", ".", "."} << "夹…";
    QTest::newRow("three periods stay") << QStringList{"a", ".", ".", "."} << "a...";
    QTest::newRow("parent folder stays") << QStringList{"d", " ", ".", "."} << "d ..";
    QTest::newRow("version number stays") << QStringList{"1", ".", "."} << "1..";
}

void LookalikesTest::settle()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, text);
    CtcReading r = readingOf(pieces);
    // Both passes change the reading in place, and the second works on what the first has left.
    // Every row goes through both, so it also shows that neither spoils text meant for the other.
    settleWideForms(r);
    settleLookalikes(r);
    QCOMPARE(r.text(), text);
}

QTEST_MAIN(LookalikesTest)
#include "test_lookalikes.moc"
