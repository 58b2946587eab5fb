/*
 * Maps the input conventions to and from their stored text and decides what separates function
 * arguments; since writing, parsing and JSON decoding share the strings in rawValue, changing one
 * makes text stored earlier fail to decode.
 */
#include "core/math/MathInputConvention.h"

namespace kestrow::math {

std::string_view rawValue(MathInputConvention convention) {
  switch (convention) {
    case MathInputConvention::canonical:
      return "canonical";
    case MathInputConvention::commaDecimal:
      return "commaDecimal";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "canonical";
}

std::optional<MathInputConvention> mathInputConventionFromRawValue(std::string_view raw) {
  // An enumerator missing from allMathInputConventions could still be written but not read back.
  for (const MathInputConvention convention : allMathInputConventions) {
    if (rawValue(convention) == raw) return convention;
  }
  return std::nullopt;
}

bool isArgumentSeparator(MathInputConvention convention, kf::TextView text) {
  if (text == u";") return true;
  // Under commaDecimal the comma in "1,5" belongs to the number.
  return text == u"," && convention == MathInputConvention::canonical;
}

kf::Json toJson(MathInputConvention convention) { return kf::Json(rawValue(convention)); }

}  // namespace kestrow::math

kf::JsonResult<kestrow::math::MathInputConvention>
kf::JsonDecode<kestrow::math::MathInputConvention>::decode(const kf::Json& value,
                                                           const std::string& path) {
  // A value that does not decode as a string keeps that error; the lambda runs only on success.
  return kf::JsonDecode<std::string>::decode(value, path)
      .and_then([&](const std::string& raw) -> kf::JsonResult<kestrow::math::MathInputConvention> {
        if (const auto convention = kestrow::math::mathInputConventionFromRawValue(raw)) {
          return *convention;
        }
        return kf::unexpected(
            kf::JsonError{.code = kf::JsonError::Code::invalidValue,
                          .path = path,
                          .message = "unknown math input convention \"" + raw + "\""});
      });
}
