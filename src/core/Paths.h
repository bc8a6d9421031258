#pragma once

#include <QString>

#include <memory>

#include <QLockFile>

namespace kv {

// Two roots: the program folder (read-only files installed beside the
// executable) and the per-user data folder. Nothing is cached: every call
// computes its path afresh, so the override must be set before first use.
QString appDir();
QString langDir();
QString soundDir();
QString dataDir();
QString configFilePath();
QString historyDir();
QString crashesDir();
QString logDir();
QString logFilePath();

void setDataDirOverride(const QString& dir);

// Creates the data, history, log and crash folders, for the user alone
// (0700); true when all exist.
bool ensureDataDirs();

// Why the data folder cannot be written (the system's text); empty when it can.
QString dataDirProblem();

// Why new files cannot go into folder (the system's text): it, or the
// nearest folder above it that exists, is not a folder or cannot be
// written (a read-only file system, no permission). Empty when the folder
// can be written, or made where it is missing. Nothing is created.
QString folderProblem(const QString& folder);

// The data folder's lock: one instance at a time uses its files, whatever
// channel it listens on.
struct DataDirLock {
    std::unique_ptr<QLockFile> lock; // held while it lives; null when not taken
    bool heldElsewhere = false;      // another live instance holds it
    qint64 holderPid = 0;            // that instance, when known
};
DataDirLock lockDataDir();

// What copying a tree did.
struct TreeCopy {
    int copied = 0;
    QString failed; // the first file that could not be copied, with the reason; empty when none
};

// Copies a tree without overwriting anything and without following links:
// new folders 0700, each file private and whole or not there (replaceFile).
TreeCopy copyDirRecursive(const QString& src, const QString& dst);

// Copies a configuration left in the program folder (with its history and
// crashes trees) into a data folder that has none yet; true when it did.
// config.ini comes last, so a copy cut short (a full disk) is taken up
// again at the next start, which copies what is still missing.
bool migrateFromProgramFolder();
// The same between two given folders.
bool migrateConfiguration(const QString& programDir, const QString& dataDir);

} // namespace kv
