// The baseline the note parser's throughput is compared with: md4c parsing the same bytes with
// callbacks that do nothing, so only its parse is timed and nothing is built.
#pragma once

#include <string_view>

#include <md4c.h>

namespace kestrow::bench {

inline int md4cParseOnly(std::string_view bytes) {
  static constexpr auto ignoreBlock = [](MD_BLOCKTYPE, void*, void*) { return 0; };
  static constexpr auto ignoreSpan = [](MD_SPANTYPE, void*, void*) { return 0; };
  static constexpr auto ignoreText = [](MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; };
  MD_PARSER parser{};
  parser.flags = MD_DIALECT_GITHUB;
  parser.enter_block = ignoreBlock;
  parser.leave_block = ignoreBlock;
  parser.enter_span = ignoreSpan;
  parser.leave_span = ignoreSpan;
  parser.text = ignoreText;
  return md_parse(bytes.data(), static_cast<MD_SIZE>(bytes.size()), &parser, nullptr);
}

}  // namespace kestrow::bench
