#include "app/automation/links/InAppLinkAction.h"

#include <memory>
#include <vector>

#include <glib.h>

namespace kestrow::automation {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPointer = std::unique_ptr<GUri, UriDeleter>;

// One item of a URL query, name and value percent-decoded ("+" stays itself); the value is
// none for an item without "=" or whose escapes do not decode.
struct QueryItem {
  std::string name;
  std::optional<std::string> value;
};

std::optional<std::string> percentDecoded(std::string_view text) {
  gchar* decoded = g_uri_unescape_segment(text.data(), text.data() + text.size(), nullptr);
  if (decoded == nullptr) return std::nullopt;
  std::string result(decoded);
  g_free(decoded);
  return result;
}

std::vector<QueryItem> queryItems(std::string_view query) {
  std::vector<QueryItem> items;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view item = query.substr(start, end - start);
    const size_t equals = item.find('=');
    QueryItem parsed{.name = percentDecoded(item.substr(0, equals)).value_or(""), .value = {}};
    if (equals != std::string_view::npos) parsed.value = percentDecoded(item.substr(equals + 1));
    items.push_back(std::move(parsed));
    start = end + 1;
  }
  return items;
}

}  // namespace

std::optional<InAppLinkAction> InAppLinkAction::parse(std::string_view url) {
  // A NUL inside the text would cut it short for GLib: such a text is no URL.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text(url);
  const UriPointer uri(g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr));
  if (!uri) return std::nullopt;
  const char* scheme = g_uri_get_scheme(uri.get());
  if (scheme == nullptr || g_ascii_strcasecmp(scheme, "kestrow") != 0) return std::nullopt;
  const char* host = g_uri_get_host(uri.get());
  if (host == nullptr || g_ascii_strcasecmp(host, "open") != 0) return std::nullopt;
  const char* query = g_uri_get_query(uri.get());
  if (query == nullptr) return std::nullopt;
  std::optional<std::optional<std::string>> name;
  std::optional<std::optional<std::string>> heading;
  for (QueryItem& item : queryItems(query)) {
    if (item.name == "name" && !name) name = std::move(item.value);
    if (item.name == "heading" && !heading) heading = std::move(item.value);
  }
  // Only the first item of each name counts: an empty first "name" is no name at all.
  if (!name || !*name || (*name)->empty()) return std::nullopt;
  std::optional<std::string> fragment;
  if (heading && *heading && !(*heading)->empty()) fragment = std::move(**heading);
  return InAppLinkAction{OpenNote{.vaultPath = std::move(**name), .fragment = std::move(fragment)}};
}

}  // namespace kestrow::automation
