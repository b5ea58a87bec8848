#pragma once

#include <stdexcept>

namespace vorne {

// A program file that cannot be loaded; what() reads "FILE: reason".
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vorne
