/*
 * Decides from a host's text or an address's bytes alone whether it counts as part of the public
 * network; no name is looked up. A host is trimmed and lowercased, then tried as an IPv4 and as an
 * IPv6 literal, and an address found that way is settled by the range rules. Text that is neither
 * is compared with the local names and suffixes. No state is kept between calls.
 */
#include "app/net/PublicHosts.h"

#include <algorithm>
#include <string>

#include <gio/gio.h>

namespace kestrow::net {

namespace {

// The address of a literal of `family`, copied out of GLib's parser.
template <size_t Size>
std::optional<std::array<uint8_t, Size>> parsedLiteral(std::string_view text,
                                                       GSocketFamily family) {
  // GLib reads a NUL-terminated string, which a view does not promise, so the text is copied
  // first.
  const std::string literal(text);
  GInetAddress* address = g_inet_address_new_from_string(literal.c_str());
  if (address == nullptr) return std::nullopt;
  std::optional<std::array<uint8_t, Size>> bytes;
  // The parser takes literals of both families, so the family has to be compared: "::1" asked for
  // as IPv4 gives none.
  if (g_inet_address_get_family(address) == family &&
      g_inet_address_get_native_size(address) == Size) {
    bytes.emplace();
    std::copy_n(g_inet_address_to_bytes(address), Size, bytes->begin());
  }
  g_object_unref(address);
  return bytes;
}

// The sizes are compared first because a longer suffix would make the subtraction wrap and
// `substr` throw.
bool hostEndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string trimmedLowercaseHost(std::string_view host) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!host.empty() && blank(host.front())) host.remove_prefix(1);
  while (!host.empty() && blank(host.back())) host.remove_suffix(1);
  std::string name(host);
  // Host names are ASCII (internationalised names travel in their "xn--" form); other bytes
  // stay as they are and make a name that matches no local one.
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

}  // namespace

std::optional<IPv4Address> parseIPv4Address(std::string_view text) {
  const auto bytes = parsedLiteral<4>(text, G_SOCKET_FAMILY_IPV4);
  if (!bytes) return std::nullopt;
  return IPv4Address{*bytes};
}

std::optional<IPv6Address> parseIPv6Address(std::string_view text) {
  const auto bytes = parsedLiteral<16>(text, G_SOCKET_FAMILY_IPV6);
  if (!bytes) return std::nullopt;
  return IPv6Address{*bytes};
}

bool isPublicIPv4Address(const IPv4Address& address) {
  const auto& b = address.bytes;
  if (b[0] == 0 || b[0] == 10 || b[0] == 127) return false;
  if (b[0] == 169 && b[1] == 254) return false;
  // The mask keeps the upper half of the second byte, so 16 to 31 match: 172.20 has 20 = 0x14,
  // which gives 0x10 and is refused, while 172.32 gives 0x20 and passes.
  if (b[0] == 172 && (b[1] & 0xF0) == 0x10) return false;
  if (b[0] == 192 && b[1] == 168) return false;
  if ((b[0] & 0xF0) == 0xE0) return false;
  if (b[0] == 255 && b[1] == 255 && b[2] == 255 && b[3] == 255) return false;
  return true;
}

bool isPublicIPv6Address(const IPv6Address& address) {
  const auto& b = address.bytes;
  const bool firstFifteenZero =
      std::all_of(b.begin(), b.begin() + 15, [](uint8_t v) { return v == 0; });
  if (firstFifteenZero && (b[15] == 0 || b[15] == 1)) return false;
  if ((b[0] & 0xFE) == 0xFC) return false;
  if (b[0] == 0xFF) return false;
  if (b[0] == 0xFE && b[1] >= 0x80 && b[1] <= 0xBF) return false;
  // From here on only the mapped form, ten zero bytes and then FF FF, can still be refused, so the
  // range tests above have to come before these returns.
  if (std::any_of(b.begin(), b.begin() + 10, [](uint8_t v) { return v != 0; })) return true;
  if (b[10] != 0xFF || b[11] != 0xFF) return true;
  // An IPv4 address mapped into IPv6 is judged as that address.
  return isPublicIPv4Address(IPv4Address{{b[12], b[13], b[14], b[15]}});
}

bool isPublicLinkPreviewHost(std::string_view host) {
  const std::string name = trimmedLowercaseHost(host);
  if (name.empty()) return false;
  std::string_view literal = name;
  // Brackets come off for the parsers only: "[::1]" is read as "::1" and refused.
  if (literal.size() >= 2 && literal.front() == '[' && literal.back() == ']') {
    literal = literal.substr(1, literal.size() - 2);
  }
  if (const auto v4 = parseIPv4Address(literal)) return isPublicIPv4Address(*v4);
  if (const auto v6 = parseIPv6Address(literal)) return isPublicIPv6Address(*v6);
  static constexpr std::array<std::string_view, 5> localNames{
      "localhost", "localhost.localdomain", "ip6-localhost", "ip6-loopback", "broadcasthost"};
  if (std::find(localNames.begin(), localNames.end(), name) != localNames.end()) return false;
  // The dot belongs to the suffix: "printer.local" is refused, "mylocal" is not.
  return !hostEndsWith(name, ".local") && !hostEndsWith(name, ".localhost") &&
         !hostEndsWith(name, ".internal");
}

}  // namespace kestrow::net
