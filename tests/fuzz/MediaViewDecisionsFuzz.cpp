// A note's media and metadata text through what the media views decide from it: the broken-media
// disposition and its card text, the compact media row, the compact metadata chips and the
// video's play target of a web address. The first byte picks the reader; the rest is the item's
// text (UTF-8, invalid sequences and all). Whatever the text, a disposition's payloads match its
// kind and the card names the lowercased extension; chips stay within their counts; a play target
// of a web address is only ever the reference itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/media/MediaFiles.h"
#include "app/media/views/BrokenMediaDisposition.h"
#include "app/media/views/CompactRows.h"
#include "app/media/views/VideoItemModel.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  namespace views = kestrow::media::views;
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choice = input.byte();
  const std::string text(input.remainingBytes());
  switch (choice % 4) {
    case 0: {
      const auto disposition = views::BrokenMediaDisposition::classify(text);
      using Kind = views::BrokenMediaDisposition::Kind;
      if (disposition.kind == Kind::missing) {
        check(disposition.sourcePath.empty() && disposition.ext.empty(), "a missing payload");
      } else {
        check(!disposition.sourcePath.empty(), "an explicit path without its path");
        check(kestrow::media::lowercasedPosix(disposition.ext) == disposition.ext,
              "an extension not lowercased");
      }
      if (disposition.kind == Kind::importable) {
        check(disposition.ext.empty(), "an importable extension in the payload");
      }
      const std::string card = disposition.cardText();
      check(!card.empty(), "an empty card");
      if (!disposition.ext.empty()) {
        check(card.find("(." + disposition.ext + ")") != std::string::npos,
              "the extension unnamed");
      }
      (void)disposition.accessibilityLabel(text);
      break;
    }
    case 1: {
      const auto row = views::compactMediaRowValues(text);
      check(!row.icon.empty() && !row.label.empty(), "a compact media row without its name");
      break;
    }
    case 2: {
      const auto row = views::compactMetadataRowValues(kf::toUtf16(text));
      check(row.chips.size() <= views::compactShownPairs, "more chips than pairs shown");
      check(row.hiddenPairs >= 0, "a negative count");
      for (const auto& chip : row.chips) {
        check(chip.pills.size() <= views::compactShownTags, "more pills than shown");
        check(chip.hiddenPills >= 0, "a negative pill count");
        if (chip.link) {
          check(kestrow::media::lowercasedPosix(chip.link->substr(0, 4)) == "http",
                "a link that is no web address");
        }
      }
      break;
    }
    default: {
      // Web addresses only: a local name would be looked up in the media folders on disk.
      const std::string address = "https://" + text;
      const auto target = views::videoPlayTarget(address, std::nullopt);
      if (target) {
        check(target->kind == views::VideoPlayTarget::Kind::remote, "a web address played locally");
        check(target->url == address, "a remote target that is not the reference");
      }
      break;
    }
  }
  return 0;
}
