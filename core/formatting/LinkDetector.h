#pragma once

#include <vector>

#include "platform/base/Text.h"

namespace kestrow::formatting {

// One link found in text: where it lies (UTF-16 units) and the absolute URL it stands for.
struct LinkMatch {
  kf::Range range;
  kf::Text url;

  bool operator==(const LinkMatch&) const = default;
};

// The links in note text, in text order, disjoint and inside the text:
// - "http://", "https://" and "ftp://" links (any case), URL as written;
// - hosts starting with "www.", URL with "http://" in front;
// - bare domains whose last label is a common top-level domain, URL with "http://" in front;
// - e-mail addresses, URL with "mailto:" in front.
// A link ends at whitespace or a delimiter ("<>\"`{}|\\^"), and the punctuation a sentence puts
// after it (".,;:!?'" and unbalanced ")") stays outside. Hosts follow the same rules as the
// typographic transforms' URL test. Safe on any thread.
[[nodiscard]] std::vector<LinkMatch> detectLinks(kf::TextView text);

}  // namespace kestrow::formatting
