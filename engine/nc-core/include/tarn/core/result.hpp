#pragma once
// A value or an error. Engine functions that can fail return this instead of
// throwing; callers test `ok()` before touching `value()`. The error is a
// plain text by default; readers whose errors carry more (a line, a key path)
// name their own error type.

#include <string>
#include <utility>
#include <variant>

namespace tarn {

struct ErrorText {
    std::string text;
};

inline ErrorText make_error(std::string text) { return ErrorText{std::move(text)}; }

template <class T, class E = ErrorText>
class Result {
public:
    Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : data_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(data_); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const& { return std::get<1>(data_); }
    E&& error() && { return std::get<1>(std::move(data_)); }

private:
    std::variant<T, E> data_;
};

// For functions whose success carries nothing.
struct Unit {};

}  // namespace tarn
