#pragma once

#include <QString>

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

// Creates the data, history, log and crash folders; true when all exist.
bool ensureDataDirs();

// Copies a tree without overwriting anything; true when a file was copied.
bool copyDirRecursive(const QString& src, const QString& dst);

// Copies a configuration left in the program folder (with its history and
// crashes trees) into a data folder that has none yet.
bool migrateFromProgramFolder();
// The same between two given folders.
bool migrateConfiguration(const QString& programDir, const QString& dataDir);

} // namespace kv
