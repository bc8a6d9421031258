#pragma once

#include <QMetaType>
#include <QString>

#include <utility>

namespace kv {

// The value of every asynchronous operation of text recognition and
// translation: a success with its value, or a failure with a message that is
// ready to be shown to the user unchanged.
template <typename T>
struct Result {
    bool ok = false;
    T value{};
    QString error;
};

template <typename T>
Result<T> failureResult(QString error) {
    Result<T> r;
    r.error = std::move(error);
    return r;
}

template <typename T>
Result<T> successResult(T value) {
    Result<T> r;
    r.ok = true;
    r.value = std::move(value);
    return r;
}

}  // namespace kv
