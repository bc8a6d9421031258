// The history browser on a real history store in a temporary folder.
#include "core/Config.h"
#include "core/HistoryManager.h"
#include "ui/HistoryCards.h"
#include "ui/HistoryDialog.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace kv;

namespace {

// An opaque test picture whose content depends on seed, so that entries can be told apart by their
// pixels. The masks wrap each channel at 256: with seed 7 the pixel (10, 2) is red 17, green 13,
// blue 10 ^ 2 = 8.
QImage pattern(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb((x + seed) & 255, (y * 3 + seed) & 255, (x ^ y) & 255));
    return image;
}

// Answers the next message box with button and remembers its text.
class MessageBoxAnswer : public QObject {
public:
    explicit MessageBoxAnswer(QMessageBox::StandardButton button)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box yet, or another kind of modal window: the timer keeps running and looks again
            // in 10 ms.
            if (!box)
                return;
            // Text and timer are dealt with before the click, since the click closes the box.
            text = box->text();
            timer->stop();
            box->button(button)->click();
        });
        timer->start(10);
    }
    QString text;
};

// The member order matters. The folder is made first, as config and manager take their paths from
// it, and members are destroyed in reverse: the manager goes before the config it was given a
// pointer to, and the folder goes last.
struct Store {
    QTemporaryDir dir;
    Config config{dir.filePath(QStringLiteral("config.ini"))};
    std::unique_ptr<HistoryManager> manager;
    Store()
    {
        manager = std::make_unique<HistoryManager>(dir.filePath(QStringLiteral("history")), &config);
        manager->load();
    }
    EntryId add(int kind, int seed = 0)
    {
        const EntryId id = manager->add(pattern(40, 30, seed), kind, {}, QRect());
        // A new entry counts as alive, and alive entries are kept by Delete and Clear; without
        // this call the delete tests would remove nothing.
        manager->setAlive(id, false); // a pasted image whose window is closed
        return id;
    }
    // Reopens the store from disk, as a restart would.
    void reopen()
    {
        // The old manager goes first, so that two of them never work on the same folder. The
        // config stays, so values set on it apply to the new manager.
        manager.reset();
        manager = std::make_unique<HistoryManager>(dir.filePath(QStringLiteral("history")), &config);
        manager->load();
    }
};

// A theme, its sheet on the application for as long as it lives.
struct ThemeSheet {
    explicit ThemeSheet(theme::Mode mode)
    {
        theme::setCurrent(mode);
        qApp->setStyleSheet(theme::qssFor(mode));
    }
    ~ThemeSheet() { qApp->setStyleSheet(QString()); }
};

// The browser shown in a theme.
struct ThemedDialog {
    ThemedDialog(Store& store, theme::Mode mode) : sheet(mode), dialog(store.manager.get()) { dialog.show(); }
    ThemeSheet sheet;
    HistoryDialog dialog;
};

// Finds a widget at any depth by its object name and type. The result is null if there is no
// match, and the callers use it unchecked, so renaming a widget in the dialog breaks these tests.
template <typename T>
T* child(QWidget* dialog, const char* name)
{
    return dialog->findChild<T*>(QLatin1String(name));
}

// WCAG contrast ratio of two colours: 1 (the same) to 21 (black on white).
double contrast(QColor a, QColor b)
{
    // Channels are stored gamma-encoded, so lin turns them into linear light before they are
    // weighted. Mid grey 128 becomes about 0.216, and against white that gives 1.05 / 0.266, or
    // about 3.9.
    const auto luminance = [](QColor c) {
        const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The mean colour of the pixels an icon covers at 16 x 16.
QColor iconInk(const QIcon& icon)
{
    // In this format the colours are not multiplied by alpha, so half-transparent pixels do not
    // come out too dark.
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    double r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Faint edge pixels are left out: they would count as much as solid ones in the mean.
            if (qAlpha(p) < 128)
                continue;
            r += qRed(p), g += qGreen(p), b += qBlue(p), n += 1;
        }
    // An icon with no covered pixel, a null icon included, gives an invalid colour, which the
    // caller checks for.
    return n > 0 ? QColor::fromRgbF(r / n / 255, g / n / 255, b / n / 255) : QColor();
}

// The id stored with a card is the key for looking up its entry in the manager.
QString idAt(QListWidget* grid, int row)
{
    return grid->item(row)->data(IdRole).toString();
}

} // namespace

class TestHistoryDialog : public QObject {
    Q_OBJECT
private slots:
    void emptyStore();
    void buttonsFollowTheSelection_data();
    void buttonsFollowTheSelection();
    void deleteAsksAndRemovesOnlyOnYes();
    void clearAllRemovesOnlyWhatTheFilterShows();
    void pinnedEntriesAreKept();
    void enterPinsTheStoredPixels();
    void missingImageGivesNullImage();
    void newestFirstAcrossKinds();
    void thumbnailsArriveAndAreStored();
    void thumbnailsWaitForTheFirstFrame();
    void closingWhileThumbnailsLoad();
    void buttonIconsStandOutInBothThemes();
    void selectedCardCaptionsReadInBothThemes();
};

void TestHistoryDialog::emptyStore()
{
    Store store;
    HistoryDialog dialog(store.manager.get());
    dialog.show();
    // isVisible() is true only for widgets in a shown window, so the checks have to wait for it.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!child<QListWidget>(&dialog, "historyGrid")->isVisible());
    QLabel* empty = child<QLabel>(&dialog, "historyEmpty");
    QVERIFY(empty->isVisible());
    QCOMPARE(empty->text(), QStringLiteral("No history yet."));
    QCOMPARE(empty->foregroundRole(), QPalette::PlaceholderText);
    for (const char* name : {"historyPin", "historyCopy", "historySave", "historyDelete", "historyClear"})
        QVERIFY2(!child<QPushButton>(&dialog, name)->isEnabled(), name);
}

void TestHistoryDialog::buttonsFollowTheSelection_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("single");
    QTest::addColumn<bool>("any");
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("one") << 1 << true << true;
    QTest::newRow("two") << 2 << false << true;
}

// Pin, Copy and Save work on exactly one entry, Delete on one or more, and Clear needs no
// selection, just entries. Three entries allow two to be selected with one left over.
void TestHistoryDialog::buttonsFollowTheSelection()
{
    QFETCH(int, selected);
    QFETCH(bool, single);
    QFETCH(bool, any);
    Store store;
    for (int i = 0; i < 3; ++i)
        store.add(HistoryEntry::Snip, i);
    HistoryDialog dialog(store.manager.get());
    auto* grid = child<QListWidget>(&dialog, "historyGrid");
    for (int i = 0; i < selected; ++i)
        grid->item(i)->setSelected(true);
    for (const char* name : {"historyPin", "historyCopy", "historySave"})
        QCOMPARE(child<QPushButton>(&dialog, name)->isEnabled(), single);
    QCOMPARE(child<QPushButton>(&dialog, "historyDelete")->isEnabled(), any);
    QVERIFY(child<QPushButton>(&dialog, "historyClear")->isEnabled());
}

void TestHistoryDialog::deleteAsksAndRemovesOnlyOnYes()
{
    Store store;
    for (int i = 0; i < 3; ++i)
        store.add(HistoryEntry::Snip, i);
    HistoryDialog dialog(store.manager.get());
    dialog.show();
    auto* grid = child<QListWidget>(&dialog, "historyGrid");
    grid->item(0)->setSelected(true);
    grid->item(2)->setSelected(true);
    // The ids are taken now, since the rows are gone once the entries are deleted.
    const QString first = idAt(grid, 0);
    const QString last = idAt(grid, 2);

    MessageBoxAnswer no(QMessageBox::No);
    child<QPushButton>(&dialog, "historyDelete")->click();
    QCOMPARE(no.text, QStringLiteral("Delete 2 entries? Their image files are removed from disk."));
    // After No the grid is unchanged and both cards are still selected, so the second click asks
    // about the same two entries.
    QCOMPARE(grid->count(), 3);

    MessageBoxAnswer yes(QMessageBox::Yes);
    child<QPushButton>(&dialog, "historyDelete")->click();
    QCOMPARE(grid->count(), 1);
    QVERIFY(!store.manager->entry(first) && !store.manager->entry(last));
    QCOMPARE(store.manager->entries(HistoryEntry::Snip).size(), 1);
}

void TestHistoryDialog::clearAllRemovesOnlyWhatTheFilterShows()
{
    Store store;
    store.add(HistoryEntry::Snip, 1);
    store.add(HistoryEntry::Snip, 2);
    for (int i = 0; i < 3; ++i)
        store.add(HistoryEntry::Paste, i);
    HistoryDialog dialog(store.manager.get());
    dialog.show();
    auto* filter = child<QComboBox>(&dialog, "historyFilter");
    filter->setCurrentIndex(2); // Pasted images
    QCOMPARE(child<QListWidget>(&dialog, "historyGrid")->count(), 3);

    MessageBoxAnswer yes(QMessageBox::Yes);
    child<QPushButton>(&dialog, "historyClear")->click();
    QCOMPARE(yes.text, QStringLiteral("Delete all 3 entries shown here? Their image files are removed from disk."));
    QVERIFY(store.manager->entries(HistoryEntry::Paste).isEmpty());
    QCOMPARE(store.manager->entries(HistoryEntry::Snip).size(), 2);
    // The message depends on the filtered view: it shows although the store still holds two snips.
    QVERIFY(child<QLabel>(&dialog, "historyEmpty")->isVisible());
    filter->setCurrentIndex(1);
    QCOMPARE(child<QListWidget>(&dialog, "historyGrid")->count(), 2);
}

void TestHistoryDialog::pinnedEntriesAreKept()
{
    Store store;
    store.add(HistoryEntry::Snip, 1);
    // Added past Store::add, which would mark the entry as not alive.
    const EntryId pinned = store.manager->add(pattern(10, 10, 3), HistoryEntry::Paste, {}, QRect()); // alive
    HistoryDialog dialog(store.manager.get());
    dialog.show();

    MessageBoxAnswer yes(QMessageBox::Yes);
    child<QPushButton>(&dialog, "historyClear")->click();
    QVERIFY2(yes.text.endsWith(QStringLiteral("1 of them are pinned on the screen and are kept.")), qPrintable(yes.text));
    QVERIFY(store.manager->entry(pinned));
    QVERIFY(store.manager->entries(HistoryEntry::Snip).isEmpty());

    // Only pinned ones selected: nothing to delete, and the user is told why.
    auto* grid = child<QListWidget>(&dialog, "historyGrid");
    QCOMPARE(grid->count(), 1);
    grid->item(0)->setSelected(true);
    // With nothing to delete there is no question to answer, so this box is closed with Ok.
    MessageBoxAnswer ok(QMessageBox::Ok);
    child<QPushButton>(&dialog, "historyDelete")->click();
    QVERIFY(ok.text.contains(QStringLiteral("pinned on the screen")));
    QVERIFY(store.manager->entry(pinned));
}

void TestHistoryDialog::enterPinsTheStoredPixels()
{
    Store store;
    store.add(HistoryEntry::Snip, 7);
    store.reopen(); // read from disk, not from the cache of the add
    HistoryDialog dialog(store.manager.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* grid = child<QListWidget>(&dialog, "historyGrid");
    grid->setFocus();
    grid->item(0)->setSelected(true);
    QSignalSpy pinned(&dialog, &HistoryDialog::pinRequested);
    QTest::keyClick(grid, Qt::Key_Return);
    // The image is loaded in the background, so the signal may come well after the key press.
    QTRY_COMPARE_WITH_TIMEOUT(pinned.size(), 1, 20000);
    const QImage image = pinned.first().first().value<QImage>();
    // Compared pixel by pixel in one common format: storing and reading back must not change the
    // image.
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), pattern(40, 30, 7));
}

void TestHistoryDialog::missingImageGivesNullImage()
{
    Store store;
    // The setting has to be in the config before reopen(), because the new manager does its
    // loading there.
    const EntryId id = store.add(HistoryEntry::Snip, 1);
    // No preloading: the image must not be in the cache before it is deleted.
    store.config.setValue("History/preload_count", 0);
    store.reopen();
    QVERIFY(QFile::remove(store.manager->entry(id)->imagePath));
    HistoryDialog dialog(store.manager.get());
    auto* grid = child<QListWidget>(&dialog, "historyGrid");
    grid->item(0)->setSelected(true);
    QSignalSpy copied(&dialog, &HistoryDialog::copyRequested);
    child<QPushButton>(&dialog, "historyCopy")->click();
    QTRY_COMPARE_WITH_TIMEOUT(copied.size(), 1, 20000);
    // A failed load is still answered with one signal, and the null image is what tells the
    // receiver about it.
    QVERIFY(copied.first().first().value<QImage>().isNull());
}

void TestHistoryDialog::newestFirstAcrossKinds()
{
    Store store;
    // The kinds alternate, so listing all entries of one kind before the other would break the
    // order wherever the times differ.
    for (int i = 0; i < 8; ++i)
        store.add(i % 2 ? HistoryEntry::Paste : HistoryEntry::Snip, i);
    HistoryDialog dialog(store.manager.get());
    auto* grid = child<QListWidget>(&dialog, "historyGrid");
    QCOMPARE(grid->count(), 8);
    for (int row = 0; row + 1 < grid->count(); ++row) {
        const QDateTime a = store.manager->entry(idAt(grid, row))->time;
        const QDateTime b = store.manager->entry(idAt(grid, row + 1))->time;
        // Equal times are allowed, since entries added in quick succession can share one.
        QVERIFY(a >= b);
    }
}

void TestHistoryDialog::thumbnailsArriveAndAreStored()
{
    Store store;
    const EntryId id = store.manager->add(pattern(1920, 1080, 1), HistoryEntry::Snip, {}, QRect());
    store.reopen();
    {
        HistoryDialog dialog(store.manager.get());
        dialog.show();
        QListWidgetItem* item = child<QListWidget>(&dialog, "historyGrid")->item(0);
        QTRY_VERIFY_WITH_TIMEOUT(!item->icon().isNull(), 30000);
        QCOMPARE(item->data(SizeRole).toString(), QStringLiteral("1920 x 1080"));
    }
    // The file may be written after the icon has arrived, even after the dialog is gone, so this
    // check is retried too.
    QTRY_COMPARE_WITH_TIMEOUT(QImage(thumbnailPath(store.manager->rootDir(), id)).size(), QSize(160, 90), 30000);
}

// No file is read for the cards until the window's first frame is on the
// screen; then every card gets its picture and size, wide and tall alike.
void TestHistoryDialog::thumbnailsWaitForTheFirstFrame()
{
    Store store;
    const QList<QSize> sizes = {{320, 200}, {90, 400}, {1000, 30}, {50, 50}};
    for (int i = 0; i < 24; ++i)
        store.manager->add(pattern(sizes[i % 4].width(), sizes[i % 4].height(), i), HistoryEntry::Snip, {}, QRect());
    store.reopen();
    HistoryDialog dialog(store.manager.get());
    auto* grid = child<QListWidget>(&dialog, "historyGrid");
    QCOMPARE(grid->count(), 24);
    // Work started too early would finish here, and processEvents would deliver its results; cards
    // still empty after both show that none was started.
    thumbnailPool()->waitForDone();
    QCoreApplication::processEvents();
    for (int row = 0; row < grid->count(); ++row) {
        QVERIFY2(grid->item(row)->data(SizeRole).isNull(), qPrintable(QString::number(row)));
        QVERIFY(grid->item(row)->icon().isNull());
    }
    dialog.show();
    for (int row = 0; row < grid->count(); ++row) {
        QListWidgetItem* item = grid->item(row);
        QTRY_VERIFY_WITH_TIMEOUT(!item->icon().isNull(), 30000);
        // The size comes from the file itself, because the newest entry is listed first and the
        // rows do not follow the order of sizes.
        const QSize full = QImageReader(store.manager->entry(idAt(grid, row))->imagePath).size();
        QCOMPARE(item->data(SizeRole).toString(), QStringLiteral("%1 x %2").arg(full.width()).arg(full.height()));
        // Tall and wide pictures are reduced to fit 160: 90 x 400 becomes 36 x 160 and 1000 x 30
        // becomes 160 x 4. scaled() would enlarge 50 x 50 to 160 x 160, so boundedTo brings it
        // back to 50 x 50.
        QCOMPARE(item->icon().availableSizes().value(0), full.scaled(160, 160, Qt::KeepAspectRatio).boundedTo(full));
    }
}

void TestHistoryDialog::closingWhileThumbnailsLoad()
{
    Store store;
    for (int i = 0; i < 100; ++i)
        store.manager->add(pattern(64, 64, i), HistoryEntry::Snip, {}, QRect());
    store.reopen();
    for (int round = 0; round < 3; ++round) {
        auto* dialog = new HistoryDialog(store.manager.get());
        // The dialog deletes itself after close(), so the pointer must not be used from then on.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->close();
        QTest::qWait(0);
    }
    // Every task finishes and finds its dialog gone.
    kv::thumbnailPool()->waitForDone(60000);
    // processEvents does not carry out pending deletions here, so they are sent by hand. After
    // that, results still queued are delivered with the dialogs gone. The test passes if nothing
    // crashes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Every icon of the button row, Close included, must be seen on its button
// in either theme: the toolkit's own close icon is black, lost on dark grey.
void TestHistoryDialog::buttonIconsStandOutInBothThemes()
{
    Store store;
    store.add(HistoryEntry::Snip);
    for (const theme::Mode mode : {theme::Mode::Dark, theme::Mode::Light}) {
        ThemedDialog themed(store, mode);
        HistoryDialog& dialog = themed.dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Pin and Delete are enabled only with a selection, and a disabled button would show a
        // greyed icon.
        child<QListWidget>(&dialog, "historyGrid")->setCurrentRow(0);
        QList<QPushButton*> buttons;
        for (const char* name : {"historyPin", "historyDelete", "historyClear"})
            buttons << child<QPushButton>(&dialog, name);
        // Close belongs to the button box, so it is looked up by its standard role and not by an
        // object name.
        buttons << dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
        for (QPushButton* button : buttons) {
            const QString what = QStringLiteral("%1 in theme %2").arg(button->text()).arg(int(mode));
            QVERIFY2(button->isEnabled(), qPrintable(what));
            const QColor ink = iconInk(button->icon());
            QVERIFY2(ink.isValid(), qPrintable(what + QStringLiteral(": no icon")));
            // Inside the border, left of the icon: the button's own background.
            const QColor background = button->grab().toImage().pixelColor(3, button->height() / 2);
            QVERIFY2(contrast(ink, background) >= 3.0,
                     qPrintable(QStringLiteral("%1: icon %2 on %3").arg(what, ink.name(), background.name())));
        }
    }
}

// The strongest contrast any pixel of the rows has with the background.
double inkContrast(const QImage& image, const QRect& rows, QColor background)
{
    double best = 1;
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        for (int x = rows.left(); x <= rows.right(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    return best;
}

// Both lines under a selected card's picture, the date and the size, read
// on its light highlight in either theme (4.5:1 at least).
void TestHistoryDialog::selectedCardCaptionsReadInBothThemes()
{
    Store store;
    store.add(HistoryEntry::Snip);
    store.reopen(); // as after a restart: the card shows its size
    for (const theme::Mode mode : {theme::Mode::Dark, theme::Mode::Light}) {
        ThemedDialog themed(store, mode);
        QVERIFY(QTest::qWaitForWindowExposed(&themed.dialog));
        auto* grid = child<QListWidget>(&themed.dialog, "historyGrid");
        // The size arrives later than the card. Without it the second line would be blank and its
        // contrast would come out as 1.
        QTRY_VERIFY(grid->count() == 1 && !grid->item(0)->data(SizeRole).toString().isEmpty());
        grid->setCurrentRow(0);
        QVERIFY(grid->item(0)->isSelected());
        const QImage shot = grid->viewport()->grab().toImage();
        // The two text lines at the card's foot, as the cards lay them out.
        const QRect card = grid->visualItemRect(grid->item(0)).adjusted(2, 2, -2, -2);
        const int h = grid->fontMetrics().height();
        const int top = card.bottom() - (2 * h + 4) - 4;
        // Taken 3 pixels in from the left, where there is no text, as the rows measured below
        // start at 6.
        const QColor fill = shot.pixelColor(card.left() + 3, top + h / 2);
        for (int line = 0; line < 2; ++line) {
            const QRect rows(card.left() + 6, top + line * h, card.width() - 12, h);
            const double ratio = inkContrast(shot, rows, fill);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("theme %1, line %2: %3:1 on %4")
                                                  .arg(int(mode)).arg(line).arg(ratio).arg(fill.name())));
        }
    }
}

QTEST_MAIN(TestHistoryDialog)
#include "test_history_dialog.moc"
