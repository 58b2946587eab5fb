#pragma once

#include <optional>

#include "core/markup/ItemType.h"
#include "core/markup/PrefixMapping.h"
#include "core/markup/TimerMode.h"
#include "platform/base/Text.h"

namespace kestrow::capture {

// Which kind of item the capture bar's input will become, read with the notes' own line and
// block parsers. No state; a fresh parser per call.
struct PrefixDetector {
  struct Result {
    // The one item type of the input; none when nothing was recognised or the input is mixed.
    std::optional<markup::ItemType> type;
    bool isMixed = false;
    // For a callout: the id of the first callout item that has one.
    std::optional<kf::Text> calloutId;
    // For a timer: the mode of the first timer item's hint.
    markup::TimerMode timerMode = markup::TimerMode::once;
    bool operator==(const Result&) const = default;
  };

  [[nodiscard]] static Result detect(kf::TextView text, const markup::PrefixMapping& mapping,
                                     const markup::ItemTypeSet& disabled);
};

}  // namespace kestrow::capture
