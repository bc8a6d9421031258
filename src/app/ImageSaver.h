#pragma once

#include "app/ImageOutput.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>

class QWidget;

namespace kv {

class Config;

// Saves snips and pinned images for the routes without blocking the GUI
// thread: encoding and writing run on a thread of its own, the outcome
// comes back as a signal. Its destructor waits for saves still running,
// so nothing the user asked to keep is lost at exit.
class ImageSaver : public QObject {
    Q_OBJECT
public:
    // Called once a save has ended: failed is false after a write and after
    // a dialog the user cancelled; reason says why a write failed.
    using Done = std::function<void(bool failed, const QString& reason)>;

    explicit ImageSaver(Config* config, QObject* parent = nullptr);
    ~ImageSaver() override;

    // Writes to exactly that path; an existing file is replaced.
    void save(const QImage& image, const QString& path, Done done = {});
    // Asks with the save dialog first; a successful save into the chosen
    // folder makes it "Output/save_dir". A cancelled dialog does nothing.
    void saveWithDialog(const QImage& image, QWidget* parent, Done done = {});

    // Blocks until every save started so far has finished (tests, exit).
    void waitForDone();

Q_SIGNALS:
    void saved(const QString& path);
    void failed(const QString& path, const QString& reason);
    // After saved: the image went to path, not into the save folder, which
    // could not be used for that reason.
    void savedElsewhere(const QString& path, const QString& saveFolder, const QString& reason);

private:
    void start(const QImage& image, const QString& path, bool rememberFolder, Done done,
               const SaveFolderCheck& folder = {});
    void finish(const SaveOutcome& outcome, bool rememberFolder, const Done& done, const SaveFolderCheck& folder);

    Config* config_;
    QThreadPool pool_;
};

} // namespace kv
