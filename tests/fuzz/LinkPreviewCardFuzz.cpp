// Arbitrary bytes as a link card's address and its page's video address (from a note and from a
// fetched page): the labels never fail, the compact label is lower case, a card only ever plays
// an https video and only ever opens or copies its own address, and opens only allowed schemes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "app/linkpreview/LinkPreviewCardModel.h"
#include "app/rendered/settings/ExternalURL.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::linkpreview;
  kestrow::fuzz::FuzzInput input(data, size);
  const bool command = input.flag();
  const bool playing = input.flag();
  const bool isVideo = input.flag();
  const std::string url(input.until('\n'));
  const std::string video(input.remainingBytes());

  const std::string compact = compactHostLabel(url);
  if (urlHostAsWritten(url)) {
    check(compact == lowered(compact));
  } else {
    check(compact == url);
  }
  (void)placeholderHostText(url);

  kestrow::vault::LinkPreviewData page{.url = kf::toUtf16(url),
                                       .isVideo = isVideo,
                                       .remoteVideoURL = kf::toUtf16(video)};
  check(cardAccessibilityLabel(page, url).starts_with("Link: "));
  const std::set<std::string> none;
  if (const auto playable = inlinePlayableURL(page, none)) {
    check(isVideo && lowered(*playable).starts_with("https:"));
    check(!inlinePlayableURL(page, {*playable}));
  }
  const LinkTap tap = linkTapOutcome(url, command, &page, playing, none);
  switch (tap.kind) {
    case LinkTap::Kind::copy:
      check(command && tap.address == url);
      break;
    case LinkTap::Kind::play:
      check(!command && !playing && lowered(tap.address).starts_with("https:"));
      break;
    case LinkTap::Kind::open: {
      check(!command && tap.address == url);
      const std::string scheme = lowered(url.substr(0, url.find(':')));
      check(kestrow::rendered::allowedExternalSchemes().contains(scheme));
      break;
    }
    case LinkTap::Kind::nothing:
      check(!command);
      break;
  }
  return 0;
}
