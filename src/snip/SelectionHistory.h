#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace kv {

class StoreWriter;

// The rectangles of the last snips, newest first and without duplicates, in
// physical desktop pixels, kept in <rootDir>/snip/last.json as
// {"selections":[[x,y,w,h],...]}. A cursor steps through them for recall.
// File problems are logged (category "snipper", or by the writer) and never
// reach the caller.
class SelectionHistory {
public:
    // A capacity below 2 keeps one rectangle. Touches no file. Writes go
    // through writer when there is one (the history store's).
    SelectionHistory(const QString& rootDir, int capacity, StoreWriter* writer = nullptr);

    // Replaces the list with the file's valid entries, at most capacity of
    // them. A missing file gives an empty list silently; an unreadable or
    // corrupt one an empty list and a warning (the next save replaces it).
    void load();
    // Replaces the file with the list; a failure keeps the old file.
    void save();
    // An empty rectangle changes nothing; otherwise it becomes the newest,
    // earlier copies go, the oldest falls out, and the cursor starts over.
    void add(const QRect& r);
    // The next older / newer rectangle, or a null rectangle when there is none.
    QRect older();
    QRect newer();

private:
    QString path_;
    int capacity_;
    StoreWriter* writer_;
    QList<QRect> rects_;
    int cursor_ = -1;
};

} // namespace kv
