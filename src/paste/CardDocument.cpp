#include "paste/CardDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace kv {

namespace {

constexpr double kMaxFontPoints = 144;
constexpr int kMaxFontPixels = 192;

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

} // namespace

void capFontSizes(QTextDocument& document)
{
    // Inside an edit block the cursor does not lay out the text it moves
    // over, which at the sizes found would be the very cost avoided here.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!capFontSize(format))
                continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
    cursor.endEditBlock();
}

} // namespace kv
