#include "pc/pdf_pages.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cerrno>
#include <cstring>

#include "pc/cp437.hpp"

namespace vorne {

namespace {

// The font is the file the build found (VORNE_PRINTER_FONT), read with
// FreeType: no other font stands in for it unnoticed.
constexpr const char* kFontFile = VORNE_PRINTER_FONT;
// The baseline's place in a line's height: the font's ascent fits above it.
constexpr double kBaseline = 0.78;
// The font's size in a line's height: 10.8 points on the 12 of 6 lines to
// the inch, a little air between the lines as on a typewriter's page.
constexpr double kHeight = 0.9;

// The FreeType face behind a cairo font face, released with it.
struct FreeTypeFont {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFont() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

const cairo_user_data_key_t kFreeTypeKey{};

cairo_font_face_t* load_font(std::string& why) {
    auto font = std::make_unique<FreeTypeFont>();
    if (FT_Init_FreeType(&font->library) != 0 || FT_New_Face(font->library, kFontFile, 0, &font->face) != 0) {
        why = std::string("font ") + kFontFile + " cannot be read";
        return nullptr;
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(font->face, 0);
    if (cairo_font_face_set_user_data(face, &kFreeTypeKey, font.get(),
                                      [](void* data) { delete static_cast<FreeTypeFont*>(data); }) !=
        CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        why = std::string("font ") + kFontFile + " cannot be used";
        return nullptr;
    }
    font.release();  // the face owns it now
    return face;
}

}  // namespace

std::unique_ptr<PdfPages> PdfPages::create(const std::filesystem::path& file, std::string& why) {
    cairo_font_face_t* font = load_font(why);
    if (!font) return nullptr;
    std::FILE* out = std::fopen(file.c_str(), "wbe");  // close-on-exec: no printer command inherits it
    if (!out) {
        why = std::strerror(errno);
        cairo_font_face_destroy(font);
        return nullptr;
    }
    std::unique_ptr<PdfPages> pages(new PdfPages(out, font));
    if (cairo_surface_status(pages->surface_) != CAIRO_STATUS_SUCCESS || cairo_status(pages->cr_) != CAIRO_STATUS_SUCCESS) {
        why = cairo_status_to_string(cairo_surface_status(pages->surface_));
        return nullptr;
    }
    return pages;
}

PdfPages::PdfPages(std::FILE* file, cairo_font_face_t* font) : file_(file) {
    auto write = [](void* self, const unsigned char* data, unsigned length) {
        return static_cast<PdfPages*>(self)->write_bytes(data, length) ? CAIRO_STATUS_SUCCESS
                                                                       : CAIRO_STATUS_WRITE_ERROR;
    };
    surface_ = cairo_pdf_surface_create_for_stream(write, this, PagePrinter::kPageWidth, PagePrinter::kPageHeight);
    cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "vorne");
    cr_ = cairo_create(surface_);
    cairo_set_font_face(cr_, font);
    cairo_font_face_destroy(font);  // the context holds it
    cairo_set_font_size(cr_, 1);
    cairo_text_extents_t extents;
    cairo_text_extents(cr_, "0", &extents);
    if (extents.x_advance > 0) em_advance_ = extents.x_advance;
}

PdfPages::~PdfPages() {
    if (cr_) cairo_destroy(cr_);
    if (surface_) cairo_surface_destroy(surface_);
    if (file_) std::fclose(file_);
}

bool PdfPages::write_bytes(const unsigned char* data, unsigned length) {
    if (write_error_ != 0) return false;
    if (std::fwrite(data, 1, length, file_) != length) {
        write_error_ = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

// Each character is drawn at its cell, the font as wide as makes its
// advance the cell's width, so that the columns stay true whatever the
// pitch, and as tall as the line, as a printer's condensed characters are
// narrower but no lower than its others.
void PdfPages::draw(const PrintedPage& page) {
    cairo_set_source_rgb(cr_, 0, 0, 0);
    double pitch = 0;
    for (const PlacedChar& c : page.chars) {
        if (c.pitch != pitch) {
            pitch = c.pitch;
            cairo_matrix_t size;
            cairo_matrix_init_scale(&size, PagePrinter::kPointsPerInch / pitch / em_advance_,
                                    page.line_height * kHeight);
            cairo_set_font_matrix(cr_, &size);
        }
        std::string glyph;
        append_utf8(glyph, cp437_to_unicode(c.code));
        cairo_move_to(cr_, PagePrinter::kLeftMargin + c.x, (c.line + kBaseline) * page.line_height);
        cairo_show_text(cr_, glyph.c_str());
    }
    cairo_show_page(cr_);
}

bool PdfPages::finish(std::string& why) {
    cairo_destroy(cr_);
    cr_ = nullptr;
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    const bool closed = std::fclose(file_) == 0;
    const int close_error = errno;
    file_ = nullptr;
    if (write_error_ != 0) why = std::strerror(write_error_);
    else if (status != CAIRO_STATUS_SUCCESS) why = cairo_status_to_string(status);
    else if (!closed) why = std::strerror(close_error);
    else return true;
    return false;
}

}  // namespace vorne
