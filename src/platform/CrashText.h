/*
 * Formats strings and numbers into a buffer the caller owns and pushes the bytes to a file
 * descriptor. Text's appending methods return the object, so a line is built as one chain and then
 * handed to writeText(). Output that does not fit is cut off silently, and each append leaves the
 * buffer NUL-terminated.
 */
#pragma once

// Allocation-free text for the crash path: built in fixed buffers and
// written with write(2) alone.

#include <cstddef>
#include <cstdint>

#include <sys/types.h>
#include <unistd.h>

namespace kv::win::crash {

class Text {
public:
    // One byte is held back for the terminator, so capacity must be at least 1. The buffer is not
    // cleared: data() is a string only after the first append.
    Text(char* buffer, size_t capacity)
        : buffer_(buffer)
        , capacity_(capacity - 1)
    {
    }

    Text& add(const char* s)
    {
        while (s && *s && length_ < capacity_)
            buffer_[length_++] = *s++;
        buffer_[length_] = '\0';
        return *this;
    }

    Text& dec(uint64_t value, int width = 0)
    {
        char digits[24];
        int n = 0;
        do {
            // Digits come out lowest first: 7 with width 2 is stored as "70" and reversed() writes
            // "07". The width must not exceed 24.
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n < width)
            digits[n++] = '0';
        return reversed(digits, n);
    }

    // si_code is negative for signals sent by a process (abort: SI_TKILL).
    Text& signedDec(int64_t value)
    {
        if (value < 0)
            add("-");
        // Negating in unsigned arithmetic is defined even for the smallest int64_t; -6 gives 6.
        return dec(value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value));
    }

    Text& hex(uint64_t value, int width)
    {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (n < width)
            digits[n++] = '0';
        add("0x");
        return reversed(digits, n);
    }

    const char* data() const { return buffer_; }
    size_t size() const { return length_; }

private:
    Text& reversed(const char* digits, int n)
    {
        while (n > 0 && length_ < capacity_)
            buffer_[length_++] = digits[--n];
        buffer_[length_] = '\0';
        return *this;
    }

    char* buffer_;
    size_t capacity_;
    size_t length_ = 0;
};

inline void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

template <size_t N>
void writeLiteral(int fd, const char (&text)[N])
{
    writeAll(fd, text, N - 1);
}

inline void writeText(int fd, const Text& text)
{
    writeAll(fd, text.data(), text.size());
}

} // namespace kv::win::crash
