#pragma once

#include <QString>

namespace kv {

// The 32 characters of an identifier: upper-case letters without I and O,
// digits without 0 and 1, so an id read aloud or copied by hand is unambiguous.
QString idAlphabet();

// A new identifier of 6 characters from idAlphabet().
QString randomId();

// True when text has the form randomId() produces. Ids read from disk name
// folders that are later deleted, so they must pass this test first.
bool isValidId(const QString& text);

} // namespace kv
