#pragma once

#include <string_view>

namespace kestrow::editor {

// Whether `host` (a URL's host: a name, an IPv4 literal or a bracketed IPv6 literal) may be
// fetched from on the user's behalf: loopback, private, link-local and multicast addresses and
// local-only names are refused, every other name is accepted.
[[nodiscard]] bool isPublicLinkPreviewHost(std::string_view host);

}  // namespace kestrow::editor
