#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kv::test {

// The source tree (KV_SOURCE_DIR) and the folder of the built binaries.
QString sourceDir();
QString binDir();

// Collects the lines that reach Qt's message handler while it lives (the
// log's fallback before a log file is open), then restores the old handler.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    QStringList lines() const;
    bool contains(const QString& text) const;
    void clear();
};

// Writes bytes to path, creating its folder (a failed open fails the test).
void writeFile(const QString& path, const QByteArray& bytes);
// The file's bytes, or empty when it cannot be read.
QByteArray readFile(const QString& path);
// The permission bits of the file or link itself (as 0600), or 0xFFFF
// when it is missing.
unsigned fileMode(const QString& path);

} // namespace kv::test
