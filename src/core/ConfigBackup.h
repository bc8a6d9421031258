#pragma once

#include <QString>

namespace kv::configbackup {

// The last good copy of a settings file is "<file>.bak" beside the file
// itself (a link is followed to the file it names). It is a second name of
// the same file (a hard link, so keeping it costs no disk space) or,
// where the file system has none, a copy.

// Makes the backup name the file as it is now. False when neither a link
// nor a copy could be made; the backup then keeps what it held.
bool keep(const QString& file);

// Puts the backup back in place of the file when it is another file than
// the backup; false when there is no backup or it could not be put back.
// The backup name is kept for the restored file.
bool restore(const QString& file);

// Marks a write of the file as under way ("<file>.writing") or over. The
// mark tells the next start that a write may have been cut off by a kill.
void markWriting(const QString& file, bool underWay);

// At start, after a write that was under way when the program ended: a
// file cut short (empty, its last line cut off, or holding NUL bytes) is
// replaced by its backup; true when that was done. Without the mark the
// file stays as it is, so a file edited by hand is never replaced; a
// missing file stays missing (deleting config.ini is how a user starts
// afresh).
bool repairAtStart(const QString& file);

} // namespace kv::configbackup
