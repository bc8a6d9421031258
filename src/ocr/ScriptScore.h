#pragma once

#include <QString>
#include <QStringList>

namespace kv {

// UTF-16 code units of a text in each script's ranges (characters outside
// the Basic Multilingual Plane count in none). Latin includes the digits,
// Greek and Cyrillic.
int countLatin(const QString& text);
// The same ranges for one code unit.
bool isLatinScript(QChar c);
bool isKana(QChar c);
bool isHan(QChar c);
bool isHangul(QChar c);
int countKana(const QString& text);
int countHan(const QString& text);
int countHangul(const QString& text);

// "ja", "zh" or "ko" for tags of those primary languages, else empty.
QString cjkFamily(const QString& tag);
int scriptScore(const QString& tag, const QString& text);
// Strictly higher score; a tie keeps the old result.
bool isBetterText(const QString& newTag, const QString& newText, const QString& oldTag, const QString& oldText);

// The languages worth a second pass over a first result: none for non-CJK
// text with at most one CJK character; else one CJK tag per other primary
// language (one tag per other primary language for a blank text).
QStringList languageCandidates(const QString& currentTag, const QString& text, const QStringList& languages);

} // namespace kv
