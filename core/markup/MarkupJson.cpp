/*
 * Converts between JSON text and a map of UTF-16 strings, accepting or refusing the input as a
 * whole. Decoding parses in UTF-8 and converts back, while encoding builds the text by hand and
 * drops the partial result at the first malformed string.
 */
#include "core/markup/MarkupJson.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace kestrow::markup::json {

std::optional<std::map<kf::Text, kf::Text>> decodeStringObject(kf::TextView text) {
  try {
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // fails the next check.
    const nlohmann::json value =
        nlohmann::json::parse(kf::toUtf8(text), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) return std::nullopt;
    std::map<kf::Text, kf::Text> result;
    for (const auto& [key, item] : value.items()) {
      if (!item.is_string()) return std::nullopt;
      result.insert_or_assign(kf::toUtf16(key), kf::toUtf16(item.get_ref<const std::string&>()));
    }
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

bool appendString(kf::Text& out, kf::TextView text) {
  out += u'"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // A surrogate pair is copied as its two units, the increment stepping over the low half. A
    // lone half, such as 0xD83D at the end of the text, fails the whole encoding.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      const bool pairs = unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                         text[i + 1] <= 0xDFFF;
      if (!pairs) return false;
      out += unit;
      out += text[++i];
      continue;
    }
    switch (unit) {
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      case u'/': out += u"\\/"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'\t': out += u"\\t"; break;
      case u'\b': out += u"\\b"; break;
      case u'\f': out += u"\\f"; break;
      default:
        if (unit < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(unit));
          for (const char* c = escaped; *c != '\0'; ++c) out += static_cast<char16_t>(*c);
        } else {
          out += unit;
        }
    }
  }
  out += u'"';
  return true;
}

}  // namespace

std::optional<kf::Text> encodeSortedStringObject(const std::map<kf::Text, kf::Text>& object) {
  kf::Text out = u"{";
  bool first = true;
  for (const auto& [key, value] : object) {
    if (!first) out += u',';
    first = false;
    if (!appendString(out, key)) return std::nullopt;
    out += u':';
    if (!appendString(out, value)) return std::nullopt;
  }
  out += u'}';
  return out;
}

}  // namespace kestrow::markup::json
