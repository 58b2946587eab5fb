#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "platform/base/Text.h"

namespace kestrow::markup {
class PrefixMapping;
}

namespace kestrow::document {

// The data only some item types carry next to their type.
struct ItemTypeData {
  // How many heading prefixes the line starts with ("## Title" is level 2); at least 1.
  struct Heading {
    int64_t level = 1;
    bool operator==(const Heading&) const = default;
  };
  struct Move {
    std::optional<kf::Text> destination;  // as the parser gives it
    bool operator==(const Move&) const = default;
  };
  // The find line's whole content: the term and the replacement when written.
  struct Find {
    kf::Text query;
    bool operator==(const Find&) const = default;
  };
  struct None {
    bool operator==(const None&) const = default;
  };
  using Value = std::variant<None, Heading, Move, Find>;

  Value value;

  bool operator==(const ItemTypeData&) const = default;
};

// The level of a heading line: the number of heading prefixes it starts with after its
// indentation, at least 1 (the parser accepts any number and leaves them in the raw line).
int64_t headingLevel(kf::TextView rawLine, const markup::PrefixMapping& mapping);

}  // namespace kestrow::document
