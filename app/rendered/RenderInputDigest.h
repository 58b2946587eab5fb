#pragma once

#include <cstdint>
#include <optional>

#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}

namespace kestrow::rendered {

// Four hashes that together stand for every input of one rebuild of a rendered note but the
// words that only a find line's whole-text reading reads (the instance checks those against the
// readings it keeps); equal digests mean the rebuild can be skipped. In-process values only,
// never stored.
struct RenderInputDigest {
  int64_t structureFold = 0;
  int64_t prefHash = 0;
  int64_t footnoteHash = 0;
  int64_t transformConfigHash = 0;

  bool operator==(const RenderInputDigest&) const = default;
};

// The resolved note an item links to when its whole content is one note link.
struct SoleNoteLink {
  kf::Text path;
  std::optional<kf::Text> fragment;

  bool operator==(const SoleNoteLink&) const = default;
};

// The link of an item whose segments are one resolved note link and otherwise only blank
// literal text (spaces and tabs); none for any styled run, embed, metadata, non-blank text,
// a second link, or a link that is not resolved. Main thread.
[[nodiscard]] std::optional<SoleNoteLink> soleNoteLink(const document::ItemNode& item);

}  // namespace kestrow::rendered
