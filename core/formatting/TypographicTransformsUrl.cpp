#include <algorithm>
#include <string_view>

#include "core/formatting/TypographicTransforms.h"
#include "core/formatting/UrlAuthority.h"
#include "platform/base/CaseFold.h"
#include "platform/base/Unicode.h"
#include "platform/base/Whitespace.h"

namespace kestrow::formatting {

namespace {

// Whether a link detector would take all of `link` (which starts with a web scheme) as one link:
// nothing that ends a link inside, a valid authority, and no trailing punctuation, which
// detectors leave to the sentence around the link.
bool isWholeWebLink(std::u32string_view link, size_t schemeLength) {
  if (std::any_of(link.begin(), link.end(), endsLink)) return false;
  const std::u32string_view afterScheme = link.substr(schemeLength);
  const size_t pathStart = afterScheme.find_first_of(U"/?#");
  if (!isUrlAuthority(afterScheme.substr(0, pathStart))) return false;
  return linkLengthWithoutTrailingPunctuation(link) == link.size();
}

}  // namespace

std::optional<kf::Text> soleURL(kf::TextView text) {
  kf::Text candidate = kf::trimmedWhitespaceAndNewlines(text);
  if (candidate.size() >= 2 && candidate.front() == u'<' && candidate.back() == u'>') {
    candidate =
        kf::trimmedWhitespaceAndNewlines(kf::TextView(candidate).substr(1, candidate.size() - 2));
  }
  if (candidate.empty()) return std::nullopt;
  const kf::Text lowered = kf::lowerPosix(kf::TextView(candidate).substr(0, 8));
  size_t schemeLength = 0;
  if (lowered.starts_with(u"https://")) {
    schemeLength = 8;
  } else if (lowered.starts_with(u"http://")) {
    schemeLength = 7;
  } else {
    return std::nullopt;
  }
  if (!isWholeWebLink(kf::scalars(candidate), schemeLength)) return std::nullopt;
  return candidate;
}

}  // namespace kestrow::formatting
