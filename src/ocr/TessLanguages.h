#pragma once

#include <QString>
#include <QStringList>

namespace kv::tess {

// BCP-47 tag of a Tesseract language code ("chi_sim" -> "zh-Hans-CN"); a
// code missing from our table is returned as it is.
QString tagForCode(const QString& code);

// The installed code serving a tag: an exact tag ignoring case, else the
// same primary language; empty when none is installed.
QString codeForTag(const QString& tag, const QStringList& installedCodes);

// True when the tag names no language at all (not merely an uninstalled one).
bool isIllFormedTag(const QString& tag);

// The folder of *.traineddata files: TESSDATA_PREFIX, else Debian's.
QString tessdataFolder();

// Installed recognition languages ("osd" and "equ" are not languages).
QStringList installedCodes(const QString& folder);

// The user's locale languages that are installed, joined with "+", else
// "eng" when installed, else empty.
QString profileCodes(const QStringList& uiLanguages, const QStringList& installedCodes);

// The languages of a recognition without a language tag: the locale's, then
// English and every installed Chinese, Japanese and Korean pack, so that CJK
// text reads as such under any locale (the locale's packs alone read it as
// Latin garbage that no second pass would question).
QString automaticCodes(const QStringList& uiLanguages, const QStringList& installedCodes);

// The pack of the text's CJK script among the codes, when the text holds
// more than one CJK letter and another pack leads them: Tesseract takes the
// leading pack's word breaks (Chinese read under "eng+chi_sim" comes back
// with a space between most letters) and reads CJK best with its pack
// alone. Kana tell Japanese, Hangul Korean, Han alone the first Chinese
// pack (else Japanese). Empty otherwise.
QString scriptCode(const QString& text, const QString& codes);

// The first CJK pack among the codes when a Latin pack leads them
// ("eng+chi_sim": "chi_sim"); empty otherwise.
QString cjkCodeAfterLatin(const QString& codes);

} // namespace kv::tess
