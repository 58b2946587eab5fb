/*
 * Parses a page into a tree, gathers candidates for its preview in one depth-first walk, and then
 * chooses among them. The walk stores raw strings in a PageReading; readLinkMetadata picks the
 * title and makes the addresses absolute. Choosing waits until the walk is over because a
 * preferred candidate, such as "og:title", may come after a weaker one. The libxml2 tree lives
 * only within readLinkMetadata, so what is kept from it is copied.
 */
#include "app/linkpreview/LinkMetadataReader.h"

#include <climits>
#include <cstring>

#include <glib.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace kestrow::linkpreview {

namespace {

// A page's nodes past this depth are not looked at (a page nested deeper is hostile).
constexpr int maxReadDepth = 256;

// An absent attribute and an empty one both give empty text. xmlGetProp returns an allocated
// string, which must be released with xmlFree once copied.
std::string attributeOf(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string asciiLowercase(std::string text) {
  for (char& c : text) c = g_ascii_tolower(c);
  return text;
}

// White space runs made one space, ends trimmed.
std::string collapsedText(std::string_view text) {
  std::string result;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // White space only marks a space as due; it is written when the next other character
      // arrives. Leading and trailing runs therefore vanish: "  a \n b " gives "a b".
      space = !result.empty();
      continue;
    }
    if (space) result.push_back(' ');
    space = false;
    result.push_back(c);
  }
  return result;
}

bool namesIcon(const std::string& rel) {
  const std::string lowered = asciiLowercase(rel);
  size_t start = 0;
  while (start < lowered.size()) {
    // Whole words are compared: "shortcut ICON" matches by its second word, "apple-touch-icon"
    // does not. For the last word the search finds no separator, and the minimum turns that into
    // the text's length, which ends the loop.
    const size_t end = std::min(lowered.find_first_of(" \t\n\r\f", start), lowered.size());
    if (lowered.compare(start, end - start, "icon") == 0) return true;
    start = end + 1;
  }
  return false;
}

struct PageReading {
  std::optional<std::string> ogTitle;
  std::optional<std::string> title;
  std::optional<std::string> image;
  std::optional<std::string> video;
  std::optional<std::string> icon;
  // Set by any "og:type" that begins with "video" and not cleared by a later one.
  bool videoType = false;
};

void readMeta(xmlNode* node, PageReading& reading) {
  std::string key = attributeOf(node, "property");
  if (key.empty()) key = attributeOf(node, "name");
  key = asciiLowercase(key);
  const std::string content = attributeOf(node, "content");
  // Leaving before a field is touched keeps an empty "og:image" from blocking a filled one further
  // on.
  if (content.empty()) return;
  const auto take = [&content](std::optional<std::string>& field) {
    // The first value wins, and the forms of a key share one field, so page order decides between
    // "og:image" and "og:image:secure_url".
    if (!field) field = content;
  };
  if (key == "og:title") {
    take(reading.ogTitle);
  } else if (key == "og:image" || key == "og:image:url" || key == "og:image:secure_url") {
    take(reading.image);
  } else if (key == "og:video" || key == "og:video:url" || key == "og:video:secure_url") {
    take(reading.video);
  } else if (key == "og:type") {
    reading.videoType = reading.videoType || asciiLowercase(content).starts_with("video");
  }
}

void readNodes(xmlNode* first, PageReading& reading, int depth) {
  if (depth > maxReadDepth) return;
  // Siblings are walked in a loop and only children recurse, so the call stack grows with nesting,
  // not with the length of the page.
  for (xmlNode* node = first; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    const std::string name = asciiLowercase(reinterpret_cast<const char*>(node->name));
    if (name == "meta") {
      readMeta(node, reading);
    } else if (name == "title" && !reading.title) {
      xmlChar* content = xmlNodeGetContent(node);
      if (content != nullptr) {
        std::string text = collapsedText(reinterpret_cast<const char*>(content));
        // A blank title leaves the field unset, so a later title element can still fill it.
        if (!text.empty()) reading.title = std::move(text);
        xmlFree(content);
      }
    } else if (name == "link" && !reading.icon && namesIcon(attributeOf(node, "rel"))) {
      std::string href = attributeOf(node, "href");
      if (!href.empty()) reading.icon = std::move(href);
    }
    readNodes(node->children, reading, depth + 1);
  }
}

// `reference` made absolute against `base`; none unless it is an http(s) address.
std::optional<std::string> resolvedWebURL(std::string_view base,
                                          const std::optional<std::string>& reference) {
  if (!reference) return std::nullopt;
  const std::string trimmed = collapsedText(*reference);
  if (trimmed.empty()) return std::nullopt;
  const std::string baseText(base);
  gchar* resolved =
      g_uri_resolve_relative(baseText.c_str(), trimmed.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string text(resolved);
  g_free(resolved);
  // The scheme is tested after resolving, because a relative reference takes its scheme from the
  // page; a "data:" reference keeps its own and is dropped.
  const std::string scheme = asciiLowercase(text.substr(0, text.find(':')));
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return text;
}

}  // namespace

LinkPageMetadata readLinkMetadata(std::string_view html, std::string_view pageURL) {
  PageReading reading;
  // The parser takes the length as an int, so a longer page is skipped like an empty one. The code
  // below still runs and can yield the default icon address.
  if (!html.empty() && html.size() < static_cast<size_t>(INT_MAX)) {
    htmlDocPtr document =
        htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, nullptr,
                       HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                           HTML_PARSE_RECOVER | HTML_PARSE_COMPACT);
    if (document != nullptr) {
      readNodes(xmlDocGetRootElement(document), reading, 0);
      xmlFreeDoc(document);
    }
  }
  LinkPageMetadata metadata;
  metadata.title = reading.ogTitle ? std::optional(collapsedText(*reading.ogTitle)) : reading.title;
  // An "og:title" of white space alone collapses to empty text and gives way to the title element.
  if (metadata.title && metadata.title->empty()) metadata.title = reading.title;
  metadata.imageURL = resolvedWebURL(pageURL, reading.image);
  metadata.remoteVideoURL = resolvedWebURL(pageURL, reading.video);
  metadata.iconURL = resolvedWebURL(
      pageURL, reading.icon ? reading.icon : std::optional<std::string>("/favicon.ico"));
  // A video address counts only once resolved; if it was dropped, "og:type" alone decides.
  metadata.isVideo = metadata.remoteVideoURL.has_value() || reading.videoType;
  return metadata;
}

}  // namespace kestrow::linkpreview
