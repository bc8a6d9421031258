/*
 * Turns a provider name into a client or its language table, and recognised text into paragraphs
 * and back. The two provider switches compare the same names in the same order, so a client and
 * its target list agree for a given name. In the text part, splitParagraphs trims each line, takes
 * an empty one as a break and leaves the choice of separator to appendLine.
 */
#include "translate/Translator.h"

#include "core/Cjk.h"
#include "core/Config.h"
#include "core/ConfigKeys.h"
#include "translate/AzureTranslator.h"
#include "translate/DeepLTranslator.h"
#include "translate/GoogleTranslator.h"

namespace kv {

ITranslator::ITranslator(QObject* parent) : QObject(parent) {}

ITranslator::~ITranslator() = default;

bool ITranslator::needsKey() const
{
    return !hasKey();
}

std::unique_ptr<ITranslator> createTranslator(Config* config)
{
    return createTranslator(config->word(keys::translateProvider), config);
}

std::unique_ptr<ITranslator> createTranslator(const QString& provider, Config* config)
{
    if (provider == QLatin1String("azure"))
        return std::make_unique<AzureTranslator>(config, nullptr);
    if (provider == QLatin1String("deepl"))
        return std::make_unique<DeepLTranslator>(config, nullptr);
    return std::make_unique<GoogleTranslator>(nullptr);
}

QStringList targetLanguagesFor(const QString& provider)
{
    if (provider == QLatin1String("azure"))
        return AzureTranslator::targetTable();
    if (provider == QLatin1String("deepl"))
        return DeepLTranslator::targetTable();
    return GoogleTranslator::targetTable();
}

namespace {

// Line feeds end lines; the rest of the white space (no-break and
// ideographic spaces included) is trimmed from both ends.
bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || u == 0x85 || c.isSpace();
}

QString trimmedLine(const QString& line)
{
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && isBlank(line.at(begin)))
        ++begin;
    while (end > begin && isBlank(line.at(end - 1)))
        --end;
    // A line of nothing but white space brings begin up to end, so the result is empty and
    // splitParagraphs sees a paragraph break.
    return line.mid(begin, end - begin);
}

} // namespace

void appendLine(QString& paragraph, const QString& line)
{
    // "foo" then "bar" gives "foo bar"; a CJK character on only one side of the join still gets
    // the space. The isEmpty checks must come first, as back() and front() need a character.
    if (!paragraph.isEmpty() && !(isCjk(paragraph.back()) && !line.isEmpty() && isCjk(line.front())))
        paragraph += QLatin1Char(' ');
    paragraph += line;
}

QStringList splitParagraphs(const QString& text)
{
    QStringList paragraphs;
    QString current;
    const auto lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = trimmedLine(raw);
        if (line.isEmpty()) {
            // The exchange leaves current empty, so further blank lines in a row add no empty
            // paragraphs.
            if (!current.isEmpty())
                paragraphs.append(std::exchange(current, QString()));
            continue;
        }
        appendLine(current, line);
    }
    // Text that does not end in a blank line still has its last paragraph pending here.
    if (!current.isEmpty())
        paragraphs.append(current);
    return paragraphs;
}

QString joinParagraphs(const QStringList& paragraphs)
{
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace kv

#include "moc_Translator.cpp"
