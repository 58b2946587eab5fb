// Page requests the editor host answers from untrusted page text: a link to open and a table's
// rows to total. The first byte picks which (and the table format). A link is opened only with a
// web, mail or telephone scheme; a total row is never proposed for HTML and is one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/editor/host/ExternalLinks.h"
#include "app/editor/host/TableFormulaCells.h"
#include "core/markup/PrefixMapping.h"
#include "core/math/FormulaClock.h"
#include "platform/base/Defaults.h"
#include "platform/base/Text.h"

namespace {

bool hasAllowedScheme(std::string_view url) {
  std::string lower;
  for (char c : url.substr(0, url.find(':'))) {
    lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  }
  return lower == "http" || lower == "https" || lower == "mailto" || lower == "tel";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    const auto decision = kestrow::editor::externalLinkDecision(input);
    if (decision == kestrow::editor::ExternalLinkDecision::open && !hasAllowedScheme(input)) {
      std::abort();
    }
    return 0;
  }
  if (!kf::isValidUtf8(input)) return 0;
  static kf::Defaults settings("", "/nonexistent");
  static const kestrow::math::FormulaClock clock;
  static const std::vector<std::string> formats = {"kestrow",   "markdown", "csv",
                                                   "semicolon", "tsv",      "html"};
  kestrow::editor::TotalRowRequest request;
  request.format = formats[data[0] / 2 % formats.size()];
  std::size_t start = 0;
  bool first = true;
  while (start <= input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const kf::Text line = kf::toUtf16(input.substr(start, end - start));
    if (first) {
      request.headerRow = line;
      first = false;
    } else if (request.dataRows.size() < 16) {
      request.dataRows.push_back(line);
    }
    start = end + 1;
  }
  const auto row = kestrow::editor::tableTotalRow(
      request, kestrow::markup::PrefixMapping::defaultMapping(), settings,
      kestrow::math::MathInputConvention::canonical, clock, "Total");
  if (row && (request.format == "html" || row->find(u'\n') != kf::Text::npos)) std::abort();
  return 0;
}
