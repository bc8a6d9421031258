#include "paste/CardDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// Larger type than a card needs; glyphs beyond it make the layout crawl.
constexpr double kMaxFontPoints = 144;
constexpr int kMaxFontPixels = 192;

bool tooLarge(double value, double limit)
{
    return std::isfinite(value) ? std::abs(value) > limit : true;
}

// The fragment's format with its sizes capped, or none when it is fine.
bool tameCharFormat(QTextCharFormat& format, int cardWidth, int cardHeight)
{
    bool changed = false;
    if (format.hasProperty(QTextFormat::FontPointSize) && tooLarge(format.fontPointSize(), kMaxFontPoints)) {
        format.setFontPointSize(kMaxFontPoints);
        changed = true;
    }
    if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > kMaxFontPixels) {
        format.setProperty(QTextFormat::FontPixelSize, kMaxFontPixels);
        changed = true;
    }
    if (format.isImageFormat()) {
        QTextImageFormat image = format.toImageFormat();
        if (tooLarge(image.width(), cardWidth)) {
            image.setWidth(cardWidth);
            changed = true;
        }
        if (tooLarge(image.height(), cardHeight)) {
            image.setHeight(cardHeight);
            changed = true;
        }
        format = image;
    }
    return changed;
}

bool tameBlockFormat(QTextBlockFormat& format, int cardWidth, int cardHeight)
{
    bool changed = false;
    const auto cap = [&](QTextFormat::Property property, double limit) {
        if (format.hasProperty(property) && tooLarge(format.doubleProperty(property), limit)) {
            format.setProperty(property, limit);
            changed = true;
        }
    };
    cap(QTextFormat::BlockLeftMargin, cardWidth);
    cap(QTextFormat::BlockRightMargin, cardWidth);
    cap(QTextFormat::TextIndent, cardWidth);
    cap(QTextFormat::BlockTopMargin, cardHeight);
    cap(QTextFormat::BlockBottomMargin, cardHeight);
    if (format.indent() > 8) {
        format.setIndent(8);
        changed = true;
    }
    return changed;
}

} // namespace

void tameDocument(QTextDocument& document, int cardWidth, int cardHeight)
{
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (tameBlockFormat(blockFormat, cardWidth, cardHeight)) {
            cursor.setPosition(block.position());
            cursor.setBlockFormat(blockFormat);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!tameCharFormat(format, cardWidth, cardHeight))
                continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

void dropBlocksBelow(QTextDocument& document, int cardHeight)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (layout->blockBoundingRect(block).top() <= cardHeight)
            continue;
        QTextCursor cursor(&document);
        cursor.setPosition(std::max(block.position() - 1, 0));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        return;
    }
}

} // namespace kv
