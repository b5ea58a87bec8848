#include "asm/cells.hpp"

namespace vorne::meta {

const char* tag_name(Tag tag) {
    switch (tag) {
    case Tag::Plain: return "a number";
    case Tag::ThreadOrig: return "an unresolved IF, ELSE, WHILE or OF";
    case Tag::ThreadDest: return "an open BEGIN";
    case Tag::ForOrig: return "an open FOR";
    case Tag::CodeOrig: return "an unresolved IF, ELSE, or WHILE,";
    case Tag::CodeDest: return "an open BEGIN,";
    }
    return "a cell";
}

Cell DataStack::pop_cell() {
    if (cells_.empty()) throw StackUnderflow();
    Cell cell = cells_.back();
    cells_.pop_back();
    return cell;
}

std::uint16_t DataStack::pop_plain(const std::string& what) {
    Cell cell = pop_cell();
    if (cell.tag != Tag::Plain)
        throw BuildError(what + " expects a number but found " + tag_name(cell.tag));
    return cell.value;
}

const Cell& DataStack::peek(std::size_t depth) const {
    if (depth >= cells_.size()) throw StackUnderflow();
    return cells_[cells_.size() - 1 - depth];
}

}  // namespace vorne::meta
