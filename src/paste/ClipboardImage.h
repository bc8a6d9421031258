#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class QFont;
class QMimeData;
class QTextDocument;

namespace kv {

// Clipboard content as one image, and where it came from: "image",
// "file:<path>", "html", "color:#rrggbb" or "text".
// A picture too large to pin comes with a null image and its size in
// tooLarge, so that the user can be told instead of the text being pinned.
struct ClipboardImage {
    QImage image;
    QString source;
    QSize tooLarge;
};

// Texts longer than this are cut (with an ellipsis) before they are laid
// out, and cards never grow taller than kMaxCardHeight logical pixels: a
// megabyte of clipboard text would otherwise stall the GUI for seconds
// and ask for a gigantic image.
inline constexpr int kMaxCardTextLength = 200000;
inline constexpr int kMaxCardHeight = 16384;
// Cards are cut at this width whatever width a caller asks for.
inline constexpr int kMaxCardWidth = 4096;

// The first usable content: a bitmap, a readable local image file, HTML,
// a colour value (as a swatch card), plain text (as a text card).
std::optional<ClipboardImage> readClipboardImage(const QMimeData* data, const QFont& font, int maxWidth);
// The first local file that reads as an image; a regular file only. A
// picture too large to pin ends the search: its path and size are given,
// the image is null.
QImage firstReadableImageFile(const QList<QUrl>& urls, QString* path, QSize* tooLarge = nullptr);
// "#rgb", "#rrggbb", "rgb(r, g, b)" and "rgba(r, g, b, a)" (a <= 1 is a
// fraction of 255); none for anything else.
std::optional<QColor> parseColorText(const QString& text);
QImage renderColorCard(const QColor& color, const QFont& font);
// Clipboard HTML as a document to lay out on a card: cut to length, its
// type sizes capped, naming no file it would read.
std::unique_ptr<QTextDocument> htmlCardDocument(const QString& html, const QFont& font);
QImage renderHtmlCard(const QString& html, const QFont& font, int maxWidth);
QImage renderTextCard(const QString& text, const QFont& font, int maxWidth);
QImage renderTextDocument(QTextDocument& document, int maxWidth);
// ARGB32 premultiplied at the primary screen's ratio, filled.
QImage makeCardCanvas(QSize logicalSize, const QColor& fill);
double primaryScreenRatio();

} // namespace kv
