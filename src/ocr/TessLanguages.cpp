/*
 * Translates between Tesseract pack codes and language tags, finds the installed packs and chooses
 * which of them to read with. A set of packs travels as codes joined with "+", the first one
 * leading. automaticCodes extends the set of profileCodes, which maps each locale language through
 * codeForTag; scriptCode and cjkCodeAfterLatin pick one CJK pack out of such a set for a further
 * reading.
 */
#include "ocr/TessLanguages.h"

#include "ocr/RapidOcrState.h"
#include "ocr/ScriptScore.h"

#include <QDir>
#include <QLocale>

#include <utility>

namespace kv::tess {
namespace {

bool isCjkCode(const QString& code)
{
    return code.startsWith("chi_") || code.startsWith("jpn") || code.startsWith("kor");
}

// isIllFormedTag reads this table too, so a row added here also makes its language count as known.
const std::pair<const char*, const char*> kCodes[] = {
    {"eng", "en-US"}, {"chi_sim", "zh-Hans-CN"}, {"chi_tra", "zh-Hant-TW"}, {"jpn", "ja-JP"}, {"kor", "ko-KR"},
    {"deu", "de-DE"}, {"fra", "fr-FR"},          {"spa", "es-ES"},          {"ita", "it-IT"}, {"por", "pt-BR"},
    {"rus", "ru-RU"}, {"nld", "nl-NL"},          {"pol", "pl-PL"},          {"ces", "cs-CZ"}, {"tur", "tr-TR"},
    {"vie", "vi-VN"}, {"swe", "sv-SE"},          {"fin", "fi-FI"},          {"lit", "lt-LT"}, {"ukr", "uk-UA"},
    {"dan", "da-DK"}, {"nor", "nb-NO"},          {"hun", "hu-HU"},          {"ron", "ro-RO"}, {"ell", "el-GR"},
    {"ara", "ar-SA"}, {"heb", "he-IL"},          {"hin", "hi-IN"},          {"tha", "th-TH"}, {"ind", "id-ID"},
};

} // namespace

QString tagForCode(const QString& code)
{
    for (const auto& [c, tag] : kCodes)
        if (code == QLatin1String(c))
            return QString::fromLatin1(tag);
    return code;
}

QString codeForTag(const QString& tag, const QStringList& installed)
{
    // The exact pass covers the whole list before the looser one starts: "zh-Hant-TW" gets chi_tra
    // even where chi_sim is listed first. A pack code given in place of a tag matches here as
    // well.
    for (const QString& code : installed)
        if (tagForCode(code).compare(tag, Qt::CaseInsensitive) == 0 || code.compare(tag, Qt::CaseInsensitive) == 0)
            return code;
    const QString primary = primaryLanguage(tag);
    for (const QString& code : installed)
        if (primaryLanguage(tagForCode(code)) == primary)
            return code;
    return {};
}

bool isIllFormedTag(const QString& tag)
{
    for (const auto& [c, t] : kCodes)
        if (primaryLanguage(QString::fromLatin1(t)) == primaryLanguage(tag))
            return false;
    // QLocale falls back to the C locale for a name it does not know, which is how an unknown
    // language shows.
    return QLocale(tag).language() == QLocale::C;
}

QString tessdataFolder()
{
    const QString env = qEnvironmentVariable("TESSDATA_PREFIX");
    return env.isEmpty() ? QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") : env;
}

QStringList installedCodes(const QString& folder)
{
    QStringList codes;
    // Sorted by name, so codeForTag's choice among packs of one language does not depend on the
    // folder's order.
    for (const QString& f : QDir(folder).entryList({"*.traineddata"}, QDir::Files | QDir::Readable, QDir::Name)) {
        const QString code = f.chopped(int(qstrlen(".traineddata")));
        if (code != "osd" && code != "equ")
            codes.append(code);
    }
    return codes;
}

QString profileCodes(const QStringList& uiLanguages, const QStringList& installed)
{
    QStringList codes;
    for (const QString& lang : uiLanguages) {
        const QString code = codeForTag(lang, installed);
        // Two locale languages can share a pack ("en-US" and "en-GB" both give eng); it is listed
        // once, at its first place.
        if (!code.isEmpty() && !codes.contains(code))
            codes.append(code);
    }
    if (codes.isEmpty() && installed.contains("eng"))
        codes.append("eng");
    return codes.join('+');
}

QString automaticCodes(const QStringList& uiLanguages, const QStringList& installed)
{
    // Skipping empty parts turns an empty profile into an empty list, not a list of one empty
    // code.
    QStringList codes = profileCodes(uiLanguages, installed).split('+', Qt::SkipEmptyParts);
    for (const QString& code : installed) {
        if ((isCjkCode(code) || code == "eng") && !code.endsWith("_vert") && !codes.contains(code))
            codes.append(code);
    }
    return codes.join('+');
}

QString scriptCode(const QString& text, const QString& codes)
{
    const int kana = countKana(text), hangul = countHangul(text), han = countHan(text);
    QStringList list = codes.split('+', Qt::SkipEmptyParts);
    if (kana + hangul + han <= 1 || list.isEmpty() || isCjkCode(list.front()))
        return {};
    const QStringList wanted = kana > 0 ? QStringList{"jpn"}
                               : hangul > han ? QStringList{"kor"}
                                              : QStringList{"chi_sim", "chi_tra", "jpn"};
    // The order of wanted outweighs the order of the codes: "eng+chi_tra+chi_sim" with Han text
    // gives chi_sim.
    for (const QString& prefix : wanted)
        for (const QString& code : list)
            if (code.startsWith(prefix))
                return code;
    return {};
}

QString cjkCodeAfterLatin(const QString& codes)
{
    const QStringList list = codes.split('+', Qt::SkipEmptyParts);
    if (list.isEmpty() || isCjkCode(list.front()))
        return {};
    for (const QString& code : list)
        if (isCjkCode(code))
            return code;
    return {};
}

} // namespace kv::tess
