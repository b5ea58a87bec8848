// Pages of the page printer written as a PDF document, drawn with cairo in
// a monospaced font (DejaVu Sans Mono, the file the build found), each
// character in its cell.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "pc/page_printer.hpp"


// cairo's handles, named without its header: what includes this one needs no
// cairo (the browser build has none, and prints no PDF).
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace vorne {

class PdfPages {
public:
    // Creates the file (emptying one that is there); nullptr with the
    // reason in `why` when it cannot be.
    static std::unique_ptr<PdfPages> create(const std::filesystem::path& file, std::string& why);
    ~PdfPages();
    PdfPages(const PdfPages&) = delete;
    PdfPages& operator=(const PdfPages&) = delete;

    void draw(const PrintedPage& page);
    // Ends the document and closes the file; false with the reason in `why`
    // when the file could not be written.
    bool finish(std::string& why);

private:
    PdfPages(std::FILE* file, cairo_font_face_t* font);
    // Hands cairo's bytes to the file; false once a write has failed.
    bool write_bytes(const unsigned char* data, unsigned length);

    std::FILE* file_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    double em_advance_ = 0.6;  // the font's advance at size 1
    int write_error_ = 0;      // the errno of the first failed write
};

}  // namespace vorne
