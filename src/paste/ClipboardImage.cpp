/*
 * Turns clipboard data into one picture, trying a bitmap, local files, HTML, a colour value and
 * plain text in that order; a kind that yields nothing falls through to the next, but a picture
 * too large to pin ends the search. HTML and text both become a text document that
 * renderTextDocument measures and then paints. Sizes are worked out in logical pixels, and
 * makeCardCanvas alone turns them into device pixels. Input is cut before it is laid out and cards
 * are cut before they are allocated. A null image means failure at each step.
 */
#include "paste/ClipboardImage.h"

#include "paste/CardDocument.h"
#include "paste/CardHtml.h"
#include "paste/ImageFile.h"

#include "core/ScreenGeometry.h"
#include "platform/Screens.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>

#include <cmath>

namespace kv {

namespace {

const QColor kCardBackground(30, 30, 30);
const QColor kCardText(240, 240, 240);
constexpr int kCardMargin = 12;
// The side of the square swatch, and so also the least width of a colour card.
constexpr int kSwatch = 96;
// Stands in for a width below 1 in renderTextCard and readClipboardImage.
constexpr int kDefaultMaxWidth = 800;

QImage imageFromMime(const QMimeData* data)
{
    const QVariant v = data->imageData();
    QImage image = v.value<QImage>();
    // Mime data may carry a QPixmap instead; the result stays null when neither type comes out of
    // the variant.
    if (image.isNull())
        image = v.value<QPixmap>().toImage();
    return image;
}

// A clipboard document must not read local files or the network: images
// it names resolve to one transparent pixel. The document asks a resource
// provider only after its own loadResource failed to read the file, so the
// override is what keeps it off the disk.
class SealedDocument : public QTextDocument {
protected:
    QVariant loadResource(int, const QUrl&) override
    {
        // A new QImage has uninitialised pixels, so the fill is what makes this one transparent.
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        return QVariant(blank);
    }
};

} // namespace

double primaryScreenRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? usableRatio(screen->devicePixelRatio()) : 1.0;
}

QImage makeCardCanvas(QSize logicalSize, const QColor& fill)
{
    const double dpr = primaryScreenRatio();
    // At ratio 1.5 a logical 108 x 120 card gets 162 x 180 pixels. Each side is at least 1,
    // because a QImage with an empty size is null.
    const QSize pixels(std::max(1, roundHalfAwayFromZero(logicalSize.width() * dpr)),
                       std::max(1, roundHalfAwayFromZero(logicalSize.height() * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // Set before anyone paints: from here on a QPainter on the image takes logical coordinates and
    // scales them itself.
    image.setDevicePixelRatio(dpr);
    image.fill(fill);
    return image;
}

std::optional<QColor> parseColorText(const QString& input)
{
    static const QRegularExpression hex(QStringLiteral("^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
    // The name and the number of parts are not tied together: "rgb" may have an alpha and "rgba"
    // may lack one. Percentages and signs do not match, so such text ends up as a text card.
    static const QRegularExpression rgb(
        QStringLiteral("^rgba?\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*(?:,\\s*(\\d*\\.?\\d+)\\s*)?\\)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = input.trimmed();
    if (hex.match(text).hasMatch()) {
        const QColor c = QColor::fromString(text);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }
    const QRegularExpressionMatch m = rgb.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern lets three digits through, so 256 to 999 are refused here.
    const int r = m.captured(1).toInt(), g = m.captured(2).toInt(), b = m.captured(3).toInt();
    if (r > 255 || g > 255 || b > 255)
        return std::nullopt;
    int alpha = 255;
    // An alpha up to 1 is a fraction: 0.5 becomes 127.5 and then 128, and 1 is opaque. Above 1 it
    // counts in 255ths, so 128 stays 128.
    if (m.hasCaptured(4)) {
        double a = m.captured(4).toDouble();
        if (a <= 1)
            a *= 255;
        // Checked before rounding: a huge alpha must not reach the int conversion.
        if (!(a < 255.5))
            return std::nullopt;
        alpha = roundHalfAwayFromZero(a);
    }
    return QColor(r, g, b, alpha);
}

QImage renderColorCard(const QColor& color, const QFont& font)
{
    // Opaque colours read "#RRGGBB", others "#AARRGGBB" with the alpha first. The '#' is taken off
    // and put back around the upper-casing.
    const QString label = QLatin1Char('#')
        + (color.alpha() != 255 ? color.name(QColor::HexArgb).mid(1) : color.name(QColor::HexRgb).mid(1)).toUpper();
    const QFontMetrics fm(font);
    const int h = fm.height();
    // A label 60 wide needs 84 with its margins, so the swatch's 96 wins; one 100 wide makes the
    // card 124 and puts the swatch at x = 14.
    const int width = std::max(fm.horizontalAdvance(label) + 2 * kCardMargin, kSwatch);
    QImage card = makeCardCanvas(QSize(width, h + kSwatch + kCardMargin), kCardBackground);
    if (card.isNull())
        return card;
    QPainter p(&card);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A translucent colour is blended over the card's dark fill, not left see-through in the
    // picture.
    p.fillRect(QRect((width - kSwatch) / 2, 0, kSwatch, kSwatch), color);
    p.setPen(kCardText);
    p.setFont(font);
    p.drawText(QRect(0, kSwatch, width, h + kCardMargin), Qt::AlignCenter, label);
    return card;
}

QImage renderTextDocument(QTextDocument& document, int maxWidth)
{
    // Whatever cannot wrap (a wide picture or table, a long word in a huge
    // font) makes the document wider than asked; the card is cut at the
    // width asked for, as it is cut at the height cap.
    const int cardWidth = std::clamp(maxWidth, 1, kMaxCardWidth);
    const double textWidth = std::max(cardWidth - 2 * kCardMargin, 1);
    // Laid out twice: the first pass at the full width lets idealWidth() tell how much of it the
    // text uses, the second shrinks to that. With maxWidth 800 the text gets 776; if it needs only
    // 200, the card becomes 224 wide.
    document.setTextWidth(textWidth);
    document.setTextWidth(std::max(std::min(textWidth, document.idealWidth()), 1.0));
    const QSizeF size = document.size();
    // The minimum is taken in double, so that a huge layout size never reaches the conversion to
    // int.
    const int width = int(std::min(std::ceil(size.width()) + 2 * kCardMargin, double(cardWidth)));
    const int height = int(std::min(std::ceil(size.height()) + 2 * kCardMargin, double(kMaxCardHeight)));
    QImage card = makeCardCanvas(QSize(width, height), kCardBackground);
    if (card.isNull())
        return card;
    QPainter p(&card);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(kCardMargin, kCardMargin);
    QAbstractTextDocumentLayout::PaintContext context;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        context.palette.setColor(QPalette::ColorGroup(group), QPalette::Text, kCardText);
    // The painter is already moved down by the margin, so a clip of height - kCardMargin ends at
    // the card's bottom edge. It also spares the layout from drawing what lies below the cut.
    context.clip = QRectF(0, 0, width, height - kCardMargin);
    document.documentLayout()->draw(&p, context);
    return card;
}

std::unique_ptr<QTextDocument> htmlCardDocument(const QString& html, const QFont& font)
{
    // The font and the style sheet must be set before setHtml: a default style sheet has no effect
    // on content already in the document.
    auto document = std::make_unique<SealedDocument>();
    document->setDefaultFont(font);
    document->setDocumentMargin(0);
    document->setDefaultStyleSheet(QStringLiteral("body { color: %1; }").arg(kCardText.name()));
    // Markup counts towards this limit, hence four times the plain text length: 800000 characters.
    // The cut comes first, so boundCardHtml never sees more.
    document->setHtml(boundCardHtml(html.left(kMaxCardTextLength * 4)));
    capCardSizes(*document);
    return document;
}

QImage renderHtmlCard(const QString& html, const QFont& font, int maxWidth)
{
    return renderTextDocument(*htmlCardDocument(html, font), maxWidth);
}

QImage renderTextCard(const QString& text, const QFont& font, int maxWidth)
{
    if (text.isEmpty())
        return QImage();
    SealedDocument document;
    document.setDefaultFont(font);
    document.setDocumentMargin(0);
    QTextOption option = document.defaultTextOption();
    // A long word without spaces breaks inside the line instead of making the card wider than
    // asked.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    document.setPlainText(text.size() > kMaxCardTextLength ? text.left(kMaxCardTextLength) + QChar(0x2026) : text);
    return renderTextDocument(document, maxWidth > 0 ? maxWidth : kDefaultMaxWidth);
}

QImage firstReadableImageFile(const QList<QUrl>& urls, QString* path, QSize* tooLarge)
{
    // Remote URLs and files that do not read as pictures are skipped, so one unreadable file does
    // not hide a good one after it. path and tooLarge are written only when a file is chosen.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const ImageFileRead read = readPinnableImageFile(url.toLocalFile());
        if (read.image.isNull() && !read.tooLarge.isValid())
            continue;
        if (path)
            *path = url.toLocalFile();
        if (tooLarge)
            *tooLarge = read.tooLarge;
        return read.image;
    }
    return QImage();
}

std::optional<ClipboardImage> readClipboardImage(const QMimeData* data, const QFont& font, int maxWidth)
{
    if (!data)
        return std::nullopt;
    if (maxWidth < 1)
        maxWidth = kDefaultMaxWidth;
    if (data->hasImage()) {
        const QImage image = imageFromMime(data);
        // Returned at once, though the same clipboard may also hold HTML or text: falling through
        // would pin those in place of the picture.
        if (!image.isNull() && !isPinnableSize(image.size()))
            return ClipboardImage{QImage(), QStringLiteral("image"), image.size()};
        if (!image.isNull())
            return ClipboardImage{image, QStringLiteral("image")};
    }
    if (data->hasUrls()) {
        QString path;
        QSize tooLarge;
        const QImage image = firstReadableImageFile(data->urls(), &path, &tooLarge);
        // The image may be null here; a valid tooLarge is then the whole answer.
        if (!image.isNull() || tooLarge.isValid())
            return ClipboardImage{image, QStringLiteral("file:") + path, tooLarge};
    }
    if (data->hasHtml() && !data->html().trimmed().isEmpty()) {
        const QImage image = renderHtmlCard(data->html(), font, maxWidth);
        if (!image.isNull())
            return ClipboardImage{image, QStringLiteral("html")};
    }
    if (data->hasText() && !data->text().trimmed().isEmpty()) {
        const QString text = data->text();
        // Tried before the text card, since a colour value is also plain text. If the swatch
        // cannot be allocated, the value is still drawn as text. The source leaves out the alpha:
        // rgba(255, 0, 0, 0.5) gives "color:#ff0000".
        if (const auto color = parseColorText(text)) {
            const QImage card = renderColorCard(*color, font);
            if (!card.isNull())
                return ClipboardImage{card, QStringLiteral("color:") + color->name(QColor::HexRgb)};
        }
        const QImage image = renderTextCard(text, font, maxWidth);
        if (!image.isNull())
            return ClipboardImage{image, QStringLiteral("text")};
    }
    return std::nullopt;
}

} // namespace kv
