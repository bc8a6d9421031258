#pragma once

#include <QString>

namespace kv {

// Secrets in the configuration file (translation service keys) are stored as
// "dpapi:" followed by Base64 of nonce || ciphertext, sealed with a 32-byte
// per-user key (libsodium secretbox). The key lives in
// $XDG_DATA_HOME/Korvane/secret.key, outside the data folder, so --config
// never moves it; it must be owned by the user and readable by no one else.

// The protected form of plain; "" for "". When the text cannot be protected
// (no usable key) it returns "" and logs a warning that never contains the
// secret: callers must treat "" as "could not be stored".
QString protectString(const QString& plain);

// The plain value of a stored text. A text without the prefix is returned
// unchanged; a blob sealed under another key, or a damaged one, gives "".
QString unprotectString(const QString& text);

// Where the key is kept: $XDG_DATA_HOME (else ~/.local/share) + "/Korvane/secret.key".
QString secretKeyPath();

} // namespace kv
