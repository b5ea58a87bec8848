// DOS error codes as the services return them in AX with the carry flag set,
// and a value-or-error result for the code that produces them.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>

namespace vorne {

enum class DosError : uint16_t {
    InvalidFunction = 0x01,
    FileNotFound = 0x02,
    PathNotFound = 0x03,
    TooManyOpenFiles = 0x04,
    AccessDenied = 0x05,
    InvalidHandle = 0x06,
    ArenaDestroyed = 0x07,
    InsufficientMemory = 0x08,
    InvalidBlock = 0x09,
    InvalidAccessCode = 0x0C,
    InvalidData = 0x0D,
    InvalidDrive = 0x0F,
    CurrentDirectory = 0x10,
    NotSameDevice = 0x11,
    NoMoreFiles = 0x12,
};

template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(DosError error) : state_(error) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    DosError error() const { return std::get<1>(state_); }

private:
    std::variant<T, DosError> state_;
};

}  // namespace vorne
