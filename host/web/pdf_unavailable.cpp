// The browser build has no cairo and makes no PDF pages: a printer named
// NAME.pdf is refused when it opens, and the run goes on without it.
#include "pc/pdf_pages.hpp"

namespace vorne {

std::unique_ptr<PdfPages> PdfPages::create(const std::filesystem::path&, std::string& why) {
    why = "PDF pages are not made in the browser; print to a file";
    return nullptr;
}

PdfPages::~PdfPages() = default;
void PdfPages::draw(const PrintedPage&) {}
bool PdfPages::finish(std::string&) { return true; }

}  // namespace vorne
