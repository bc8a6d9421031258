#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace kv::fuzz {

// The fuzzer's input as bytes, without a copy.
inline QByteArray inputBytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Ends the run as a finding: what the reader gave breaks a promise it makes.
[[noreturn]] void broken(const char* what);

} // namespace kv::fuzz
