// Image files written for the user: names from the template, formats,
// qualities, failures, the save dialog and the background saver.
#include "app/ImageOutput.h"
#include "app/ImageSaver.h"
#include "core/Config.h"

#include "SyntheticImages.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Smooth colours, so lossy formats keep them close.
QImage gradientImage(int w, int h)
{
    // The pixels of a new QImage are uninitialised, so the loops below must reach every one. RGB32
    // has no alpha, which leaves nothing for BMP or JPEG to drop.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    // Red grows to the right and green downwards. With w = 160 the last column gets 159 * 255 /
    // 160 = 253, so a swapped axis or a mirrored image shows up in the comparison as well as lost
    // colour.
    return img;
}

// Largest difference of a single colour channel over all pixels: (10, 20, 128) against (13, 18,
// 128) gives 3. Both images must have the same size, since b is read at the coordinates of a. A
// null image for a gives 0, so a caller has to compare the sizes first.
int maxChannelDiff(const QImage& a, const QImage& b)
{
    int worst = 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// Fills in and accepts (or cancels) the next save dialog that opens.
void driveSaveDialog(const QString& typedName, const QString& filter, bool accept = true)
{
    // Call this before the code that opens the dialog: that call blocks until the dialog closes,
    // and the timer fires in the event loop the dialog runs meanwhile. The captures are copies
    // because this function has returned by then.
    QTimer::singleShot(0, [=] {
        // The timer can fire before the dialog is up, so this keeps looking until it is the active
        // modal widget.
        QTRY_VERIFY(qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!accept) {
            dialog->reject();
            return;
        }
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        // selectNameFilter does not emit filterSelected, which Qt keeps for a choice by the user.
        // Emitting it by hand lets code connected to the signal see the filter as if it had been
        // clicked.
        Q_EMIT dialog->filterSelected(dialog->selectedNameFilter());
        // The object name of the line edit in Qt's own widget dialog; a native platform dialog has
        // no such child, so the test depends on the Qt one being used.
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(edit);
        if (!typedName.isEmpty()) // empty: the proposed name as it stands
            edit->setText(typedName);
        // accept is a protected slot of QFileDialog, so it is invoked by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
}

} // namespace

// Tests that write files make their own QTemporaryDir holding config.ini and the images, so
// settings and leftovers do not pass from one to the next. The clipboard is shared by the whole
// process, so tests that check it first put a known text there. Saves go through three doors:
// writeImageFile returns the reason for a failure, saveImageToFile adds the settings, the log and
// the clipboard, and ImageSaver reports by signals.
class ImageOutputTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void expandsTemplates_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        // All at 2026-03-05 19:08:09.123 local time.
        QTest::newRow("default template") << "Korvane_yyyy-MM-dd_HH-mm-ss" << "Korvane_2026-03-05_19-08-09";
        // QDateTime::toString would turn hh into 07 as soon as AP is present; the template keeps
        // 19, so a pattern cannot be handed to it unchanged.
        QTest::newRow("hh stays on the 24-hour clock next to AP")
            << "yyyy-MM-dd hh-mm-ss.zzz AP" << "2026-03-05 19-08-09.123 PM";
        QTest::newRow("lower-case marker") << "hh ap" << "19 pm";
        // The longest token wins from the left: four y become 2026 and the fifth stays a letter.
        // In the next row two y become 26 and the third stays.
        QTest::newRow("five y: year then y") << "yyyyy" << "2026y";
        QTest::newRow("three y: short year then y") << "yyy" << "26y";
        QTest::newRow("three M: month then M") << "MMM" << "03M";
        // Only doubled or longer tokens count, so ordinary letters in a name survive.
        // QDateTime::toString would have replaced the d with 5.
        QTest::newRow("single letters stay") << "y M d h H m s z" << "y M d h H m s z";
        QTest::newRow("no tokens") << "plain name" << "plain name";
        QTest::newRow("empty") << "" << "";
        // In QDateTime formats quotes protect literal text; here they are plain characters and the
        // year inside them is still expanded.
        QTest::newRow("quotes are not escapes") << "'yyyy'" << "'2026'";
    }
    void expandsTemplates()
    {
        QFETCH(QString, pattern);
        // Month, day, minute and second are all below ten, so a lost leading zero shows, and the
        // hour is past noon, so a 12-hour clock shows.
        const QDateTime at(QDate(2026, 3, 5), QTime(19, 8, 9, 123));
        QTEST(kv::expandFileNameTemplate(pattern, at), "expected");
    }

    // The hour 19 cannot show whether hours are padded. Here 7 must give 07 for both HH and hh,
    // also beside AM.
    void morningHoursKeepTheirZero()
    {
        const QDateTime at(QDate(2026, 3, 5), QTime(7, 8, 9, 123));
        QCOMPARE(kv::expandFileNameTemplate(QStringLiteral("Korvane_yyyy-MM-dd_HH-mm-ss"), at),
                 QStringLiteral("Korvane_2026-03-05_07-08-09"));
        QCOMPARE(kv::expandFileNameTemplate(QStringLiteral("hh AP"), at), QStringLiteral("07 AM"));
    }

    // Without a save_dir the path is a Korvane folder below the pictures folder; with one, the
    // folder is used as it stands and no subfolder is added. The suffix comes from Output/format,
    // png as long as that is not set.
    void defaultPathFollowsFolderAndFormat()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // Guards the expected value itself: a missing pictures location would otherwise lead to a
        // path at the file system root.
        QVERIFY(pictures.startsWith(QDir::homePath()));

        config.setValue("Output/save_dir", QString());
        config.setValue("Output/filename_template", QStringLiteral("shot"));
        QCOMPARE(kv::defaultSavePath(&config), pictures + QStringLiteral("/Korvane/shot.png"));

        config.setValue("Output/save_dir", dir.path());
        config.setValue("Output/format", QStringLiteral("jpg"));
        QCOMPARE(kv::defaultSavePath(&config), dir.filePath(QStringLiteral("shot.jpg")));
    }

    // What config.ini holds is what the save uses: any format the image
    // writer writes, in any case, and a quality written as 90.0 or 9e1.
    void storedOutputSettingsAreUsed_data()
    {
        // Each row adds one line to the [Output] section; the setting it leaves out must fall back
        // to its default, png or quality 90.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<int>("quality");
        QTest::addColumn<QByteArray>("written"); // as the image reader names it
        // The suffix is kept as configured while the reader uses its own name, hence tif beside
        // tiff and jpg beside jpeg.
        QTest::newRow("tif") << QByteArray("format=tif") << "tif" << 90 << QByteArray("tiff");
        // Blanks and case are removed before the format is looked up: " JPG " ends as shot.jpg.
        QTest::newRow("format in capitals with blanks") << QByteArray("format=\" JPG \"") << "jpg" << 90 << QByteArray("jpeg");
        QTest::newRow("format no writer has") << QByteArray("format=exe") << "png" << 90 << QByteArray("png");
        QTest::newRow("quality 90.0") << QByteArray("jpeg_quality=90.0") << "png" << 90 << QByteArray("png");
        QTest::newRow("quality 9e1") << QByteArray("jpeg_quality=9e1") << "png" << 90 << QByteArray("png");
        // 90 is also the default, so this row is the one that shows a decimal number is really
        // read and not just replaced.
        QTest::newRow("quality 55.0") << QByteArray("jpeg_quality=55.0") << "png" << 55 << QByteArray("png");
    }
    void storedOutputSettingsAreUsed()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, suffix);
        QFETCH(int, quality);
        QFETCH(QByteArray, written);
        // Formats such as tif come from optional Qt image plugins; where one is missing the row is
        // skipped instead of failing.
        if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1()))
            QSKIP("no image writer for this format here");
        QTemporaryDir dir;
        // The text is written before Config is made, so the values come from the file as a user
        // might have typed them and not through setValue.
        kv::test::writeFile(dir.filePath(QStringLiteral("config.ini")),
                            "[Output]\nfilename_template=shot\nsave_dir=" + dir.path().toUtf8() + "\n" + ini + "\n");
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        const QString path = kv::defaultSavePath(&config);
        QCOMPARE(path, dir.filePath(QStringLiteral("shot.") + suffix));
        QCOMPARE(kv::configuredJpegQuality(&config), quality);
        QVERIFY(kv::saveImageToFile(gradientImage(32, 24), path, &config));
        QCOMPARE(QImageReader(path).format(), written);
    }

    // A file size limit (ulimit -f) stops the write: the reason is named.
    void fileSizeLimitIsNamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.png"));
        // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the
        // write fail with EFBIG, which is the error this test looks for. The former action is kept
        // in before.
        struct sigaction ignore {}, before {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &before);
        rlimit limit {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &limit), 0);
        const rlimit saved = limit;
        // Only the soft limit is lowered, to 65536 bytes; with the hard limit untouched it can be
        // raised again without privileges. The picture has 240000 pixels of noise so that its PNG
        // does not shrink below the limit.
        limit.rlim_cur = 64 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // The outcome is only stored here. Limit and signal action hold for the whole process and
        // are put back before it is checked, because a failing QVERIFY returns from the test at
        // once.
        const kv::SaveOutcome outcome = kv::writeImageFile(kv::test::noisePicture(600, 400), path, 90);
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &before, nullptr);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        // Hidden files are listed too, so a partly written temporary file would be found.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Each format written and read back, into folders that do not exist yet.
    void roundTrips_data()
    {
        // Lossless formats must return the exact pixels, tolerance 0; JPEG and WebP may be off by
        // up to 24 of 255 in a channel. The names with folders also check that one or two missing
        // levels are created.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tolerance");
        QTest::newRow("png") << "a/b/shot.png" << 0;
        QTest::newRow("bmp") << "a/shot.bmp" << 0;
        QTest::newRow("jpg") << "shot.jpg" << 24;
        QTest::newRow("JPEG upper case") << "shot.JPEG" << 24;
        QTest::newRow("webp") << "c/shot.webp" << 24;
    }
    void roundTrips()
    {
        QFETCH(QString, name);
        QFETCH(int, tolerance);
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        const QImage image = gradientImage(160, 90);
        const QString path = dir.filePath(name);
        // Must exist before the save, since it is to catch the "Saved" message logged during it.
        kv::test::MessageCapture log;
        QVERIFY(kv::saveImageToFile(image, path, &config));
        QVERIFY(log.contains(QStringLiteral("Saved %1").arg(path)));
        const QImage back(path);
        // Has to come before the pixel comparison: an image that failed to load is null, and
        // maxChannelDiff would report 0 for it.
        QCOMPARE(back.size(), image.size());
        QVERIFY2(maxChannelDiff(back, image) <= tolerance, qPrintable(QString::number(maxChannelDiff(back, image))));
        // Nothing but the image is left in its folder.
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden), {QFileInfo(path).fileName()});
    }

    // The configured quality reaches every JPEG name, whatever its case.
    void jpegQualityForEverySpelling_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("jpg") << "jpg";
        QTest::newRow("JPG") << "JPG";
        QTest::newRow("jpeg") << "jpeg";
        QTest::newRow("Jpeg") << "Jpeg";
    }
    void jpegQualityForEverySpelling()
    {
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        // Noise has detail in every block, so the file size depends strongly on the quality.
        const QImage image = kv::test::noisePicture(512, 512);
        const QString low = dir.filePath(QStringLiteral("low.") + suffix);
        const QString high = dir.filePath(QStringLiteral("high.") + suffix);
        config.setValue("Output/jpeg_quality", 10);
        QVERIFY(kv::saveImageToFile(image, low, &config));
        // The same Config is changed between the two saves, so the quality must be read anew for
        // each save.
        config.setValue("Output/jpeg_quality", 100);
        QVERIFY(kv::saveImageToFile(image, high, &config));
        // The sizes stand in for the quality: the file at 10 must be smaller than a third of the
        // one at 100. With 50 kB for the first, the second must exceed 150 kB. A spelling that
        // missed the setting would give two files of about equal size.
        QVERIFY2(QFileInfo(low).size() * 3 < QFileInfo(high).size(),
                 qPrintable(QStringLiteral("%1 vs %2").arg(QFileInfo(low).size()).arg(QFileInfo(high).size())));
    }

    // A failed save says why, leaves the clipboard and any existing file
    // alone and leaves no temporary file behind.
    void failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("nullImage");
        // A null string is contained in every text, so rows with QString() only require that some
        // reason is given; those reasons come from the system and are not pinned down.
        QTest::addColumn<QString>("says"); // part of the reason given
        QTest::newRow("folder is a file") << "file.txt/shot.png" << false << QString();
        QTest::newRow("no writer for the suffix") << "shot.xyz" << false << "\"xyz\"";
        QTest::newRow("no suffix") << "shot" << false << "no extension";
        QTest::newRow("target is a folder") << "folder.png" << false << QString();
        QTest::newRow("null image") << "shot.png" << true << "no image";
        // The kernel refuses new folders in /proc even to root, so this row also works where the
        // next one is left out.
        QTest::newRow("read-only file system") << "/proc/korvane/shot.png" << false << QString();
        if (::geteuid() != 0) // root writes into read-only folders
            QTest::newRow("read-only folder") << "readonly/shot.png" << false << QString();
    }
    void failures()
    {
        QFETCH(QString, name);
        QFETCH(bool, nullImage);
        QFETCH(QString, says);
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        // Switched on so that a failed save that still copied its path would overwrite the
        // clipboard text set below.
        config.setValue("Output/copy_path_after_save", true);
        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.png")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("readonly")));
        // Read and execute remain, so the folder can be entered and listed but no file can be
        // created in it.
        QFile::setPermissions(dir.filePath(QStringLiteral("readonly")), QFile::ReadOwner | QFile::ExeOwner);
        QGuiApplication::clipboard()->setText(QStringLiteral("what the user copied"));

        const QString path = dir.filePath(name);
        kv::test::MessageCapture log;
        // The same failure is provoked twice: writeImageFile hands back the reason, then
        // saveImageToFile returns false and puts it in the log.
        const kv::SaveOutcome outcome =
            kv::writeImageFile(nullImage ? QImage() : gradientImage(16, 16), path, 90);
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.error.isEmpty());
        QVERIFY2(outcome.error.contains(says), qPrintable(outcome.error));
        QVERIFY(!kv::saveImageToFile(nullImage ? QImage() : gradientImage(16, 16), path, &config));
        QVERIFY(log.contains(QStringLiteral("Saving %1 failed: ").arg(path)));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("what the user copied"));
        const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // The list is exact and in QDir's default order by name. config.ini and config.ini.bak
        // belong to the settings, the other three were made above; anything more is a leftover of
        // a failed save.
        QCOMPARE(left, (QStringList{QStringLiteral("config.ini"), QStringLiteral("config.ini.bak"), QStringLiteral("file.txt"),
                                    QStringLiteral("folder.png"), QStringLiteral("readonly")}));
        // For the row whose target is a folder: nothing may have been put inside it either.
        QVERIFY(QDir(dir.filePath(QStringLiteral("folder.png"))).isEmpty());
        // Gives the owner write permission back before dir removes the tree at the end of the
        // scope.
        QFile::setPermissions(dir.filePath(QStringLiteral("readonly")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A link at the target is replaced by the image, never written through.
    void linkAtTheTargetIsReplaced()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        const QString victim = dir.filePath(QStringLiteral("victim.txt"));
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
        f.close();
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        QVERIFY(QFile::link(victim, path));

        QVERIFY(kv::saveImageToFile(gradientImage(8, 8), path, &config));
        // Loading the image would also succeed through a link, so the link itself has to be ruled
        // out first.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(QImage(path).size(), QSize(8, 8));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("keep me"));
    }

    // The setting is off by default, so the first save leaves the clipboard alone. The second
    // writes over the same file, which must succeed, and puts the full path there.
    void copiesThePathWhenAsked()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(kv::saveImageToFile(gradientImage(8, 8), path, &config));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        config.setValue("Output/copy_path_after_save", true);
        QVERIFY(kv::saveImageToFile(gradientImage(8, 8), path, &config));
        QCOMPARE(QGuiApplication::clipboard()->text(), path);
    }

    // The dialog opens on the default path; a typed name without suffix
    // gets the chosen format's, and the folder is remembered on success.
    void dialogSavesAndRemembersTheFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("suffix from the JPEG filter") << "shot" << "JPEG (*.jpg)" << "shot.jpg";
        QTest::newRow("suffix from the WebP filter") << "shot" << "WebP (*.webp)" << "shot.webp";
        // A suffix the user typed wins over the chosen filter, so the file is a BMP although PNG
        // is selected.
        QTest::newRow("typed suffix kept") << "shot.bmp" << "PNG (*.png)" << "shot.bmp";
        // Without a filter the driver leaves the dialog's own preselection, which follows
        // Output/format and so is PNG here.
        QTest::newRow("default filter follows the format") << "shot" << "" << "shot.png";
    }
    void dialogSavesAndRemembersTheFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        const QString target = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(target));
        // Armed first, because saveImageWithDialog does not return until the dialog is closed.
        driveSaveDialog(target + QLatin1Char('/') + typed, filter);
        QVERIFY(kv::saveImageWithDialog(gradientImage(8, 8), &config, nullptr));
        QVERIFY2(QFileInfo::exists(target + QLatin1Char('/') + written),
                 qPrintable(QDir(target).entryList().join(QLatin1Char(' '))));
        // Only the folder is stored, without the file name, and it replaces whatever default was
        // in force.
        QCOMPARE(config.get<QString>("Output/save_dir"), target);
    }

    // The first save: the proposed folder does not exist yet. Accepting the
    // proposed name writes there, not under the working folder.
    void proposedNameInAFolderNotYetMade()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        const QString folder = dir.filePath(QStringLiteral("Pictures/Korvane"));
        config.setValue("Output/save_dir", folder);
        // Two null strings leave both the proposed name and the preselected filter as the dialog
        // shows them.
        driveSaveDialog(QString(), QString());
        QVERIFY(kv::saveImageWithDialog(gradientImage(8, 8), &config, nullptr));
        const QStringList written = QDir(folder).entryList(QDir::Files);
        // No filename_template is set, so the name is not fixed by the test; one file with the
        // right suffix is enough. The working folder is printed because a relative name would have
        // ended up there.
        QVERIFY2(written.size() == 1 && written.constFirst().endsWith(QLatin1String(".png")),
                 qPrintable(QDir::currentPath() + QLatin1String(": ") + written.join(QLatin1Char(' '))));
        QCOMPARE(config.get<QString>("Output/save_dir"), folder);
    }

    // save_dir changes only after a successful save. The first dialog is cancelled; the second is
    // accepted, but its folder is a regular file, so the write fails and that path must not be
    // remembered.
    void cancelledOrFailedDialogKeepsTheFolder()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        config.setValue("Output/save_dir", dir.path());
        driveSaveDialog(QString(), QString(), false);
        QVERIFY(!kv::saveImageWithDialog(gradientImage(8, 8), &config, nullptr));
        QCOMPARE(config.get<QString>("Output/save_dir"), dir.path());

        QFile file(dir.filePath(QStringLiteral("file.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        driveSaveDialog(dir.filePath(QStringLiteral("file.txt/shot.png")), QString());
        QVERIFY(!kv::saveImageWithDialog(gradientImage(8, 8), &config, nullptr));
        QCOMPARE(config.get<QString>("Output/save_dir"), dir.path());
    }

    // The background saver reports each outcome once, in order.
    void saverReportsOutcomes()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        kv::ImageSaver saver(&config);
        // Both spies are connected before the first save, so no outcome can be missed.
        QSignalSpy saved(&saver, &kv::ImageSaver::saved);
        QSignalSpy failed(&saver, &kv::ImageSaver::failed);
        const QString good = dir.filePath(QStringLiteral("x/good.png"));
        const QString bad = dir.filePath(QStringLiteral("bad.xyz"));
        saver.save(gradientImage(64, 64), good);
        saver.save(gradientImage(64, 64), bad);
        // The sum is awaited because it does not matter which job ends first. The wait runs the
        // event loop, through which results from the background arrive.
        QTRY_COMPARE_WITH_TIMEOUT(saved.size() + failed.size(), 2, 20000);
        QCOMPARE(saved.at(0).at(0).toString(), good);
        QCOMPARE(failed.at(0).at(0).toString(), bad);
        // The failure signal carries the path first and the reason second.
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QCOMPARE(QImage(good).size(), QSize(64, 64));
    }

    void saverDialogRemembersTheFolder()
    {
        QTemporaryDir dir;
        kv::Config config(dir.filePath(QStringLiteral("config.ini")));
        kv::ImageSaver saver(&config);
        QSignalSpy saved(&saver, &kv::ImageSaver::saved);
        // The driver only runs once an event loop does, so the folder made on the next line exists
        // before the dialog is touched.
        driveSaveDialog(dir.filePath(QStringLiteral("sub/pick")), QStringLiteral("PNG (*.png)"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub"))));
        saver.saveWithDialog(gradientImage(8, 8), nullptr);
        // The file is written in the background after the dialog has closed, so path and folder
        // are checked only after the signal.
        QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, 20000);
        QCOMPARE(saved.at(0).at(0).toString(), dir.filePath(QStringLiteral("sub/pick.png")));
        QCOMPARE(config.get<QString>("Output/save_dir"), dir.filePath(QStringLiteral("sub")));
    }
};

QTEST_MAIN(ImageOutputTest)
#include "test_imageoutput.moc"
