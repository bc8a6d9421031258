// The Output page: the save folder, the file-name template with its live
// preview, the format and quality, and copying the saved path.
#include "SettingsTestSupport.h"

#include "settings/OutputPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace kv;
using namespace kv::test;

namespace {

// The folder dialog answered without showing it.
class AnsweredOutputPage : public OutputPage {
public:
    // Null until a test sets it, which stands for a cancelled dialog.
    QString answer;
    // Shows which folder the page offered as the starting point.
    QString askedWith;

protected:
    // Replaces the page's own virtual step, so a click on "browse" returns at once and no window
    // waits for a user.
    QString askForFolder(const QString& start) override
    {
        askedWith = start;
        return answer;
    }
};

// Cuts from the last dot, so dots in the template do no harm: "a.b.png" gives ".png". With no dot
// the index is -1 and the whole text comes back, which then fails the comparison visibly.
QString previewSuffix(OutputPage& page)
{
    const QString text = child<QLabel>(&page, "preview")->text();
    return text.mid(text.lastIndexOf(QLatin1Char('.')));
}

} // namespace

// Tests load a page from a temporary store and drive its fields by object name. Where the folder
// dialog matters they use AnsweredOutputPage in place of the real page.
class TestOutputPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void controlsWriteTheirKeys_data();
    void controlsWriteTheirKeys();
    void previewFollowsTemplateAndFormat();
    void formatDecidesTheQualityBox_data();
    void formatDecidesTheQualityBox();
    void storedValuesThatNoControlShows();
    void formatOutsideTheListIsKept();
    void folderDialog();
    void everyKeystrokeIsWritten();
    void unusableFolderIsSaidAtOnce();
    void restoreDefaults();
};

// An empty template is a value of its own: it has to be stored as empty and not swapped for the
// default.
void TestOutputPage::controlsWriteTheirKeys_data()
{
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<QVariant>("choice");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QVariant>("written");
    QTest::newRow("template") << QByteArray("fileNameTemplate") << QVariant("shot_HHmm") << QByteArray("Output/filename_template")
                              << QVariant("shot_HHmm");
    QTest::newRow("empty template") << QByteArray("fileNameTemplate") << QVariant("") << QByteArray("Output/filename_template")
                                    << QVariant("");
    QTest::newRow("format") << QByteArray("format") << QVariant("webp") << QByteArray("Output/format") << QVariant("webp");
    QTest::newRow("quality") << QByteArray("jpegQuality") << QVariant(42) << QByteArray("Output/jpeg_quality")
                             << QVariant(42);
    QTest::newRow("copy path") << QByteArray("copyPathAfterSave") << QVariant(true)
                               << QByteArray("Output/copy_path_after_save") << QVariant(true);
}

// Sets one control, expects a signal for its key alone, and finds the value again after a restart.
void TestOutputPage::controlsWriteTheirKeys()
{
    QFETCH(QByteArray, control);
    QFETCH(QVariant, choice);
    QFETCH(QByteArray, key);
    QFETCH(QVariant, written);
    TempConfig c;
    // Picks the setter by the real type of the widget. An unknown name or type changes nothing,
    // and the comparison of keys then fails.
    auto apply = [&](OutputPage& page) {
        QWidget* w = page.findChild<QWidget*>(QLatin1String(control));
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(combo->findData(choice));
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setText(choice.toString());
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            spin->setValue(choice.toInt());
        else if (auto* box = qobject_cast<QCheckBox*>(w))
            box->setChecked(choice.toBool());
    };
    {
        OutputPage page;
        page.load(c.config.get());
        QSignalSpy spy(c.config.get(), &Config::changed);
        apply(page);
        QCOMPARE(changedKeys(spy), QStringList(QString::fromLatin1(key)));
        QCOMPARE(spy.at(0).at(1), written);
    }
    c.restart();
    // Compared as text because a number read back from an ini file can arrive as a string: 42 and
    // "42" count as equal here.
    QCOMPARE(c.config->value(key.constData()).toString(), written.toString());
}

// The live preview depends on the clock, so its shape alone is checked; the exact expansion is
// checked with a fixed time.
void TestOutputPage::previewFollowsTemplateAndFormat()
{
    TempConfig c;
    OutputPage page;
    page.load(c.config.get());
    auto* preview = child<QLabel>(&page, "preview");
    QVERIFY(QRegularExpression(QStringLiteral("^Korvane_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.png$"))
                .match(preview->text())
                .hasMatch());
    // "MM" gives the month 03 and "mm" the minute 07. The word Korvane must come through whole,
    // although a lone "a" in a Qt date format stands for the am/pm mark.
    QCOMPARE(OutputPage::expandFileNameTemplate(QStringLiteral("Korvane_yyyy-MM-dd_HH-mm-ss"),
                                                QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))),
             QStringLiteral("Korvane_2026-03-05_14-07-09"));
    // The keys land after the default template, so the text before the suffix ends in "_x".
    QTest::keyClicks(child<QLineEdit>(&page, "fileNameTemplate"), QStringLiteral("_x"));
    QVERIFY(preview->text().endsWith(QStringLiteral("_x.png")));
    child<QLineEdit>(&page, "fileNameTemplate")->clear();
    // With nothing to expand, the suffix is what remains.
    QCOMPARE(preview->text(), QStringLiteral(".png"));
}

// The quality applies to jpg alone among these four formats; webp leaves the box disabled too.
void TestOutputPage::formatDecidesTheQualityBox_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("qualityEnabled");
    QTest::newRow("png") << "png" << false;
    QTest::newRow("jpg") << "jpg" << true;
    QTest::newRow("bmp") << "bmp" << false;
    QTest::newRow("webp") << "webp" << false;
}

// Checks that the box and the preview follow the combo when the user changes it, and not just what
// load() sets.
void TestOutputPage::formatDecidesTheQualityBox()
{
    QFETCH(QString, format);
    QFETCH(bool, qualityEnabled);
    TempConfig c;
    c.config->setValue("Output/format", QStringLiteral("jpg"));
    OutputPage page;
    page.load(c.config.get());
    auto* combo = child<QComboBox>(&page, "format");
    // Goes to a different format first, so that the choice under test is a change. For "jpg" the
    // combo goes from jpg to png and back; for the others it stays on jpg and then moves to the
    // row's format.
    combo->setCurrentIndex(combo->findData(format == QLatin1String("jpg") ? QStringLiteral("png") : QStringLiteral("jpg")));
    combo->setCurrentIndex(combo->findData(format));
    QCOMPARE(child<QSpinBox>(&page, "jpegQuality")->isEnabled(), qualityEnabled);
    QCOMPARE(previewSuffix(page), QLatin1Char('.') + format);
}

void TestOutputPage::storedValuesThatNoControlShows()
{
    TempConfig c;
    // Written as raw text, since the values have to be in the file when the page loads.
    c.writeRaw("[Output]\nformat=xyz\njpeg_quality=150\n");
    OutputPage page;
    page.load(c.config.get());
    QCOMPARE(child<QComboBox>(&page, "format")->currentData().toString(), QStringLiteral("png"));
    // Both are outside what the store accepts: they read as the defaults.
    QCOMPARE(child<QSpinBox>(&page, "jpegQuality")->value(), 90);
    QCOMPARE(c.config->get<QString>("Output/format"), QStringLiteral("png"));
    // A change elsewhere on the page must not bring "xyz" or 150 back into the store.
    child<QCheckBox>(&page, "copyPathAfterSave")->setChecked(true);
    QCOMPARE(c.config->get<QString>("Output/format"), QStringLiteral("png"));
    QCOMPARE(c.config->get<int>("Output/jpeg_quality"), 90);
}

// Any format the image writer writes may stand in config.ini: the page shows
// it and keeps it when another control changes.
void TestOutputPage::formatOutsideTheListIsKept()
{
    // TIFF support is a plugin of Qt and may be absent, in which case the store has no reason to
    // take the format.
    if (!QImageWriter::supportedImageFormats().contains("tif"))
        QSKIP("no TIFF writer here");
    TempConfig c;
    // Upper case on purpose: the combo, the preview and the saved value all have to be "tif".
    c.writeRaw("[Output]\nformat=TIF\n");
    OutputPage page;
    page.load(c.config.get());
    QCOMPARE(child<QComboBox>(&page, "format")->currentData().toString(), QStringLiteral("tif"));
    QCOMPARE(previewSuffix(page), QStringLiteral(".tif"));
    child<QCheckBox>(&page, "copyPathAfterSave")->setChecked(true);
    QCOMPARE(c.config->get<QString>("Output/format"), QStringLiteral("tif"));
}

// The same button is pressed twice, first with a null answer and then with a folder, to tell a
// cancelled dialog from a choice.
void TestOutputPage::folderDialog()
{
    TempConfig c;
    AnsweredOutputPage page;
    page.load(c.config.get());
    QSignalSpy spy(c.config.get(), &Config::changed);
    child<QPushButton>(&page, "browse")->click(); // cancelled
    // The dialog has to open at the folder now stored, and cancelling must leave that folder
    // alone.
    QCOMPARE(page.askedWith, c.config->get<QString>("Output/save_dir"));
    QCOMPARE(spy.count(), 0);
    page.answer = QStringLiteral("/srv/shots");
    child<QPushButton>(&page, "browse")->click();
    QCOMPARE(changedKeys(spy), QStringList(QStringLiteral("Output/save_dir")));
    QCOMPARE(c.config->get<QString>("Output/save_dir"), QStringLiteral("/srv/shots"));
}

// Writing follows typing, not any change of the text, so filling the field from code does not
// write the key.
void TestOutputPage::everyKeystrokeIsWritten()
{
    TempConfig c;
    OutputPage page;
    page.load(c.config.get());
    auto* dir = child<QLineEdit>(&page, "saveDir");
    dir->clear(); // not typed: not written
    QSignalSpy spy(c.config.get(), &Config::changed);
    QTest::keyClicks(dir, QStringLiteral("abc"));
    // Three keys give three writes, "a", "ab" and "abc". A page that waited for the field to lose
    // focus would give none here.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(c.config->get<QString>("Output/save_dir"), QStringLiteral("abc"));
}

// Typed, loaded or picked: a folder that cannot be made or written is
// said at once, under the field; it is still written as typed.
void TestOutputPage::unusableFolderIsSaidAtOnce()
{
    TempConfig c;
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("file")));
    // Opening for writing creates a plain file. A path below it cannot become a folder, even for a
    // user who may write everywhere.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const QString blocked = dir.filePath(QStringLiteral("file/Korvane"));
    c.config->setValue("Output/save_dir", blocked);
    AnsweredOutputPage page;
    // Shown before load(), because isVisible() needs a shown window and the first problem is
    // expected straight after loading.
    page.show();
    page.load(c.config.get());
    auto* problem = child<QLabel>(&page, "saveDirProblem");
    QVERIFY(problem->isVisible());
    QVERIFY2(problem->text().startsWith(QStringLiteral("This folder cannot be made or written: ")), qPrintable(problem->text()));
    // The fixed start is 39 characters long, so more than 45 means that at least seven characters
    // of reason were added.
    QVERIFY(problem->text().size() > 45); // the system's reason follows

    auto* edit = child<QLineEdit>(&page, "saveDir");
    edit->clear();
    // Neither "new" nor "Korvane" exists, but the temporary folder above them can be written, so a
    // missing folder alone is no problem.
    QTest::keyClicks(edit, dir.filePath(QStringLiteral("new/Korvane"))); // can be made
    QVERIFY(problem->isHidden());
    // The two ".." climb from new/Korvane back to the temporary folder, so the path now ends below
    // the plain file again.
    QTest::keyClicks(edit, QStringLiteral("/../../file/x"));
    QVERIFY(problem->isVisible());
    // The store holds the text with its ".." parts, not a tidied path.
    QCOMPARE(c.config->get<QString>("Output/save_dir"), edit->text());

    // A folder picked in the dialog goes through the same check, and a good one clears the
    // message.
    page.answer = dir.path();
    child<QPushButton>(&page, "browse")->click();
    QVERIFY(problem->isHidden());
}

// Three keys are moved off their defaults before loading; the button has to bring back the store,
// the field and the state of the quality box.
void TestOutputPage::restoreDefaults()
{
    TempConfig c;
    OutputPage page;
    child<QPushButton>(&page, "restoreDefaults")->click(); // before load: nothing
    // A folder of the test's own: a shared name such as /tmp/x may be a file.
    c.config->setValue("Output/save_dir", c.dir.filePath(QStringLiteral("shots")));
    c.config->setValue("Output/format", QStringLiteral("jpg"));
    c.config->setValue("Output/jpeg_quality", 10);
    page.load(c.config.get());
    QSignalSpy spy(c.config.get(), &Config::changed);
    child<QPushButton>(&page, "restoreDefaults")->click();
    QStringList keys = changedKeys(spy);
    keys.sort();
    // The template and the copy switch already stood at their defaults, so the reset signals
    // nothing for them.
    QCOMPARE(keys, QStringList({"Output/format", "Output/jpeg_quality", "Output/save_dir"}));
    QCOMPARE(child<QLineEdit>(&page, "saveDir")->text(), Config::defaultValue("Output/save_dir").toString());
    // The format went from jpg back to png, and the quality box has to follow a reset as it
    // follows a choice.
    QVERIFY(!child<QSpinBox>(&page, "jpegQuality")->isEnabled());
}

QTEST_MAIN(TestOutputPage)
#include "test_output_page.moc"
