#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Text.h"

namespace kestrow::math {

// How a vault writes numbers: "." as the decimal point with "," or ";" between function
// arguments, or "," as the decimal point with only ";" between arguments.
enum class MathInputConvention { canonical, commaDecimal };

inline constexpr std::array<MathInputConvention, 2> allMathInputConventions = {
    MathInputConvention::canonical, MathInputConvention::commaDecimal};

std::string_view rawValue(MathInputConvention convention);
// Exactly "canonical" or "commaDecimal"; nothing for any other text.
std::optional<MathInputConvention> mathInputConventionFromRawValue(std::string_view raw);

// True for ";" under either convention and for "," under `canonical` only.
bool isArgumentSeparator(MathInputConvention convention, kf::TextView text);

// Stored as its raw value text.
kf::Json toJson(MathInputConvention convention);

}  // namespace kestrow::math

// Any string other than the two raw values is an error.
template <>
struct kf::JsonDecode<kestrow::math::MathInputConvention> {
  static kf::JsonResult<kestrow::math::MathInputConvention> decode(const kf::Json& value,
                                                                   const std::string& path);
};
