#include "app/ImageSaver.h"

#include "core/Config.h"
#include "core/ConfigKeys.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>

namespace kv {

ImageSaver::ImageSaver(Config* config, QObject* parent)
    : QObject(parent)
    , config_(config)
{
    // One writer: saves finish in the order they were asked for.
    pool_.setMaxThreadCount(1);
    pool_.setObjectName(QStringLiteral("kv-image-saver"));
}

ImageSaver::~ImageSaver()
{
    pool_.waitForDone();
    // The event loop has ended: the outcomes of the last saves are told
    // here, so whoever waits for one hears it.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ImageSaver::save(const QImage& image, const QString& path, Done done)
{
    start(image, path, false, std::move(done));
}

void ImageSaver::saveWithDialog(const QImage& image, QWidget* parent, Done done)
{
    const SaveFolderCheck folder = checkSaveFolder(config_);
    const QString path = askSavePath(config_, parent);
    if (!path.isEmpty())
        start(image, path, true, std::move(done), folder);
    else if (done)
        done(false, {});
}

void ImageSaver::waitForDone()
{
    pool_.waitForDone();
}

void ImageSaver::start(const QImage& image, const QString& path, bool rememberFolder, Done done,
                       const SaveFolderCheck& folder)
{
    const int quality = configuredJpegQuality(config_);
    // The image is shared, not copied: the GUI thread never changes a
    // QImage it handed on without detaching first.
    pool_.start([this, image, path, quality, rememberFolder, done = std::move(done), folder] {
        const SaveOutcome outcome = writeImageFile(image, path, quality);
        logSaveOutcome(outcome);
        QMetaObject::invokeMethod(
            this, [this, outcome, rememberFolder, done, folder] { finish(outcome, rememberFolder, done, folder); },
            Qt::QueuedConnection);
    });
}

void ImageSaver::finish(const SaveOutcome& outcome, bool rememberFolder, const Done& done,
                        const SaveFolderCheck& folder)
{
    afterSave(outcome, config_);
    if (done)
        done(!outcome.ok, outcome.error);
    if (!outcome.ok) {
        Q_EMIT failed(outcome.path, outcome.error);
        return;
    }
    if (rememberFolder)
        config_->setValue(keys::outputSaveDir, QFileInfo(outcome.path).absolutePath());
    Q_EMIT saved(outcome.path);
    if (!folder.problem.isEmpty())
        Q_EMIT savedElsewhere(outcome.path, folder.configured, folder.problem);
}

} // namespace kv

#include "moc_ImageSaver.cpp"
