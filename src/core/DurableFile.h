#pragma once

#include <QByteArray>
#include <QString>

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

// The PNG encoding of image at the default compression; empty when it
// cannot be encoded.
QByteArray encodePng(const QImage& image);

// True for the names of replaceFile's temporary files, which a kill can
// leave behind.
bool isTemporaryFileName(const QString& name);

} // namespace kv
