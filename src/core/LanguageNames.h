#pragma once

#include <QString>

namespace kv {

// The name a language code ("de", "pt_BR", "zh-Hans") is shown under: its
// native name with a capital first letter, followed by the native territory
// name in parentheses when the code names a region. English, Portuguese and
// Spanish always show their plain names, never a regional variant such as
// "American English". A code no locale knows is returned as it is.
QString languageDisplayName(const QString& code);

} // namespace kv
