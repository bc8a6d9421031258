#pragma once

// A disk that fills up on demand: a small tmpfs mounted on a folder, in a
// mount namespace of the test's own (so a crashed test leaves no mount
// behind, and programs the test starts see it too). Needs root, as the
// tests and CI run here; available() says why not otherwise.

#include <QString>

namespace kv::test {

class FullDisk {
public:
    // Mounts a tmpfs of sizeKiB on folder (made when missing).
    FullDisk(const QString& folder, int sizeKiB = 4096);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Empty when mounted, else why not.
    QString problem() const { return problem_; }
    QString folder() const { return folder_; }

    // Takes every free byte with a filler file; space() gives it back.
    void fill();
    // Keeps room for file (which must exist) to grow by bytes after fill():
    // a log the test reads while the rest of the disk is full. False when
    // the room could not be set aside.
    bool keepRoomFor(const QString& file, qint64 bytes);
    void space();

private:
    QString folder_;
    QString problem_;
    bool mounted_ = false;
};

} // namespace kv::test
