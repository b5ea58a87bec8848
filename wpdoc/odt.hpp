// OpenDocument text (what LibreOffice Writer saves) read into the document
// the system loads: the formatting Writer shows, resolved through the
// document's styles, becomes attribute and font changes; what the system
// cannot see is dropped and named.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document.hpp"

namespace vorne::wp {

// A file that is a zip but no readable OpenDocument text, or one too
// large to read.
class OdtError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the bytes begin as a zip file does: the OpenDocument reader
// takes them (and refuses them if they hold no OpenDocument text).
bool looks_like_zip(std::string_view bytes);

struct OdtDocument {
    Document document;
    // What the system cannot see and the reader left out, in the order
    // first met ("tables", "colours", ...); empty when nothing was.
    std::vector<std::string> dropped;
};

// Limits on what is read, against zip bombs and files that only look
// like documents.
constexpr std::size_t odt_file_limit = 64u << 20;
constexpr std::size_t odt_part_limit = 64u << 20;
constexpr std::size_t odt_text_limit = 16u << 20;  // the document's text

// Throws OdtError naming what is wrong.
OdtDocument read_odt(std::string_view bytes);

}  // namespace vorne::wp
