// The parts of an OpenDocument package: the zip (libzip) and its XML
// files (libxml2), held for as long as the reader walks them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <libxml/tree.h>

namespace vorne::wp::odt {

// The namespaces of the elements and attributes the reader looks at.
namespace ns {
constexpr const char* office = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* style = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr const char* text = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* fo = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
constexpr const char* svg = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
constexpr const char* table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char* draw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
}  // namespace ns

struct XmlFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlFree>;

// The mimetype, content.xml and styles.xml of a package, parsed. Throws
// OdtError for a file that is not a zip, a zip that is no OpenDocument
// text, a part that is too large, and XML that does not parse.
struct Package {
    XmlDocument content;
    XmlDocument styles;  // null when the package has none
};
Package open_package(std::string_view bytes);

// Element and attribute access by namespace and local name.
bool is(const xmlNode* node, const char* space, const char* name);
bool in(const xmlNode* node, const char* space);
std::optional<std::string> attribute(const xmlNode* node, const char* space, const char* name);
const xmlNode* child(const xmlNode* node, const char* space, const char* name);

}  // namespace vorne::wp::odt
