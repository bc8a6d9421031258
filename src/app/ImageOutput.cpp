#include "app/ImageOutput.h"

#include "core/Config.h"
#include "core/ConfigCheck.h"
#include "core/ConfigKeys.h"
#include "core/Log.h"
#include "core/Paths.h"
#include "ui/DialogStacking.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace kv {
namespace {

struct SaveFormat {
    const char* filter;
    const char* suffix;
};

// The dialog's formats, in the order of its filter list.
constexpr SaveFormat kSaveFormats[] = {
    {"PNG (*.png)", "png"},
    {"JPEG (*.jpg)", "jpg"},
    {"BMP (*.bmp)", "bmp"},
    {"WebP (*.webp)", "webp"},
};

bool isJpegSuffix(const QString& suffix)
{
    return suffix.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0
        || suffix.compare(QLatin1String("jpeg"), Qt::CaseInsensitive) == 0;
}

SaveOutcome failed(const QString& path, const QString& reason)
{
    return {false, path, reason};
}

// A new file keeps the mode of the file it replaces.
QFileDevice::Permissions permissionsFor(const QFileInfo& target)
{
    if (target.exists() && !target.isSymLink())
        return target.permissions();
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
}

} // namespace

QString formatFileName(const Config* config, const QDateTime& time)
{
    return expandFileNameTemplate(config->get<QString>(keys::outputFilenameTemplate), time);
}

namespace {

QString configuredSaveFolder(const Config* config)
{
    const QString folder = config->get<QString>(keys::outputSaveDir);
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Korvane");
}

} // namespace

QString defaultSavePath(const Config* config)
{
    const QString format = config->word(keys::outputFormat);
    return configuredSaveFolder(config) + QLatin1Char('/') + formatFileName(config, QDateTime::currentDateTime())
         + QLatin1Char('.') + format;
}

SaveFolderCheck checkSaveFolder(const Config* config)
{
    SaveFolderCheck check;
    check.configured = configuredSaveFolder(config);
    check.problem = folderProblem(check.configured);
    if (check.problem.isEmpty())
        return check;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    check.fallback = folderProblem(pictures).isEmpty() ? pictures : QDir::homePath();
    return check;
}

int configuredJpegQuality(const Config* config)
{
    return std::clamp(config->whole(keys::outputJpegQuality), 1, 100);
}

SaveOutcome writeImageFile(const QImage& image, const QString& path, int jpegQuality)
{
    if (image.isNull())
        return failed(path, QCoreApplication::translate("QObject", "There is no image to save."));
    const QFileInfo target(path);
    const QString suffix = target.suffix();
    const QByteArray format = suffix.toLower().toLatin1();
    if (suffix.isEmpty())
        return failed(path, QCoreApplication::translate(
                                "QObject", "The file name has no extension, such as .png, to tell the image format."));
    if (!isWritableImageFormat(format))
        return failed(path, QCoreApplication::translate("QObject", "Images cannot be saved as \"%1\".").arg(suffix));

    const QString folder = target.absolutePath();
    QDir().mkpath(folder);
    // Written beside the target under a fresh name, then renamed over it.
    QTemporaryFile temp(folder + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return failed(path, temp.errorString());

    QImageWriter writer(&temp, format);
    if (isJpegSuffix(suffix))
        writer.setQuality(jpegQuality);
    // When the file refused its bytes (a full disk, a size limit) both the
    // writer and the file say "Unknown error"; writing out the file's
    // buffer again gets the system's reason.
    if (!writer.write(image)) {
        if (temp.error() != QFileDevice::NoError && !temp.flush())
            return failed(path, temp.errorString());
        return failed(path, writer.errorString());
    }
    if (!temp.flush() || ::fsync(temp.handle()) != 0)
        return failed(path, temp.errorString());
    temp.setPermissions(permissionsFor(target));
    const QString tempName = temp.fileName();
    temp.close();
    if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(target.absoluteFilePath()).constData())
        != 0) {
        return failed(path, qt_error_string(errno));
    }
    temp.setAutoRemove(false); // it is the target now
    return {true, path, {}};
}

void afterSave(const SaveOutcome& outcome, Config* config)
{
    if (outcome.ok && config->get<bool>(keys::outputCopyPathAfterSave)) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QDir::toNativeSeparators(outcome.path));
    }
}

void logSaveOutcome(const SaveOutcome& outcome)
{
    if (outcome.ok)
        logInfo("app", QStringLiteral("Saved %1").arg(outcome.path));
    else
        logError("app", QStringLiteral("Saving %1 failed: %2").arg(outcome.path, outcome.error));
}

bool saveImageToFile(const QImage& image, const QString& path, Config* config)
{
    const SaveOutcome outcome = writeImageFile(image, path, configuredJpegQuality(config));
    logSaveOutcome(outcome);
    afterSave(outcome, config);
    return outcome.ok;
}

QString askSavePath(Config* config, QWidget* parent)
{
    QStringList filters;
    for (const SaveFormat& f : kSaveFormats)
        filters << QString::fromLatin1(f.filter);
    QString proposed = defaultSavePath(config);
    const SaveFolderCheck folder = checkSaveFolder(config);
    if (!folder.problem.isEmpty()) {
        logWarning("app", QStringLiteral("Save folder %1 cannot be used (%2): the save dialog opens in %3")
                              .arg(folder.configured, folder.problem, folder.fallback));
        proposed = folder.fallback + QLatin1Char('/') + QFileInfo(proposed).fileName();
    }

    QFileDialog dialog(parent, QCoreApplication::translate("QObject", "Save image"));
    ui::keepAbovePins(&dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The translated filter list is split back so the suffix table stays valid.
    dialog.setNameFilters(
        QCoreApplication::translate("QObject", "PNG (*.png);;JPEG (*.jpg);;BMP (*.bmp);;WebP (*.webp)")
            .split(QStringLiteral(";;")));
    const QStringList shown = dialog.nameFilters();
    auto suffixOf = [&shown](const QString& filter) {
        const qsizetype i = shown.indexOf(filter);
        return i >= 0 && i < qsizetype(std::size(kSaveFormats)) ? QString::fromLatin1(kSaveFormats[i].suffix)
                                                                 : QString();
    };
    // A name typed without a suffix gets the chosen format's before the
    // dialog checks for an existing file.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, suffixOf](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    const QString proposedSuffix = QFileInfo(proposed).suffix();
    for (qsizetype i = 0; i < shown.size() && i < qsizetype(std::size(kSaveFormats)); ++i) {
        if (proposedSuffix.compare(QLatin1String(kSaveFormats[i].suffix), Qt::CaseInsensitive) == 0)
            dialog.selectNameFilter(shown.at(i));
    }
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    // The dialog cannot open in a folder that does not exist yet (the first
    // save): it would show the working folder and turn the proposed absolute
    // name into one relative to it. The save creates the folder anyway; when
    // it cannot be made, the bare name goes into whatever folder is shown.
    const QFileInfo proposedFile(proposed);
    QDir().mkpath(proposedFile.absolutePath());
    dialog.setDirectory(proposedFile.absolutePath());
    dialog.selectFile(proposedFile.dir().exists() ? proposed : proposedFile.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool saveImageWithDialog(const QImage& image, Config* config, QWidget* parent)
{
    const QString path = askSavePath(config, parent);
    if (path.isEmpty())
        return false;
    if (!saveImageToFile(image, path, config))
        return false;
    config->setValue(keys::outputSaveDir, QFileInfo(path).absolutePath());
    return true;
}

} // namespace kv
