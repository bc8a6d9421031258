#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

class QImage;

namespace kv {

// Writes the files of one stored folder (the history: entries, index,
// thumbnails, recent selections) through replaceFile, and tells when that
// folder stops taking them: the first failure is logged and announced by
// writeFailed; later ones stay quiet until a write succeeds again, which is
// logged, and the next failure is announced anew. Any thread may write.
class StoreWriter : public QObject {
    Q_OBJECT
public:
    StoreWriter(const QString& folder, const char* category, QObject* parent = nullptr);

    QString folder() const { return folder_; }

    // True when the file now holds bytes; else the old file is unchanged.
    bool write(const QString& path, const QByteArray& bytes);
    // The picture as PNG; png, when given, receives the encoding (empty
    // when the picture could not be encoded), so a write the disk refused
    // can be tried again without encoding it anew.
    bool writePng(const QString& path, const QImage& image, QByteArray* png = nullptr);
    // The folder with its parents, new ones 0700.
    bool makeDir(const QString& dir);

    // Whether the last write failed.
    bool failing() const;

Q_SIGNALS:
    // From the writing thread; reason is the system's error text.
    void writeFailed(const QString& folder, const QString& reason);

private:
    bool settle(const QString& path, const QString& reason);

    const QString folder_;
    const char* category_;
    mutable QMutex mutex_;
    bool failing_ = false;
};

// path's folder and the file through writer; without one (a part used on
// its own) through the same calls, each failure logged in category.
bool writeStoredFile(StoreWriter* writer, const QString& path, const QByteArray& bytes, const char* category);

} // namespace kv
