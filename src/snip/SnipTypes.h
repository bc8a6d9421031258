#pragma once

#include <QImage>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>

namespace kv {

// Where a finished snip goes. Requests and results hold it as a plain int
// (the value is logged and forwarded); scoped because kv::Ocr is a hotkey action.
enum class SnipDestination : int { Clipboard = 0, File = 1, Pin = 2, Ocr = 3 };

// What the caller asks of one snip session.
struct SnipRequest {
    // Used only when the session ends without a choice in the overlay (a
    // full-screen or finish-on-release request); always logged.
    int dest = int(SnipDestination::Clipboard);
    QString outputPath;        // the File destination's file; empty asks with a dialog
    bool fullscreen = false;   // the whole desktop at once, no overlay
    bool finishOnRelease = false; // end with dest at the first release over a selection
    // The physical point where a Win + left drag began, which the session
    // continues; any point, the origin included.
    std::optional<QPoint> dragStart;
};

// What a finished session delivers. rect and selectionPhys always hold the
// same, never empty, physical desktop rectangle.
struct SnipResult {
    QImage image;          // physical pixels, annotations rendered in
    QRect rect;
    QRect selectionPhys;
    int dest = int(SnipDestination::Clipboard); // the destination the session ended with
    QString outputPath;    // the request's
};

// Registers both records under "kv::SnipRequest" and "kv::SnipResult" so that
// they can travel through queued connections. Safe to call repeatedly.
void registerSnipTypes();

} // namespace kv

Q_DECLARE_METATYPE(kv::SnipRequest)
Q_DECLARE_METATYPE(kv::SnipResult)
