#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <optional>

namespace kestrow::markup {

// An optional line number in one word, where `std::optional<int64_t>` takes two (its flag pads
// to a word): a row of a long note keeps two of these, and every row below an edit is moved.
// No line is the smallest integer, which stands for none. It reads like the optional it
// replaces (has_value, *, value_or, comparison with lines, optionals and std::nullopt,
// conversion to the optional) and is written by assignment or reset.
class OptionalLine {
 public:
  using value_type = int64_t;

  constexpr OptionalLine() noexcept = default;
  constexpr OptionalLine(std::nullopt_t) noexcept {}  // NOLINT(google-explicit-constructor)
  constexpr OptionalLine(int64_t line) noexcept       // NOLINT(google-explicit-constructor)
      : line_(line) {
    assert(line != none && "a line number");
  }
  constexpr OptionalLine(const std::optional<int64_t>& line) noexcept  // NOLINT
      : OptionalLine(line ? OptionalLine(*line) : OptionalLine()) {}

  [[nodiscard]] constexpr bool has_value() const noexcept { return line_ != none; }
  constexpr explicit operator bool() const noexcept { return has_value(); }
  // Only when it holds a line, as for the optional.
  constexpr int64_t operator*() const noexcept {
    assert(has_value() && "a line is held");
    return line_;
  }
  [[nodiscard]] constexpr int64_t value_or(int64_t fallback) const noexcept {
    return has_value() ? line_ : fallback;
  }
  constexpr void reset() noexcept { line_ = none; }

  constexpr operator std::optional<int64_t>() const noexcept {  // NOLINT
    return has_value() ? std::optional<int64_t>(line_) : std::nullopt;
  }

  friend constexpr bool operator==(OptionalLine, OptionalLine) noexcept = default;
  friend constexpr bool operator==(OptionalLine a, std::nullopt_t) noexcept {
    return !a.has_value();
  }
  friend constexpr bool operator==(OptionalLine a, const std::optional<int64_t>& b) noexcept {
    return a == OptionalLine(b);
  }
  friend constexpr bool operator==(OptionalLine a, int64_t b) noexcept {
    return a.has_value() && a.line_ == b;
  }

 private:
  static constexpr int64_t none = std::numeric_limits<int64_t>::min();

  int64_t line_ = none;
};

}  // namespace kestrow::markup
