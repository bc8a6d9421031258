#include "paste/CardDocument.h"

#include "paste/ClipboardImage.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace kv {

namespace {

constexpr double kMaxFontPoints = 144;
constexpr int kMaxFontPixels = 192;
// A picture in a card is a blank stand-in (nothing is loaded), so no
// declared side needs to be wider than a card.
constexpr double kMaxImageSide = kMaxCardWidth;

// True when the format's size had to be capped.
bool capFontSize(QTextCharFormat& format)
{
    bool changed = false;
    if (format.hasProperty(QTextFormat::FontPointSize)) {
        const double points = format.fontPointSize();
        if (!std::isfinite(points) || points > kMaxFontPoints) {
            format.setFontPointSize(kMaxFontPoints);
            changed = true;
        }
    }
    if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > kMaxFontPixels) {
        format.setProperty(QTextFormat::FontPixelSize, kMaxFontPixels);
        changed = true;
    }
    return changed;
}

bool capImageSide(QTextCharFormat& format, QTextFormat::Property side)
{
    if (!format.hasProperty(side))
        return false;
    const double length = format.doubleProperty(side);
    if (std::isfinite(length) && length <= kMaxImageSide)
        return false;
    format.setProperty(side, kMaxImageSide);
    return true;
}

// True when the picture's declared width or height had to be capped.
bool capImageSize(QTextCharFormat& format)
{
    if (!format.isImageFormat())
        return false;
    const bool width = capImageSide(format, QTextFormat::ImageWidth);
    const bool height = capImageSide(format, QTextFormat::ImageHeight);
    return width || height;
}

struct FormatChange {
    int position;
    int length; // 0: the block's own format at position
    QTextCharFormat format;
};

QList<FormatChange> sizesToCap(const QTextDocument& document)
{
    QList<FormatChange> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCharFormat own = block.charFormat();
        if (capFontSize(own))
            changes.append({block.position(), 0, own});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            const bool font = capFontSize(format);
            if (capImageSize(format) || font)
                changes.append({fragment.position(), fragment.length(), format});
        }
    }
    return changes;
}

} // namespace

void capCardSizes(QTextDocument& document)
{
    // Found first, changed after: a run given its neighbour's format is
    // merged with it, which frees the fragment a walk would stand on.
    const QList<FormatChange> changes = sizesToCap(document);
    if (changes.isEmpty())
        return;
    // Inside an edit block the cursor does not lay out the text it moves
    // over, which at the sizes found would be the very cost avoided here.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const FormatChange& change : changes) {
        cursor.setPosition(change.position);
        if (change.length == 0) {
            cursor.setBlockCharFormat(change.format);
            continue;
        }
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    cursor.endEditBlock();
}

} // namespace kv
