#include "odt_package.hpp"

#include <cstring>
#include <libxml/parser.h>
#include <zip.h>

#include "odt.hpp"

namespace vorne::wp::odt {
namespace {

constexpr std::string_view text_mimetype = "application/vnd.oasis.opendocument.text";
constexpr std::string_view other_mimetype = "application/vnd.oasis.opendocument.";

struct ZipClose {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct ParserFree {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

std::unique_ptr<zip_t, ZipClose> open_zip(std::string_view bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (source) zip_source_free(source);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw OdtError("not a readable zip file (" + why + ")");
    }
    zip_error_fini(&error);
    return std::unique_ptr<zip_t, ZipClose>(archive);
}

// A part's bytes, read no further than the limit whatever its header
// claims; nullopt when the package has no such part.
std::optional<std::string> read_part(zip_t* archive, const char* name) {
    if (zip_name_locate(archive, name, 0) < 0) return std::nullopt;
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen(archive, name, 0));
    if (!file) throw OdtError(std::string(name) + " cannot be unpacked (" + zip_strerror(archive) + ")");
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) throw OdtError(std::string(name) + " cannot be unpacked (" + zip_file_strerror(file.get()) + ")");
        if (n == 0) return bytes;
        if (bytes.size() + std::size_t(n) > odt_part_limit) {
            throw OdtError(std::string(name) + " unpacks to more than " + std::to_string(odt_part_limit >> 20) +
                           " MB, more than a program's text can be");
        }
        bytes.append(buffer, std::size_t(n));
    }
}

XmlDocument parse_xml(const std::string& bytes, const char* name) {
    std::unique_ptr<xmlParserCtxt, ParserFree> context(xmlNewParserCtxt());
    if (!context) throw OdtError("no memory to read the XML");
    // No network, no entity expansion, no messages of libxml2's own:
    // the first error is reported below, with its line.
    xmlDoc* doc = xmlCtxtReadMemory(context.get(), bytes.data(), int(bytes.size()), name, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (!doc || !context->wellFormed) {
        if (doc) xmlFreeDoc(doc);
        const xmlError* error = xmlCtxtGetLastError(context.get());
        std::string why = error && error->message ? error->message : "not well-formed";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        const int line = error ? error->line : 0;
        throw OdtError(std::string(name) + ":" + std::to_string(line) + ": broken XML: " + why);
    }
    return XmlDocument(doc);
}

}  // namespace

Package open_package(std::string_view bytes) {
    if (bytes.size() > odt_file_limit) {
        throw OdtError("is larger than " + std::to_string(odt_file_limit >> 20) + " MB, more than a program can be");
    }
    auto archive = open_zip(bytes);
    const std::optional<std::string> mimetype = read_part(archive.get(), "mimetype");
    if (!mimetype) throw OdtError("a zip file without a mimetype: not an OpenDocument file");
    if (mimetype->compare(0, text_mimetype.size(), text_mimetype) != 0) {
        if (mimetype->compare(0, other_mimetype.size(), other_mimetype) == 0) {
            throw OdtError("an OpenDocument " + mimetype->substr(other_mimetype.size()) + ", not a text document");
        }
        throw OdtError("a zip file of type '" + mimetype->substr(0, 80) + "': not an OpenDocument text");
    }
    const std::optional<std::string> content = read_part(archive.get(), "content.xml");
    if (!content) throw OdtError("an OpenDocument text without its content (no content.xml)");
    Package package;
    package.content = parse_xml(*content, "content.xml");
    if (const std::optional<std::string> styles = read_part(archive.get(), "styles.xml")) {
        package.styles = parse_xml(*styles, "styles.xml");
    }
    return package;
}

bool is(const xmlNode* node, const char* space, const char* name) {
    return node && node->type == XML_ELEMENT_NODE && in(node, space) &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool in(const xmlNode* node, const char* space) {
    return node->ns && node->ns->href && std::strcmp(reinterpret_cast<const char*>(node->ns->href), space) == 0;
}

std::optional<std::string> attribute(const xmlNode* node, const char* space, const char* name) {
    xmlChar* value = xmlGetNsProp(node, reinterpret_cast<const xmlChar*>(name), reinterpret_cast<const xmlChar*>(space));
    if (!value) return std::nullopt;
    std::string result(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return result;
}

const xmlNode* child(const xmlNode* node, const char* space, const char* name) {
    if (!node) return nullptr;
    for (const xmlNode* c = node->children; c; c = c->next) {
        if (is(c, space, name)) return c;
    }
    return nullptr;
}

}  // namespace vorne::wp::odt
