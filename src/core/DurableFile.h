#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QImage;

namespace kv {

// Every file the program stores goes through replaceFile: the bytes are
// written to a private temporary file beside the target, synced, and only
// then renamed over it. A full disk, a size limit or a kill at any moment
// leaves the old file whole; a link planted at the target is replaced by a
// regular file, never followed. Empty on success, else the reason (the
// system's error text, e.g. "No space left on device").
QString replaceFile(const QString& path, const QByteArray& bytes);

// Copies the file at from to to through replaceFile (so the copy is
// private, and whole or not there). Empty on success, else the reason.
QString copyFile(const QString& from, const QString& to);

// Makes dir with its missing parents, each new folder 0700 (the user's
// pictures and settings are theirs alone). Empty on success, else the reason.
QString makePrivateDir(const QString& dir);

// Sets the mode of the file or folder itself; a link at path is left alone
// (its target is not ours to change). False when it is a link or missing.
bool setOwnModeOnly(const QString& path, unsigned mode);

// What removeLink found at a path, and whether it went.
struct RemovedLink {
    QString target; // what the link named ("?" when unreadable); empty when path is no link
    QString error;  // why the link is still there (the system's error text); empty when it went
    bool found() const { return !target.isEmpty(); }
    bool kept() const { return !error.isEmpty(); }
};

// A link at path (planted where the program keeps a file or folder of its
// own) is removed; the file it names is left as it is. A link that could
// not be removed is kept(): the caller must not write through it.
RemovedLink removeLink(const QString& path);

// The PNG encoding of image at the default compression, or with quick
// the fastest that still compresses; empty when it cannot be encoded.
QByteArray encodePng(const QImage& image, bool quick = false);

namespace durable_test {
// Makes the next count syncs of replaceFile's data fail with error, as a
// disk that cannot take the bytes does; for tests.
void failNextSyncs(int error, int count = 1);
// Makes the next count removals of a link by removeLink fail with error, as
// a folder that does not let the link go does; count 0 ends them.
void failNextLinkRemovals(int error, int count = 1);
// How many pictures encodePng has encoded in this process.
int pngEncodes();
} // namespace durable_test

// True for the names of replaceFile's temporary files, which a kill can
// leave behind.
bool isTemporaryFileName(const QString& name);

// Removes such files from folder (not from the folders inside it), or only
// those of writes of files whose names begin with prefix; gives the names
// of those removed.
QStringList removeTemporaryFiles(const QString& folder, const QString& prefix = QString());

} // namespace kv
