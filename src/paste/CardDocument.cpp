#include "paste/CardDocument.h"

#include "paste/ClipboardImage.h"

#include <QFontMetricsF>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kv {

namespace {

constexpr double kMaxFontPoints = 144;
constexpr int kMaxFontPixels = 192;
// A picture in a card is a blank stand-in (nothing is loaded), so no
// declared side needs to be wider than a card.
constexpr double kMaxImageSide = kMaxCardWidth;
// Space above and below a paragraph, and a declared line height.
constexpr double kMaxBlockSpacing = 1024;
constexpr double kMaxLineHeightPercent = 1000;
// Qt's layout stops making progress once a document passes about 8.4
// million pixels (its fixed-point page bound). The text is cut where a
// generous estimate of its height passes sixteen cards' height: what
// follows would never show, and the layout stays far below that bound.
constexpr double kMaxDocumentHeight = 16.0 * kMaxCardHeight;
// The narrowest text a card wraps at is taken for the estimate, and the
// width of a level of indent (QTextDocument's default).
constexpr double kEstimateTextWidth = 400;
constexpr double kIndentPixels = 40;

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

bool capLength(QTextFormat& format, int property, double cap)
{
    if (!format.hasProperty(property))
        return false;
    const double length = format.doubleProperty(property);
    if (std::isfinite(length) && length <= cap)
        return false;
    format.setProperty(property, cap);
    return true;
}

// True when the picture's declared width or height had to be capped.
bool capImageSize(QTextCharFormat& format)
{
    if (!format.isImageFormat())
        return false;
    const bool width = capLength(format, QTextFormat::ImageWidth, kMaxImageSide);
    const bool height = capLength(format, QTextFormat::ImageHeight, kMaxImageSide);
    return width || height;
}

bool capBlockSpacing(QTextBlockFormat& format)
{
    const bool top = capLength(format, QTextFormat::BlockTopMargin, kMaxBlockSpacing);
    const bool bottom = capLength(format, QTextFormat::BlockBottomMargin, kMaxBlockSpacing);
    const bool proportional = format.lineHeightType() == QTextBlockFormat::ProportionalHeight;
    const bool line = capLength(format, QTextFormat::LineHeight, proportional ? kMaxLineHeightPercent : kMaxBlockSpacing);
    return top || bottom || line;
}

// A line's height in the fragment's type, or the block's own line height
// where that is more; an upper estimate.
double lineHeight(const QTextCharFormat& format, const QTextBlockFormat& block)
{
    const double type = format.isImageFormat() ? 0 : QFontMetricsF(format.font()).lineSpacing();
    const double declared = block.hasProperty(QTextFormat::LineHeight) ? block.lineHeight() : 0;
    if (block.lineHeightType() == QTextBlockFormat::ProportionalHeight)
        return type * std::max(declared, 100.0) / 100;
    return std::max(type, declared);
}

// The height a fragment's text may take at most: a line for each line
// break in it, and as many as its characters fill at a line's height
// each (no character wider than its line is high); a picture's height.
double fragmentHeight(const QTextFragment& fragment, const QTextCharFormat& format, const QTextBlockFormat& block)
{
    if (format.isImageFormat()) {
        const QTextImageFormat image = format.toImageFormat();
        return std::max(image.height(), image.width()) + lineHeight(format, block);
    }
    const double line = lineHeight(format, block);
    // Margins and indents as wide as the text leave room for a character a line.
    const double width = std::max(kEstimateTextWidth - block.leftMargin() - block.rightMargin()
                                      - std::abs(block.textIndent()) - kIndentPixels * block.indent(),
                                  line);
    const QString text = fragment.text();
    const auto breaks = std::count(text.cbegin(), text.cend(), QChar(QChar::LineSeparator));
    return line * (double(breaks) + double(text.size()) * line / width);
}

struct FormatChange {
    int position;
    int length; // 0: the block's own formats at position
    QTextCharFormat format;
    QTextBlockFormat blockFormat;
};

// A run's text left out, or a place to break it given.
struct TextEdit {
    int position;
    int remove; // characters left out from position; 0: a break placed there
};

struct CardChanges {
    QList<FormatChange> formats;
    QList<TextEdit> edits; // in the order of the text
    std::optional<int> cutAt; // the text from here on is left out
};

// A place the line breaker may break at: Qt's layout looks for one
// through the rest of a run on every line it fills, so a paragraph of
// one unbroken run (a hash, base64, a long row of no-break spaces) costs
// the square of its length. A zero-width space every so often bounds
// that; in any run shorter than this, or in text with spaces, nothing
// changes. A line that is never wrapped (preformatted) is cut where no
// card shows it, and marks stacked on one letter past a few are left out:
// each costs more than the last, and they all stand in one place.
constexpr int kMaxUnbrokenRun = 1024;
constexpr int kMaxUnwrappedLine = 4096;
constexpr int kMaxStackedMarks = 16;
const QChar kZeroWidthSpace(0x200B);

bool breaksLine(QChar c)
{
    switch (c.unicode()) {
    case 0x00A0: // no-break spaces
    case 0x2007:
    case 0x202F:
        return false;
    default:
        return c.isSpace() || c == kZeroWidthSpace || c == QLatin1Char('-');
    }
}

// The runs in the text of one block, from fragment to fragment.
class RunScan {
public:
    explicit RunScan(bool wraps) : wraps_(wraps) {}

    // Adds the edits the fragment's text needs.
    void scan(const QTextFragment& fragment, QList<TextEdit>* edits)
    {
        const QString text = fragment.text();
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const int position = fragment.position() + int(i);
            marks_ = c.isMark() ? marks_ + 1 : 0;
            if (marks_ > kMaxStackedMarks) {
                leaveOut(position, edits);
                continue;
            }
            if (!wraps_) {
                line_ = c == QChar::LineSeparator ? 0 : line_ + 1;
                if (line_ > kMaxUnwrappedLine)
                    leaveOut(position, edits);
                continue;
            }
            if (breaksLine(c))
                run_ = 0;
            else if (++run_ > kMaxUnbrokenRun && !c.isLowSurrogate() && !c.isMark()) {
                edits->append({position, 0});
                run_ = 1;
            }
        }
    }

private:
    static void leaveOut(int position, QList<TextEdit>* edits)
    {
        if (!edits->isEmpty() && edits->last().remove > 0
            && edits->last().position + edits->last().remove == position) {
            ++edits->last().remove;
            return;
        }
        edits->append({position, 1});
    }

    bool wraps_;
    int run_ = 0;
    int line_ = 0;
    int marks_ = 0;
};

// Counts the estimated height of the document from the top and says where
// it passes the document's height cap.
class HeightBudget {
public:
    // False once the fragment does not fit; cut is where to cut it then.
    bool take(double height, int position, int length, int* cut)
    {
        if (used_ + height <= kMaxDocumentHeight) {
            used_ += height;
            return true;
        }
        const double share = height > 0 ? (kMaxDocumentHeight - used_) / height : 0;
        *cut = position + int(std::clamp(share, 0.0, 1.0) * length);
        return false;
    }
    bool take(double height) { return (used_ += height) <= kMaxDocumentHeight; }

private:
    double used_ = 0;
};

// Qt lays a table's cells out more than once (for their narrowest and
// widest, then for good), again at each level of tables inside tables;
// past two levels that outgrows the rest of the work, and text there
// counts as that much taller against the budget.
int layoutPasses(const QTextDocument& document, const QTextBlock& block)
{
    int tables = 0;
    for (QTextFrame* frame = document.frameAt(block.position()); frame; frame = frame->parentFrame())
        tables += qobject_cast<QTextTable*>(frame) ? 1 : 0;
    return 1 + std::max(tables - 2, 0);
}

CardChanges changesToMake(const QTextDocument& document)
{
    CardChanges changes;
    HeightBudget budget;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCharFormat own = block.charFormat();
        QTextBlockFormat spacing = block.blockFormat();
        const bool ownFont = capFontSize(own);
        if (capBlockSpacing(spacing) || ownFont)
            changes.formats.append({block.position(), 0, own, spacing});
        const int passes = layoutPasses(document, block);
        if (!budget.take(passes * (spacing.topMargin() + spacing.bottomMargin() + lineHeight(own, spacing)))) {
            changes.cutAt = block.position();
            return changes;
        }
        RunScan runs(!spacing.nonBreakableLines());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat())
                runs.scan(fragment, &changes.edits);
            const bool font = capFontSize(format);
            if (capImageSize(format) || font)
                changes.formats.append({fragment.position(), fragment.length(), format, {}});
            int cut = 0;
            if (!budget.take(passes * fragmentHeight(fragment, format, spacing), fragment.position(), fragment.length(),
                             &cut)) {
                changes.cutAt = cut;
                return changes;
            }
        }
    }
    return changes;
}

// A frame's or a column's declared width or height, as a length.
bool capFixedLength(QTextFormat& format, int property, double cap)
{
    if (!format.hasProperty(property))
        return false;
    const QTextLength length = format.lengthProperty(property);
    if (length.type() != QTextLength::FixedLength || (std::isfinite(length.rawValue()) && length.rawValue() <= cap))
        return false;
    format.setProperty(property, QTextLength(QTextLength::FixedLength, cap));
    return true;
}

bool capLengths(QTextFormat& format, std::initializer_list<int> properties, double cap)
{
    bool changed = false;
    for (const int property : properties)
        changed = capLength(format, property, cap) || changed;
    return changed;
}

// Tables and other frames: borders, margins, padding and spacing past the
// layout's fixed-point range gave a card of negative height, and widths
// past a card's are never shown.
bool capFrameFormat(QTextFrameFormat& format)
{
    bool changed = capLengths(format,
                              {QTextFormat::FrameBorder, QTextFormat::FrameMargin, QTextFormat::FramePadding,
                               QTextFormat::FrameTopMargin, QTextFormat::FrameBottomMargin,
                               QTextFormat::FrameLeftMargin, QTextFormat::FrameRightMargin,
                               QTextFormat::TableCellSpacing, QTextFormat::TableCellPadding},
                              kMaxBlockSpacing);
    changed = capFixedLength(format, QTextFormat::FrameWidth, kMaxCardWidth) || changed;
    changed = capFixedLength(format, QTextFormat::FrameHeight, kMaxCardHeight) || changed;
    if (format.hasProperty(QTextFormat::TableColumnWidthConstraints)) {
        QList<QTextLength> widths = format.lengthVectorProperty(QTextFormat::TableColumnWidthConstraints);
        bool capped = false;
        for (QTextLength& width : widths) {
            if (width.type() == QTextLength::FixedLength && !(width.rawValue() <= kMaxCardWidth)) {
                width = QTextLength(QTextLength::FixedLength, kMaxCardWidth);
                capped = true;
            }
        }
        if (capped)
            format.setProperty(QTextFormat::TableColumnWidthConstraints, widths);
        changed = changed || capped;
    }
    return changed;
}

bool capCellFormat(QTextCharFormat& format)
{
    return capLengths(format,
                      {QTextFormat::TableCellTopPadding, QTextFormat::TableCellBottomPadding,
                       QTextFormat::TableCellLeftPadding, QTextFormat::TableCellRightPadding,
                       QTextFormat::TableCellTopBorder, QTextFormat::TableCellBottomBorder,
                       QTextFormat::TableCellLeftBorder, QTextFormat::TableCellRightBorder},
                      kMaxBlockSpacing);
}

void capCells(QTextTable& table)
{
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            QTextTableCell cell = table.cellAt(row, column);
            // A spanning cell once, where it starts.
            if (cell.row() != row || cell.column() != column)
                continue;
            QTextCharFormat format = cell.format();
            if (capCellFormat(format))
                cell.setFormat(format);
        }
    }
}

void capFrames(QTextFrame& parent)
{
    for (QTextFrame* frame : parent.childFrames()) {
        QTextFrameFormat format = frame->frameFormat();
        if (capFrameFormat(format))
            frame->setFrameFormat(format);
        if (auto* table = qobject_cast<QTextTable*>(frame))
            capCells(*table);
        capFrames(*frame);
    }
}

void removeBetween(QTextCursor& cursor, int from, int to)
{
    if (to <= from)
        return;
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// Leaves out the text from position on. A selection from inside a table
// to past it takes the whole table, all the text a card would show, so
// the cut goes out a frame at a time: the rest of the cell, the cells
// after it in its row, the rows below, then on after the table.
void cutFrom(QTextDocument& document, QTextCursor& cursor, int position)
{
    QTextFrame* frame = document.frameAt(position);
    while (frame && frame != document.rootFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            const QTextTableCell cell = table->cellAt(position);
            removeBetween(cursor, position, cell.lastCursorPosition().position());
            for (int column = cell.column() + cell.columnSpan(); column < table->columns();) {
                const QTextTableCell next = table->cellAt(cell.row(), column);
                if (next.row() == cell.row())
                    removeBetween(cursor, next.firstCursorPosition().position(), next.lastCursorPosition().position());
                column = next.column() + std::max(next.columnSpan(), 1);
            }
            if (table->rows() > cell.row() + 1)
                table->removeRows(cell.row() + 1, table->rows() - cell.row() - 1);
        } else {
            removeBetween(cursor, position, frame->lastPosition());
        }
        position = frame->lastPosition() + 1;
        frame = frame->parentFrame();
    }
    removeBetween(cursor, position, document.characterCount() - 1);
}

} // namespace

void capCardSizes(QTextDocument& document)
{
    capFrames(*document.rootFrame());
    // Found first, changed after: a run given its neighbour's format is
    // merged with it, which frees the fragment a walk would stand on.
    const CardChanges changes = changesToMake(document);
    if (changes.formats.isEmpty() && !changes.cutAt && changes.edits.isEmpty())
        return;
    // Inside an edit block the cursor does not lay out the text it moves
    // over, which at the sizes found would be the very cost avoided here.
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const FormatChange& change : changes.formats) {
        cursor.setPosition(change.position);
        if (change.length == 0) {
            cursor.setBlockCharFormat(change.format);
            cursor.setBlockFormat(change.blockFormat);
            continue;
        }
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
    int end = document.characterCount() - 1;
    if (changes.cutAt) {
        end = *changes.cutAt;
        // Never between the halves of a character outside the BMP.
        if (end > 0 && document.characterAt(end - 1).isHighSurrogate())
            --end;
        cutFrom(document, cursor, end);
    }
    // From the last, so that the places before stay where they were found;
    // none past the cut, whose tables keep their empty cells.
    for (auto it = changes.edits.crbegin(); it != changes.edits.crend(); ++it) {
        if (it->position >= end)
            continue;
        cursor.setPosition(it->position);
        if (it->remove == 0) {
            cursor.insertText(QString(kZeroWidthSpace));
            continue;
        }
        cursor.setPosition(std::min(it->position + it->remove, end), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.endEditBlock();
}

} // namespace kv
