/*
 * Writes a Json tree as text, compact or indented. writeJson makes a fresh Writer for the call;
 * its write method picks the form by kind and recurses through arrays and objects, appending to
 * one shared string. A number that is not finite or a string that is not UTF-8 sets the error and
 * returns false, which each level passes up, so the caller gets the full text or an error, never a
 * part.
 */
#include "platform/base/JsonWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kf {
namespace {

// The platform's shortest description of a double, less its ".0": the shortest digits that
// read back to the same value, in positional form for decimal exponents -4 through 15 and in
// exponent form ("1e+16", "1.5e-05", at least two exponent digits) outside them.
void appendDouble(std::string& out, double value) {
  // The value must be finite, as write ensures: the code below relies on an exponent being
  // present. 1234.5 comes out as "1.2345e+03", which splits into digits "12345" and exponent 3.
  char buffer[64];
  auto [end, error] =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific);
  std::string_view scientific(buffer, static_cast<size_t>(end - buffer));
  bool isNegative = scientific.front() == '-';
  if (isNegative) scientific.remove_prefix(1);
  size_t ePosition = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, ePosition)) {
    if (c != '.') digits += c;
  }
  // atoi accepts the sign and leading zero: "+03" gives 3, "-05" gives -5. The string copy
  // supplies the terminator it needs.
  int exponent = std::atoi(std::string(scientific.substr(ePosition + 1)).c_str());
  // Written before the zero test, so negative zero comes out as "-0".
  if (isNegative) out += '-';
  if (value == 0) {
    out += '0';
    return;
  }
  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += exponent < 0 ? "e-" : "e+";
    int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  } else if (exponent < 0) {
    // 0.00012 has digits "12" and exponent -4: three zeros follow the point, then the digits.
    out += "0.";
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    // 1200 has digits "12" and four integer digits, so two zeros are added; 1234.5 has five
    // digits, so the point goes after the fourth.
    auto integerDigits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
      out += digits;
      out.append(integerDigits - digits.size(), '0');
    } else {
      out.append(digits, 0, integerDigits);
      out += '.';
      out.append(digits, integerDigits);
    }
  }
}

class Writer {
 public:
  explicit Writer(JsonWriteOptions options) : options_(options) {}

  Expected<std::string, JsonWriteError> run(const Json& value) {
    // On failure out_ may hold a partial text, which is dropped. On success it is moved out, so a
    // Writer serves one run.
    if (!write(value, 0)) return unexpected(error_);
    return std::move(out_);
  }

 private:
  bool fail(JsonWriteError error) {
    error_ = error;
    return false;
  }

  bool isPretty() const { return options_.style == JsonStyle::pretty; }

  void newline(int depth) {
    out_ += '\n';
    out_.append(static_cast<size_t>(depth) * 2, ' ');
  }

  bool write(const Json& value, int depth) {
    switch (value.kind()) {
      case Json::Kind::null:
        out_ += "null";
        return true;
      case Json::Kind::boolean:
        out_ += *value.ifBool() ? "true" : "false";
        return true;
      case Json::Kind::integer:
        out_ += std::to_string(*value.ifInteger());
        return true;
      case Json::Kind::number: {
        double number = *value.ifDouble();
        if (!std::isfinite(number)) return fail(JsonWriteError::nonFiniteNumber);
        appendDouble(out_, number);
        return true;
      }
      case Json::Kind::string:
        return writeString(*value.ifString());
      case Json::Kind::array:
        return writeArray(*value.ifArray(), depth);
      case Json::Kind::object:
        return writeObject(*value.ifObject(), depth);
    }
    return true;
  }

  // An empty container keeps the platform's pretty form: bracket, blank line, bracket.
  void writeEmpty(char open, char close, int depth) {
    out_ += open;
    if (isPretty()) {
      // Added bare so that the middle line has no trailing spaces; newline then indents the
      // closing bracket.
      out_ += '\n';
      newline(depth);
    }
    out_ += close;
  }

  bool writeArray(const JsonArray& array, int depth) {
    if (array.empty()) {
      writeEmpty('[', ']', depth);
      return true;
    }
    out_ += '[';
    for (size_t i = 0; i < array.size(); ++i) {
      if (i > 0) out_ += ',';
      if (isPretty()) newline(depth + 1);
      if (!write(array[i], depth + 1)) return false;
    }
    if (isPretty()) newline(depth);
    out_ += ']';
    return true;
  }

  bool writeObject(const JsonObject& object, int depth) {
    if (object.isEmpty()) {
      writeEmpty('{', '}', depth);
      return true;
    }
    // Pointers are sorted instead of members, leaving the caller's object as it was and copying no
    // values. Equal keys keep their insertion order.
    std::vector<const JsonMember*> members;
    members.reserve(object.size());
    for (const JsonMember& member : object.members()) members.push_back(&member);
    if (options_.keyOrder == JsonKeyOrder::sorted) {
      // std::string compares bytes as unsigned char, which for UTF-8 is code point order.
      std::stable_sort(members.begin(), members.end(),
                       [](const JsonMember* a, const JsonMember* b) { return a->key < b->key; });
    }
    out_ += '{';
    for (size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out_ += ',';
      if (isPretty()) newline(depth + 1);
      if (!writeString(members[i]->key)) return false;
      out_ += isPretty() ? " : " : ":";
      if (!write(members[i]->value, depth + 1)) return false;
    }
    if (isPretty()) newline(depth);
    out_ += '}';
    return true;
  }

  bool writeString(const std::string& text) {
    // Keys come through here too. Checking up front lets the loop pass bytes from 0x80 up without
    // decoding them.
    if (!isValidUtf8(text)) return fail(JsonWriteError::invalidUtf8);
    constexpr std::string_view hex = "0123456789abcdef";
    out_ += '"';
    // Runs of characters written as they stand are appended whole: a note's text is mostly such
    // a run between line breaks.
    size_t runStart = 0;
    for (size_t at = 0; at < text.size(); ++at) {
      const char c = text[at];
      // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and send them
      // to the escapes.
      if (static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && c != '/') continue;
      // For a/b the slash at 1 flushes "a", runStart becomes 2, and the append after the loop adds
      // "b".
      out_.append(text, runStart, at - runStart);
      runStart = at + 1;
      switch (c) {
        case '"':
          out_ += "\\\"";
          break;
        case '\\':
          out_ += "\\\\";
          break;
        case '/':
          out_ += "\\/";
          break;
        case '\b':
          out_ += "\\b";
          break;
        case '\f':
          out_ += "\\f";
          break;
        case '\n':
          out_ += "\\n";
          break;
        case '\r':
          out_ += "\\r";
          break;
        case '\t':
          out_ += "\\t";
          break;
        default:  // the other control characters
          out_ += "\\u00";
          out_ += hex[static_cast<unsigned char>(c) >> 4];
          out_ += hex[static_cast<unsigned char>(c) & 15];
      }
    }
    out_.append(text, runStart, text.size() - runStart);
    out_ += '"';
    return true;
  }

  JsonWriteOptions options_;
  std::string out_;
  // Only a starting value: fail sets the real error before run reads it.
  JsonWriteError error_ = JsonWriteError::nonFiniteNumber;
};

}  // namespace

Expected<std::string, JsonWriteError> writeJson(const Json& value, JsonWriteOptions options) {
  return Writer(options).run(value);
}

}  // namespace kf
