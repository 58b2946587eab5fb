// Clipboard bytes through the two table paste transformers. The first byte picks the
// transformer (even: HTML, odd: tab-separated text) and the default table format; the rest is
// the clipboard data. Whatever the data, an accepted paste is a well-formed table: native rows
// each begin with "& ", a block opens with "&&" and the format's name and closes with "&&", and
// tab-separated text is accepted exactly when the table test says so.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/editor/assist/RichPasteDispatcher.h"

namespace {

using kestrow::editor::assist::HTMLTablePasteTransformer;
using kestrow::editor::assist::PlainTextTablePasteTransformer;
using kestrow::editor::assist::RichPasteResult;
using kestrow::markup::TableFormat;

class NoStorage : public kestrow::editor::MediaStorageGateway {
 public:
  kestrow::media::MediaResult<std::string> copyMedia(const std::filesystem::path&,
                                                     const std::optional<std::string>&) override {
    std::abort();
  }
  kestrow::media::MediaResult<std::string> saveImageData(
      std::string_view, std::string_view, const std::optional<std::string>&) override {
    std::abort();
  }
  std::vector<std::string> reserveMediaNames(int64_t) override { std::abort(); }
};

std::vector<kf::Text> splitLines(const kf::Text& text) {
  std::vector<kf::Text> lines;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\n', start);
    lines.push_back(text.substr(start, end == kf::Text::npos ? kf::Text::npos : end - start));
    if (end == kf::Text::npos) return lines;
    start = end + 1;
  }
}

// Whether a cell can only split at its own "|": brackets, braces and escapes may hold one.
bool plainCell(const kf::Text& cell) { return cell.find_first_of(u"[{\\") == kf::Text::npos; }

// `rows` are the rows the transformer read: each is one line of the result, and in the pipe
// formats a row of plain cells splits back into as many cells.
void checkTable(const kf::Text& markup, TableFormat format,
                const kestrow::markup::TableRows& rows) {
  if (markup.empty()) return;
  const auto lines = splitLines(markup);
  std::vector<kf::Text> rowLines;
  if (format == TableFormat::kestrow) {
    for (const auto& line : lines) {
      if (!line.starts_with(u"& ")) std::abort();
      rowLines.push_back(line.substr(2));
    }
  } else {
    if (lines.size() < 3) std::abort();
    if (lines.front() != u"&&" + kf::Text(kestrow::markup::rawValue(format))) std::abort();
    if (lines.back() != u"&&") std::abort();
    rowLines.assign(lines.begin() + 1, lines.end() - 1);
  }
  if (rowLines.size() != rows.size()) std::abort();
  if (!kestrow::markup::isPipeFormat(format)) return;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!std::ranges::all_of(rows[i], plainCell)) continue;
    if (kestrow::markup::splitCells(rowLines[i], format).size() != rows[i].size()) std::abort();
  }
}

std::optional<kf::Text> text(const kf::Data& data) {
  if (!kf::isValidUtf8(data.bytes)) return std::nullopt;
  return kf::toUtf16(data.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size < 1) return 0;
  const uint8_t flag = bytes[0];
  const kf::Data data{std::string(reinterpret_cast<const char*>(bytes) + 1, size - 1)};
  NoStorage gateway;
  const auto format =
      kestrow::markup::allTableFormats()[(flag >> 1) % kestrow::markup::tableFormatCount];
  std::optional<RichPasteResult> result;
  const auto keep = [&result](RichPasteResult value) { result = std::move(value); };

  if (flag % 2 == 0) {
    HTMLTablePasteTransformer transformer([format] { return format; });
    if (!transformer.canTransform(data)) return 0;
    transformer.transform(data, gateway, keep);
    if (!result || !std::holds_alternative<kf::Text>(*result)) std::abort();
    checkTable(std::get<kf::Text>(*result), format,
               kestrow::markup::parseTable(*text(data), TableFormat::html));
  } else {
    PlainTextTablePasteTransformer transformer;
    const bool accepted = transformer.canTransform(data);
    const bool table = kf::isValidUtf8(data.bytes) &&
                       kestrow::editor::assist::isTabSeparatedTable(kf::toUtf16(data.bytes));
    if (accepted != table) std::abort();
    if (!accepted) return 0;
    transformer.transform(data, gateway, keep);
    if (!result || !std::holds_alternative<kf::Text>(*result)) std::abort();
    checkTable(std::get<kf::Text>(*result), TableFormat::tsv,
               kestrow::markup::parseTable(*text(data), TableFormat::tsv));
  }
  return 0;
}
