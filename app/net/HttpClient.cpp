/*
 * Provides the public-network host policy and picks the host out of web URLs.
 */
#include "app/net/HttpClient.h"

#include <glib.h>

namespace kestrow::net {

HostPolicy HostPolicy::publicHosts() {
  return {.admitsHost = [](std::string_view host) { return isPublicLinkPreviewHost(host); },
          .admitsAddress =
              [](const PeerAddress& peer) {
                if (const auto* v4 = std::get_if<IPv4Address>(&peer.address)) {
                  return isPublicIPv4Address(*v4);
                }
                // The variant has two alternatives, so what is not IPv4 is IPv6 here.
                return isPublicIPv6Address(std::get<IPv6Address>(peer.address));
              }};
}

std::optional<std::string> hostOfWebURL(std::string_view url) {
  // The parser needs a terminated string, which a view does not promise.
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return std::nullopt;
  std::optional<std::string> host;
  const char* scheme = g_uri_get_scheme(uri);
  const char* name = g_uri_get_host(uri);
  if (scheme != nullptr &&
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      name != nullptr && *name != '\0') {
    host = name;
  }
  g_uri_unref(uri);
  return host;
}

}  // namespace kestrow::net
