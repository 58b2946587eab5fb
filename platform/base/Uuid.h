#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Text.h"

namespace kf {

// A 128-bit universally unique identifier. Its text form is the platform's: 36 characters,
// upper-case hexadecimal in groups 8-4-4-4-12.
class Uuid {
 public:
  // The nil UUID (all zero).
  constexpr Uuid() = default;
  constexpr explicit Uuid(const std::array<uint8_t, 16>& bytes) : bytes_(bytes) {}

  // A random version 4 UUID from the kernel's random source (getrandom).
  static Uuid random();

  // Reads the 36-character form in either case; anything else gives nullopt.
  static std::optional<Uuid> parse(std::string_view text);
  static std::optional<Uuid> parse(TextView text);

  [[nodiscard]] std::string string() const;  // upper-case
  [[nodiscard]] Text text() const { return toUtf16(string()); }
  [[nodiscard]] const std::array<uint8_t, 16>& bytes() const { return bytes_; }

  bool operator==(const Uuid&) const = default;
  auto operator<=>(const Uuid&) const = default;

 private:
  std::array<uint8_t, 16> bytes_{};
};

// Shorthands for a fresh random identifier in its text form.
std::string uuidString();
Text uuidText();

}  // namespace kf
