#pragma once

#include "core/FileNameTemplate.h"

#include <QDateTime>
#include <QImage>
#include <QString>

class QWidget;

namespace kv {

class Config;

// "Output/filename_template" expanded at the given time.
QString formatFileName(const Config* config, const QDateTime& time);

// Save folder (or Pictures/Korvane) + templated name + "." + "Output/format".
QString defaultSavePath(const Config* config);

// The configured save folder checked before a save dialog opens: when it
// cannot be written or made, why, and the folder the dialog opens in
// instead (Pictures, or home when Pictures cannot be used either).
struct SaveFolderCheck {
    QString configured; // the folder the settings name (or Pictures/Korvane)
    QString problem;    // the system's reason; empty when it can be used
    QString fallback;   // where the dialog opens when it cannot
};
SaveFolderCheck checkSaveFolder(const Config* config);

struct SaveOutcome {
    bool ok = false;
    QString path;
    QString error; // a user-readable reason when !ok
};

// Encodes and writes the image, from any thread: the folder is created, the
// data goes to a new file beside the target that is renamed over it, so a
// link placed at the path is replaced, never written through, and a failed
// write leaves an existing file untouched. jpegQuality applies to .jpg and
// .jpeg files only.
SaveOutcome writeImageFile(const QImage& image, const QString& path, int jpegQuality);

// Writes the image to exactly that path (GUI thread, blocking): logs
// "Saved %1" or "Saving %1 failed", and copies the path to the clipboard
// when "Output/copy_path_after_save" is on.
bool saveImageToFile(const QImage& image, const QString& path, Config* config);

// The save dialog, opened on defaultSavePath (in the fallback folder when
// the configured one cannot be used); a name typed without a suffix gets
// the chosen format's. Empty when cancelled.
QString askSavePath(Config* config, QWidget* parent);

// askSavePath, then saveImageToFile; on success the folder becomes
// "Output/save_dir". True when a file was written.
bool saveImageWithDialog(const QImage& image, Config* config, QWidget* parent);

// "Saved %1", or "Saving %1 failed: <reason>" as an error; any thread.
void logSaveOutcome(const SaveOutcome& outcome);

// What a finished save does on the GUI thread besides the log line: the
// path on the clipboard when the user asked for it.
void afterSave(const SaveOutcome& outcome, Config* config);

// Reads "Output/jpeg_quality", bounded to 1..100.
int configuredJpegQuality(const Config* config);

} // namespace kv
