/*
 * Decides from its spelling alone whether a host may be fetched from. The host is trimmed and
 * lowercased, then tried as an address literal, whose bytes go to the IPv4 or IPv6 range checks.
 * Text that does not parse as an address is compared with local names and suffixes.
 */
#include "app/editor/PublicHosts.h"

#include <array>
#include <cstdint>
#include <string>

#include <gio/gio.h>

#include "app/media/MediaFiles.h"
#include "platform/base/Text.h"
#include "platform/base/Whitespace.h"

namespace kestrow::editor {

namespace {

bool isPublicIPv4(const uint8_t* b) {
  if (b[0] == 0 || b[0] == 10 || b[0] == 127) return false;
  if (b[0] == 169 && b[1] == 254) return false;
  if (b[0] == 172 && (b[1] & 0xF0) == 0x10) return false;
  if (b[0] == 192 && b[1] == 168) return false;
  if ((b[0] & 0xF0) == 0xE0) return false;
  if (b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255) return false;
  return true;
}

bool isPublicIPv6(const uint8_t* b) {
  bool firstFifteenZero = true;
  for (int i = 0; i < 15; ++i) firstFifteenZero = firstFifteenZero && b[i] == 0;
  if (firstFifteenZero && (b[15] == 0 || b[15] == 1)) return false;
  // Clearing the lowest bit lets one test cover both 0xFC and 0xFD.
  if ((b[0] & 0xFE) == 0xFC) return false;
  if (b[0] == 0xFF) return false;
  if (b[0] == 0xFE && b[1] >= 0x80 && b[1] <= 0xBF) return false;
  for (int i = 0; i < 10; ++i) {
    if (b[i] != 0) return true;
  }
  if (b[10] != 0xFF || b[11] != 0xFF) return true;
  // An IPv4 address mapped into IPv6 is judged as that address.
  return isPublicIPv4(b + 12);
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool isPublicLinkPreviewHost(std::string_view host) {
  const std::string name = media::lowercasedPosix(kf::toUtf8(kf::trimmedView(kf::toUtf16(host))));
  if (name.empty()) return false;
  std::string literal = name;
  // GLib parses the bare address only, so URL brackets come off first.
  if (literal.size() >= 2 && literal.front() == '[' && literal.back() == ']') {
    literal = literal.substr(1, literal.size() - 2);
  }
  if (GInetAddress* address = g_inet_address_new_from_string(literal.c_str())) {
    const auto* bytes = g_inet_address_to_bytes(address);
    const bool isV4 = g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4;
    const bool answer = isV4 ? isPublicIPv4(bytes) : isPublicIPv6(bytes);
    // `bytes` points into `address`, so the answer must be computed before this release.
    g_object_unref(address);
    return answer;
  }
  static constexpr std::array<std::string_view, 5> localNames{
      "localhost", "localhost.localdomain", "ip6-localhost", "ip6-loopback", "broadcasthost"};
  for (std::string_view local : localNames) {
    if (name == local) return false;
  }
  return !endsWith(name, ".local") && !endsWith(name, ".localhost") && !endsWith(name, ".internal");
}

}  // namespace kestrow::editor
