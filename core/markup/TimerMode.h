#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/markup/ItemType.h"
#include "platform/base/Text.h"

namespace kestrow::markup {

// How a timer counts: a duration down once, its phases again and again, down to an instant,
// or up from one.
enum class TimerMode : uint8_t { once, repeating, alarm, since };

// The word that selects the mode; none for once.
std::optional<kf::TextView> keyword(TimerMode mode);
std::string_view symbolName(TimerMode mode);

// The mode words a timer prefix may carry ("repeat", "repeat3", "alarm", "since").
class TimerModeVocabulary {
 public:
  struct Implemented {
    TimerMode mode;
    bool operator==(const Implemented&) const = default;
  };
  struct Reserved {
    bool operator==(const Reserved&) const = default;
  };
  // A keyword either selects a mode or only belongs to the vocabulary.
  using Status = std::variant<Implemented, Reserved>;

  struct Entry {
    kf::TextView keyword;
    Status status;
    bool operator==(const Entry&) const = default;
  };

  static constexpr kf::TextView repeatKeyword = u"repeat";
  static constexpr kf::TextView alarmKeyword = u"alarm";
  static constexpr kf::TextView sinceKeyword = u"since";

  static std::span<const Entry> entries();
  static const std::vector<kf::TextView>& implementedKeywords();
  static const std::vector<kf::TextView>& reservedKeywords();

  // The cycle count glued to "repeat" (1 to 9999), or none.
  static std::optional<int> repeatCount(std::optional<kf::TextView> hint);
  // The mode a hint selects; anything unknown counts down once.
  static TimerMode modeForKeyword(std::optional<kf::TextView> hint);
  // The mode a hint names, or none: what the line grammar accepts after a timer prefix.
  static std::optional<TimerMode> knownMode(std::optional<kf::TextView> hint);

  // The mode of a document item: its own hint, else its enclosing block's; once for
  // every type other than timer.
  static TimerMode itemTimerMode(ItemType type, std::optional<kf::TextView> ownHint,
                                 std::optional<kf::TextView> parentBlockHint);
  static std::optional<int> itemRepeatCount(ItemType type, std::optional<kf::TextView> ownHint,
                                            std::optional<kf::TextView> parentBlockHint);
};

}  // namespace kestrow::markup
