// Arbitrary notes rewritten for a rename: the text keeps its line count and every "\r", and a
// line without "[[" comes back as it was. The rename's paths are the fuzzer's too (without line
// breaks, as vault paths never hold them).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/rename/NoteLinkRenamePropagator.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Lines.h"
#include "platform/base/TextCompare.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

// The path as a rename hands it over: NFC, line breaks dropped.
kf::Text vaultPathOf(std::string_view bytes) {
  kf::Text path = kf::toUtf16(bytes);
  std::erase_if(path, [](char16_t unit) { return unit == u'\r' || unit == u'\n'; });
  return kf::nfc(path);
}

kf::Text titleOf(const kf::Text& path) {
  const size_t slash = path.rfind(u'/');
  return slash == kf::Text::npos ? path : path.substr(slash + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using kestrow::fuzz::check;
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t choices = input.byte();
  const bool bare = (choices & 1) != 0;
  const bool asUtf16 = (choices & 2) != 0;
  const kf::Text oldPath = vaultPathOf(input.until(0));
  const kf::Text newPath = vaultPathOf(input.until(0));
  const kf::Text text = kestrow::fuzz::textOf(input.remainingBytes(), asUtf16);

  const auto rewritten = kestrow::rename::NoteLinkRenamePropagator::rewriteLinks(
      text, oldPath, titleOf(oldPath), newPath, titleOf(newPath), bare,
      kestrow::markup::PrefixMapping::defaultMapping());
  if (!rewritten) return 0;
  check(text.find(u"[[") != kf::Text::npos, "a text without links was rewritten");
  const std::vector<kf::TextView> before = kf::splitLinesLf(text);
  const std::vector<kf::TextView> after = kf::splitLinesLf(*rewritten);
  check(before.size() == after.size(), "the line count changed");
  for (size_t index = 0; index < before.size(); ++index) {
    if (before[index].find(u"[[") == kf::TextView::npos) {
      check(before[index] == after[index], "a line without links changed", std::to_string(index));
    }
    check(std::count(before[index].begin(), before[index].end(), u'\r') ==
              std::count(after[index].begin(), after[index].end(), u'\r'),
          "a carriage return was lost or added", std::to_string(index));
  }
  return 0;
}
