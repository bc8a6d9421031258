#pragma once

#include <QChar>

namespace kv {

// Whether a UTF-16 code unit belongs to the CJK scripts: Hangul, Han, kana,
// CJK punctuation and the full-width forms. Lines of these scripts are joined
// without a space; surrogates are never counted.
bool isCjk(QChar c);

} // namespace kv
