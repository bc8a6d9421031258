// Clipboard HTML (any web page can put some there) and plain text, drawn as
// the card a paste pins: no crash, and a card within its caps.
#include "FuzzSupport.h"

#include "paste/ClipboardImage.h"

#include <QFontDatabase>
#include <QImage>
#include <QString>

#include <cmath>

namespace {

constexpr int kWidth = 800;

void checkCard(const QImage& card)
{
    if (card.isNull())
        return;
    const double ratio = card.devicePixelRatio();
    if (card.width() > std::ceil(kWidth * ratio) || card.height() > std::ceil(kv::kMaxCardHeight * ratio))
        kv::fuzz::broken("a card past its caps");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString text = QString::fromUtf8(kv::fuzz::inputBytes(data, size));
    checkCard(kv::renderHtmlCard(text, font, kWidth));
    checkCard(kv::renderTextCard(text, font, kWidth));
    return 0;
}
