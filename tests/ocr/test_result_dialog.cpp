// The recognised-text dialog driven the way the shell and the user drive it.
#include "RemoteText.h"
#include "core/LanguageNames.h"
#include "ocr/OcrResultDialog.h"
#include "ocr/TessOcrEngine.h"
#include "DialogHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kv;

using kv::test::child;

namespace {

// Only the text is filled in. The recognised lines and the language stay empty, so what these
// tests see in the dialog comes from the text alone.
OcrResult resultOf(const QString& text)
{
    OcrResult r;
    r.text = text;
    return r;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs a test once for each row of the
// slot with the same name plus "_data", so renaming one of a pair breaks the link. Tests that need
// a dialog build their own on the stack, so no widget state passes between them. The clipboard is
// shared by the whole program, so a test that reads it has to fill it first.
class ResultDialogTest : public QObject {
    Q_OBJECT
private slots:
    void mergeLinesJoins_data();
    void mergeLinesJoins();
    void mergeToggleRestoresAndNewResultUnmerges();
    void languageRowFillsQuietlyAndReportsPicks();
    void hintOnlyForNothingRecognised_data();
    void hintOnlyForNothingRecognised();
    void progressFollowsBusy();
    void translateRowStates();
    void copyButtonsFillClipboard();
    void returnInTheTextCopiesAllAndCloses_data();
    void returnInTheTextCopiesAllAndCloses();
    void recognitionErrorDialog_data();
    void recognitionErrorDialog();
};

// The rows pin the joining rule: lines are trimmed, blank ones dropped, and the rest joined with
// one space, or with none where both characters at the join are CJK. In the first row the pieces
// between line feeds are "a", "", "  b \r" and "c", which leaves "a b c".
void ResultDialogTest::mergeLinesJoins_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("merged");
    QTest::newRow("blank lines, spaces and CR") << "a\n\n  b \r\nc" << "a b c";
    QTest::newRow("Han meets Han") << QString::fromUtf8("中文\n文本") << QString::fromUtf8("中文文本");
    // One CJK side is not enough to drop the space: the digit on the right keeps it, as does the
    // Latin letter on the left in the next row.
    QTest::newRow("Han meets digit") << QString::fromUtf8("中文\n2024") << QString::fromUtf8("中文 2024");
    QTest::newRow("Latin meets Han") << QString::fromUtf8("abc\n中文") << QString::fromUtf8("abc 中文");
    // The two sides need not share a script. This row covers Hangul only as the right side of a
    // join.
    QTest::newRow("kana meets Hangul") << QString::fromUtf8("かな\n한글") << QString::fromUtf8("かな한글");
    // Ideographic spaces are trimmed first, so the join looks at the Han characters.
    QTest::newRow("ideographic spaces") << QString::fromUtf8("中文\u3000\n\u3000文本") << QString::fromUtf8("中文文本");
    // Dropped lines leave no separators behind, so the result is empty and not a run of spaces.
    QTest::newRow("only line feeds") << "\n\n" << "";
    QTest::newRow("empty") << "" << "";
}

void ResultDialogTest::mergeLinesJoins()
{
    QFETCH(QString, text);
    QFETCH(QString, merged);
    QCOMPARE(mergeLines(text), merged);
}

void ResultDialogTest::mergeToggleRestoresAndNewResultUnmerges()
{
    OcrResultDialog dialog(resultOf("l1\nl2"));
    auto* edit = child<QPlainTextEdit>(&dialog, "ocrText");
    auto* merge = child<QPushButton>(&dialog, "ocrMerge");
    QVERIFY(!merge->isChecked());

    merge->click();
    QCOMPARE(edit->toPlainText(), QStringLiteral("l1 l2"));
    QCOMPARE(merge->text(), QStringLiteral("Split into lines"));
    // An edit made while merged is visible through text(), but splitting discards it: the click
    // below brings back "l1\nl2" as it stood before the merge.
    edit->setPlainText("edited merged text");
    QCOMPARE(dialog.text(), QStringLiteral("edited merged text"));
    merge->click();
    QCOMPARE(edit->toPlainText(), QStringLiteral("l1\nl2"));
    QCOMPARE(merge->text(), QStringLiteral("Merge into paragraph"));

    // Edits made before merging are what splitting gives back.
    edit->setPlainText("x\ny");
    merge->click();
    QCOMPARE(dialog.text(), QStringLiteral("x y"));
    // The spy is attached while the button is still checked. The count of 0 below therefore means
    // that setResult unchecked it without emitting toggled, although the caption did go back to
    // the unmerged one.
    QSignalSpy toggled(merge, &QPushButton::toggled);
    dialog.setResult(resultOf("new\ntext"));
    QCOMPARE(dialog.text(), QStringLiteral("new\ntext"));
    QCOMPARE(dialog.result().text, QStringLiteral("new\ntext"));
    QVERIFY(!merge->isChecked());
    QCOMPARE(merge->text(), QStringLiteral("Merge into paragraph"));
    QCOMPARE(toggled.count(), 0);
    // The next merge starts from the new text, not the old snapshot.
    merge->click();
    QCOMPARE(dialog.text(), QStringLiteral("new text"));
    merge->click();
    QCOMPARE(dialog.text(), QStringLiteral("new\ntext"));
}

void ResultDialogTest::languageRowFillsQuietlyAndReportsPicks()
{
    OcrResultDialog dialog(resultOf("text"));
    // isVisible() is true only when the ancestors are visible too, so without show() the row
    // checks would fail whatever setLanguages did.
    dialog.show();
    auto* combo = child<QComboBox>(&dialog, "ocrLanguage");
    // Attached before the first fill, so a signal from any of the setLanguages calls below would
    // be counted.
    QSignalSpy changed(&dialog, &OcrResultDialog::languageChanged);

    // The current tag is missing from the list and gets an entry of its own: the automatic entry
    // with an empty tag, en-US and fr-FR make 3.
    dialog.setLanguages({"en-US"}, "fr-FR");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemData(0).toString(), QString());
    QCOMPARE(combo->itemText(1), languageDisplayName("en-US"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("fr-FR"));
    QCOMPARE(combo->currentText(), languageDisplayName("fr-FR"));
    QVERIFY(combo->parentWidget()->isVisible());

    // A refill replaces the old entries, and a listed tag is not added twice: one automatic entry
    // plus two languages is 3 again, with de-DE at index 2.
    dialog.setLanguages({"en-US", "de-DE"}, "de-DE");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentIndex(), 2);
    // The tag is matched exactly: another case is another entry.
    dialog.setLanguages({"en-US"}, "EN-US");
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentIndex(), 2);
    dialog.setLanguages({"en-US"}, "");
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(changed.count(), 0);

    // A pick emits, the entry already selected included.
    emit combo->activated(0);
    // Emitting the signal by hand does not itself move the combo's selection, which was left at 0.
    // Getting "en-US" here means the tag is taken from the index the signal carries.
    emit combo->activated(1);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toString(), QString());
    QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("en-US"));

    dialog.setBusy(true);
    QVERIFY(!combo->parentWidget()->isEnabled());
    dialog.setBusy(false);
    QVERIFY(combo->parentWidget()->isEnabled());

    // With no languages and no current tag the row hides, yet the automatic entry stays in the
    // combo.
    dialog.setLanguages({}, "");
    QVERIFY(!combo->parentWidget()->isVisible());
    QCOMPARE(combo->count(), 1);
}

// The hint needs four things at once: blank text, not busy, the hint enabled and at least one
// language listed. The first row meets them all, and each later row breaks exactly one.
void ResultDialogTest::hintOnlyForNothingRecognised_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("hintEnabled");
    QTest::addColumn<bool>("languagesListed");
    QTest::addColumn<bool>("shown");
    QTest::newRow("whitespace, idle") << " \n\t" << false << true << true << true;
    QTest::newRow("text recognised") << "hello" << false << true << true << false;
    QTest::newRow("still recognising") << "" << true << true << true << false;
    QTest::newRow("built-in engine") << "" << false << false << true << false;
    QTest::newRow("no languages listed") << "  " << false << true << false << false;
}

void ResultDialogTest::hintOnlyForNothingRecognised()
{
    QFETCH(QString, text);
    QFETCH(bool, busy);
    QFETCH(bool, hintEnabled);
    QFETCH(bool, languagesListed);
    QFETCH(bool, shown);
    OcrResultDialog dialog(resultOf("first"));
    dialog.show();
    auto* hint = child<QLabel>(&dialog, "ocrHint");
    dialog.setLanguages(languagesListed ? QStringList{"en-US"} : QStringList{}, "");
    dialog.setLanguagePackHintEnabled(hintEnabled);
    // The result comes last, after a first text that calls for no hint, so setResult has to weigh
    // the new text against flags that are already set.
    dialog.setBusy(busy);
    dialog.setResult(resultOf(text));
    QCOMPARE(hint->isVisible(), shown);
    if (shown) {
        QVERIFY(hint->text().contains("tesseract-ocr-"));
        QVERIFY(!hint->text().contains("ms-settings"));
    }
}

void ResultDialogTest::progressFollowsBusy()
{
    OcrResultDialog dialog(resultOf(""));
    dialog.show();
    auto* progress = child<QLabel>(&dialog, "ocrProgress");
    QVERIFY(!progress->isVisible());
    dialog.setBusy(true);
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->text(), QStringLiteral("Recognizing..."));
    // A total of 0 means no count is known, so the plain caption stays instead of "0 / 0 lines".
    dialog.showProgress(0, 0);
    QCOMPARE(progress->text(), QStringLiteral("Recognizing..."));
    dialog.showProgress(3, 10);
    QCOMPARE(progress->text(), QStringLiteral("Recognizing... 3 / 10 lines"));
    dialog.setBusy(false);
    QVERIFY(!progress->isVisible());
    // A late progress report changes the text but never shows the label.
    dialog.showProgress(4, 10);
    QCOMPARE(progress->text(), QStringLiteral("Recognizing... 4 / 10 lines"));
    QVERIFY(!progress->isVisible());
}

void ResultDialogTest::translateRowStates()
{
    OcrResultDialog dialog(resultOf("Hallo"));
    dialog.show();
    auto* target = child<QComboBox>(&dialog, "ocrTranslateTarget");
    auto* button = child<QPushButton>(&dialog, "ocrTranslate");
    auto* status = child<QLabel>(&dialog, "ocrTranslationStatus");
    auto* translation = child<QPlainTextEdit>(&dialog, "ocrTranslation");
    auto* copy = child<QPushButton>(&dialog, "ocrCopyTranslation");

    dialog.setTranslateTargets({}, "");
    QVERIFY(!button->isVisible());
    dialog.setTranslateTargets({"en", "ja"}, "ja");
    QVERIFY(button->isVisible());
    QCOMPARE(target->count(), 2);
    QCOMPARE(target->currentData().toString(), QStringLiteral("ja"));
    // An empty preferred tag selects the first target; the "ja" chosen by the call before does not
    // carry over.
    dialog.setTranslateTargets({"en", "ja"}, "");
    QCOMPARE(target->currentData().toString(), QStringLiteral("en"));

    QSignalSpy requested(&dialog, &OcrResultDialog::translateRequested);
    // Moves away from the entry just selected by default, so the request has to carry the target
    // picked at the moment of the click.
    target->setCurrentIndex(1);
    button->click();
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("ja"));

    dialog.setTranslating(true);
    QVERIFY(!button->isEnabled());
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("Translating..."));
    dialog.setTranslating(false);
    QVERIFY(button->isEnabled());
    QVERIFY(!status->isVisible());

    // An error set while translating outlives the end of the translation.
    dialog.setTranslating(true);
    dialog.showTranslationError("boom");
    dialog.setTranslating(false);
    QVERIFY(status->isVisible());
    QCOMPARE(status->text(), QStringLiteral("boom"));
    // The service's own words are shown as they are, not rendered.
    dialog.showTranslationError(kv::test::markupMessage());
    QVERIFY(!kv::test::drawsRed(status));

    // Starts below the height the dialog takes once a translation is shown: 400 grows to 520,
    // while the 600 set further down is kept, so the dialog grows when needed but never shrinks
    // here.
    dialog.resize(dialog.width(), 400);
    QVERIFY(!translation->isVisible() && !copy->isVisible());
    dialog.showTranslation("Hello", "de");
    QVERIFY(translation->isVisible() && copy->isVisible());
    QCOMPARE(translation->toPlainText(), QStringLiteral("Hello"));
    QCOMPARE(status->text(), QStringLiteral("Translated from %1").arg(languageDisplayName("de")));
    QVERIFY(status->isVisible());
    QCOMPARE(dialog.height(), 520);
    // Without a source language there is nothing to report, so the earlier "Translated from" line
    // must go away.
    dialog.showTranslation("Hello again", "");
    QVERIFY(!status->isVisible());

    dialog.resize(dialog.width(), 600);
    dialog.showTranslation("Hello", "");
    QCOMPARE(dialog.height(), 600);
}

void ResultDialogTest::copyButtonsFillClipboard()
{
    OcrResultDialog dialog(resultOf("line one\nline two"));
    dialog.show();
    auto* copyAll = child<QPushButton>(&dialog, "ocrCopyAll");
    QVERIFY(copyAll->isDefault());
    // Adds a paragraph to the editor only, so the copy must come from the edited text and not from
    // the stored result.
    child<QPlainTextEdit>(&dialog, "ocrText")->appendPlainText("edited");
    copyAll->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("line one\nline two\nedited"));
    dialog.showTranslation(QString::fromUtf8("一行目"), "");
    child<QPushButton>(&dialog, "ocrCopyTranslation")->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("一行目"));
}

void ResultDialogTest::returnInTheTextCopiesAllAndCloses_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("copiesAndCloses");
    QTest::addColumn<QString>("textAfter"); // the cursor stands at the end
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << "one\ntwo";
    // The keypad key arrives with KeypadModifier set, so a handler that accepted only NoModifier
    // would miss it.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << "one\ntwo";
    QTest::newRow("Shift+Return breaks the line") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false
                                                  << "one\ntwo\n";
}

void ResultDialogTest::returnInTheTextCopiesAllAndCloses()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, copiesAndCloses);
    QFETCH(QString, textAfter);
    // A known marker: in the Shift+Return row, finding it unchanged proves that nothing was
    // copied.
    QGuiApplication::clipboard()->setText("before");
    OcrResultDialog dialog(resultOf("one\ntwo"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* text = child<QPlainTextEdit>(&dialog, "ocrText");
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // For the closing rows this also checks that Return did not insert a line break before the
    // dialog closed.
    QCOMPARE(text->toPlainText(), textAfter);
    QCOMPARE(dialog.isVisible(), !copiesAndCloses);
    QCOMPARE(QGuiApplication::clipboard()->text(), copiesAndCloses ? QStringLiteral("one\ntwo") : QStringLiteral("before"));
}

void ResultDialogTest::recognitionErrorDialog_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("packageHint");
    QTest::addColumn<QString>("contains");
    QTest::newRow("no language pack") << TessOcrEngine::missingLanguagePackText() << true << "tesseract-ocr-eng";
    QTest::newRow("worker gone") << "The OCR worker thread is not running." << false
                                 << "The OCR worker thread is not running.";
    // The dialog's text is read as rich text source, so markup in a message has to show up
    // escaped, "<" as "&lt;".
    QTest::newRow("markup stays text") << "<b>x</b> <a href=\"file:///\">y</a>" << false << "&lt;b&gt;x&lt;/b&gt;";
}

void ResultDialogTest::recognitionErrorDialog()
{
    QFETCH(QString, message);
    QFETCH(bool, packageHint);
    QFETCH(QString, contains);
    OcrResultDialog parent(resultOf(""));
    kv::test::ModalDialogReader reader("ocrErrorDialog", "ocrErrorText");
    // Must come before the call below. The checks follow its return directly, with no event
    // processing in between, so the dialog has to be opened and read while the call runs.
    reader.arm();
    OcrResultDialog::showRecognitionError(message, &parent);
    QCOMPARE(reader.seen, 1);
    QCOMPARE(reader.parent.data(), &parent);
    QVERIFY(reader.text.contains(contains));
    QVERIFY(!reader.text.contains("<a href"));
    QVERIFY(!reader.text.contains("ms-settings"));
    // The install command belongs to the missing language pack alone; other failures must not
    // suggest it.
    QCOMPARE(reader.text.contains("sudo apt install tesseract-ocr-"), packageHint);
}

// Widgets and the clipboard need a full application object, which QTEST_GUILESS_MAIN would not
// create.
QTEST_MAIN(ResultDialogTest)
#include "test_result_dialog.moc"
