#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Which hosts the application may reach on the user's behalf when a note names a web address:
// only the public network. Loopback, private, link-local and multicast addresses and local-only
// names are refused. Pure; any thread.
namespace kestrow::net {

struct IPv4Address {
  std::array<uint8_t, 4> bytes{};
  bool operator==(const IPv4Address&) const = default;
};

struct IPv6Address {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const IPv6Address&) const = default;
};

// Address literals in their standard text forms; none for anything else (names, "127.1").
[[nodiscard]] std::optional<IPv4Address> parseIPv4Address(std::string_view text);
[[nodiscard]] std::optional<IPv6Address> parseIPv6Address(std::string_view text);

// Not public: 0/8, 10/8, 127/8, 169.254/16, 172.16/12, 192.168/16, 224/4 and 255.255.255.255.
[[nodiscard]] bool isPublicIPv4Address(const IPv4Address& address);
// Not public: ::, ::1, fc00::/7, ff00::/8, fe80::/10, and an IPv4-mapped address whose IPv4
// address is not public.
[[nodiscard]] bool isPublicIPv6Address(const IPv6Address& address);

// Whether `host` (a URL's host: a name, an IPv4 literal or a bracketed IPv6 literal; spaces and
// tabs around it and letter case do not count) may be fetched from. Literals follow the
// address rules; the local names ("localhost", "localhost.localdomain", "ip6-localhost",
// "ip6-loopback", "broadcasthost", and names ending in ".local", ".localhost" or ".internal")
// are refused; every other name is accepted here; what it resolves to is the HTTP client's
// check.
[[nodiscard]] bool isPublicLinkPreviewHost(std::string_view host);

}  // namespace kestrow::net
