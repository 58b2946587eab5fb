/*
 * Converts between bytes and Base64 text in the standard and the URL alphabet. Both encoders run
 * one loop with a different alphabet and padding choice. Both decoders strip the "=" padding
 * themselves and hand the bare symbols to one shared decoder, which looks each up in a table built
 * at compile time.
 */
#include "platform/base/Base64.h"

#include <array>
#include <cstdint>

namespace kf {
namespace {

constexpr std::string_view standardAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view urlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr int8_t invalid = -1;

constexpr std::array<int8_t, 256> makeTable(std::string_view alphabet) {
  std::array<int8_t, 256> table{};
  // Zero is the value of the first symbol, so unused entries need their own mark. "=" is among
  // them, so padding left in the text is refused.
  table.fill(invalid);
  for (size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  }
  return table;
}

constexpr auto standardTable = makeTable(standardAlphabet);
constexpr auto urlTable = makeTable(urlAlphabet);

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byteAt = [&](size_t index) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[index]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t chunk = byteAt(i) << 16 | byteAt(i + 1) << 8 | byteAt(i + 2);
    out += alphabet[chunk >> 18 & 63];
    out += alphabet[chunk >> 12 & 63];
    out += alphabet[chunk >> 6 & 63];
    out += alphabet[chunk & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // One or two bytes are left; missing ones count as zero bits. The single byte 0xFF gives indices
  // 63 and 48, so "/w", then "==" when padding.
  uint32_t chunk = byteAt(i) << 16 | (rest == 2 ? byteAt(i + 1) << 8 : 0);
  out += alphabet[chunk >> 18 & 63];
  out += alphabet[chunk >> 12 & 63];
  if (rest == 2) out += alphabet[chunk >> 6 & 63];
  if (pad) out.append(3 - rest, '=');
  return out;
}

// Decodes unpadded symbols; `text.size() % 4` must not be 1.
std::optional<std::string> decodeSymbols(std::string_view text,
                                         const std::array<int8_t, 256>& table) {
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t accumulator = 0;
  int bits = 0;
  for (char c : text) {
    int8_t value = table[static_cast<unsigned char>(c)];
    if (value == invalid) return std::nullopt;
    accumulator = accumulator << 6 | static_cast<uint32_t>(value);
    bits += 6;
    // At most 6 bits wait from earlier symbols, so one symbol completes at most one byte.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(accumulator >> bits & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::string base64Encode(std::string_view bytes) { return encode(bytes, standardAlphabet, true); }

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  return decodeSymbols(text.substr(0, text.size() - padding), standardTable);
}

std::string base64UrlEncode(std::string_view bytes) { return encode(bytes, urlAlphabet, false); }

std::optional<std::string> base64UrlDecode(std::string_view text) {
  // Padding is cut only from a length divisible by four; at other lengths a "=" stays and the
  // table refuses it. Non-empty here means at least four characters, so the loop needs no length
  // check.
  if (text.size() % 4 == 0 && !text.empty()) {
    size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    text.remove_suffix(padding);
  }
  return decodeSymbols(text, urlTable);
}

}  // namespace kf
