#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"
#include "platform/base/TextCompare.h"

namespace kestrow::vault {

// Orders vault paths and words as the stores key them: canonically equivalent texts are one
// key (a precomposed "é" and "e" with a combining accent), case matters.
struct CanonicalLess {
  bool operator()(const kf::Text& a, const kf::Text& b) const { return kf::textLess(a, b); }
};

// The pins of a vault, as ".kestrow/pins.json" holds them: the pinned notes by vault path, and
// tombstones of the paths unpinned recently. The operations are pure: they return a changed
// copy. After each, the path it touched is in `entries` or in `tombstones`, never in both.
struct PinState {
  struct Pinned {
    kf::Date pinnedAt;
    // The pin's rank among the pins; pins made before ranks existed carry none.
    std::optional<int64_t> order;

    bool operator==(const Pinned&) const = default;
  };

  struct Unpinned {
    kf::Date unpinnedAt;

    bool operator==(const Unpinned&) const = default;
  };

  using Entries = std::map<kf::Text, Pinned, CanonicalLess>;
  using Tombstones = std::map<kf::Text, Unpinned, CanonicalLess>;

  int64_t version = 1;
  Entries entries;
  Tombstones tombstones;

  bool operator==(const PinState&) const = default;

  // Version 1, no pins, no tombstones: what a missing or rejected file reads as.
  [[nodiscard]] static PinState empty() { return {}; }

  [[nodiscard]] static bool isPinned(kf::TextView path, const Entries& entries);
  // Pins `path` at `now` with `order`, or, without one, after the highest order present (1 in
  // a vault without ordered pins); removes the path's tombstone.
  [[nodiscard]] static PinState pin(kf::TextView path, kf::Date now, std::optional<int64_t> order,
                                    PinState state);
  // Removes the path's pin (if any) and gives it a tombstone dated `now`.
  [[nodiscard]] static PinState unpin(kf::TextView path, kf::Date now, PinState state);
  // Moves the pin of `oldPath` to `newPath` with its date and order, leaving a tombstone for
  // `oldPath`; unchanged when the paths are equal or `oldPath` is not pinned.
  [[nodiscard]] static PinState migrate(kf::TextView oldPath, kf::TextView newPath, kf::Date now,
                                        PinState state);

  // Reads the file's bytes: all three keys required, dates as whole-second UTC ISO 8601; one
  // bad member rejects the document. The version is not checked here.
  [[nodiscard]] static kf::JsonResult<PinState> decode(std::string_view bytes);
  // Pretty-printed JSON with sorted keys; nullopt only for a path that is not valid UTF-16 or a
  // date without a text form.
  [[nodiscard]] std::optional<std::string> encode() const;
};

}  // namespace kestrow::vault
