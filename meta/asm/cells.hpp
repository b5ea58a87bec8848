#pragma once
// The cross-compiler's data stack: 16-bit cells, each carrying what laid it,
// so that a structure word can refuse an address left by the wrong partner.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorne::meta {

// A mistake in the source being built. The compiler adds the file and line.
class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Taking a cell from an empty stack; the compiler names the word that did.
class StackUnderflow : public BuildError {
public:
    StackUnderflow() : BuildError("stack underflow") {}
};

// What a cell on the stack stands for. Plain cells are ordinary numbers;
// the others are compile-time addresses left by a structure word.
enum class Tag : std::uint8_t {
    Plain,
    ThreadOrig,  // a branch cell to patch: IF ELSE WHILE OF
    ThreadDest,  // a loop start: BEGIN
    ForOrig,     // the cell after (FOR), resolved by NEXT
    CodeOrig,    // a jump displacement byte to patch: IF, ELSE, WHILE,
    CodeDest,    // a machine-code loop start: BEGIN,
};

const char* tag_name(Tag tag);

struct Cell {
    std::uint16_t value = 0;
    Tag tag = Tag::Plain;
};

class DataStack {
public:
    void push(std::uint16_t value, Tag tag = Tag::Plain) { cells_.push_back({value, tag}); }
    void push(Cell cell) { cells_.push_back(cell); }

    Cell pop_cell();
    std::uint16_t pop() { return pop_cell().value; }
    // Pops a cell and refuses it unless it is a plain number.
    std::uint16_t pop_plain(const std::string& what);
    // The cell `depth` places below the top (0 = top).
    const Cell& peek(std::size_t depth = 0) const;

    std::size_t depth() const { return cells_.size(); }
    const std::vector<Cell>& cells() const { return cells_; }
    void clear() { cells_.clear(); }

private:
    std::vector<Cell> cells_;
};

}  // namespace vorne::meta
