// Metadata lines read into values and written as YAML front matter for an export, in both
// dialects; the front matter is then read back by a reader of the YAML subset the encoder
// writes (plain and single-quoted scalars, flow lists). Beyond not failing:
// - the block is empty or fenced by "---" lines, and every line between is one "key: value";
// - no key appears twice (a YAML reader would refuse the block or drop one of them);
// - no line break stands raw in a quoted scalar (YAML would fold it into a space), no control
//   character in a plain one: such text is double-quoted with escapes;
// - the note's own keys, its tags and its free-form lines read back as they were read.
//
// Input: a flags byte, then metadata lines (the content of "$" lines), UTF-8 read leniently.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataFrontmatterEncoder.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Calendar.h"
#include "platform/base/Clock.h"
#include "platform/base/Lines.h"
#include "platform/base/TimeZone.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using namespace kestrow::markup;
using kestrow::fuzz::check;

// YAML 1.1 line breaks: a quoted scalar holding one reads back with a space in its place.
bool isLineBreak(char16_t unit) {
  return unit == u'\n' || unit == u'\r' || unit == u'\u0085' || unit == u'\u2028' ||
         unit == u'\u2029';
}

// The escapes the encoder writes in a double-quoted scalar.
std::optional<kf::Text> readDoubleQuoted(kf::TextView line, std::size_t& at) {
  kf::Text value;
  for (++at; at < line.size(); ++at) {
    if (line[at] == u'"') {
      ++at;
      return value;
    }
    if (line[at] != u'\\') {
      value += line[at];
      continue;
    }
    if (++at >= line.size()) return std::nullopt;
    switch (line[at]) {
      case u'"':
      case u'\\':
        value += line[at];
        break;
      case u'n':
        value += u'\n';
        break;
      case u'r':
        value += u'\r';
        break;
      case u'N':
        value += u'\u0085';
        break;
      case u'L':
        value += u'\u2028';
        break;
      case u'P':
        value += u'\u2029';
        break;
      case u'x': {
        if (at + 2 >= line.size()) return std::nullopt;
        const std::string digits = kf::toUtf8(line.substr(at + 1, 2));
        value += static_cast<char16_t>(std::stoi(digits, nullptr, 16));
        at += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// One scalar from `at`: single-quoted ('' is a quote), double-quoted, or plain up to one of
// `stops`.
std::optional<kf::Text> readScalar(kf::TextView line, std::size_t& at, kf::TextView stops) {
  kf::Text value;
  if (at < line.size() && line[at] == u'"') return readDoubleQuoted(line, at);
  if (at < line.size() && line[at] == u'\'') {
    for (++at; at < line.size(); ++at) {
      if (line[at] == u'\'') {
        if (at + 1 < line.size() && line[at + 1] == u'\'') {
          value += u'\'';
          ++at;
          continue;
        }
        ++at;
        check(value.find_first_of(u"\n\r\u0085\u2028\u2029") == kf::Text::npos,
              "a quoted scalar holds no line break", kf::toUtf8(line));
        return value;
      }
      value += line[at];
    }
    return std::nullopt;  // unterminated
  }
  while (at < line.size() && stops.find(line[at]) == kf::TextView::npos) value += line[at++];
  for (const char16_t unit : value) {
    check((unit >= 0x20 || unit == u'\t') && unit != 0x7F, "a plain scalar holds no control",
          kf::toUtf8(line));
  }
  return value;
}

struct FrontMatter {
  std::map<kf::Text, kf::Text> scalars;
  std::map<kf::Text, std::vector<kf::Text>> lists;
};

FrontMatter readFrontMatter(kf::TextView block) {
  FrontMatter read;
  if (block.empty()) return read;
  const std::string shown = kf::toUtf8(block);
  check(block.starts_with(u"---\n") && block.ends_with(u"\n---\n") && block.size() >= 8,
        "front matter is fenced", shown);
  const auto lines = kf::splitLinesLf(block.substr(4, block.size() - 9));
  for (kf::TextView line : lines) {
    for (char16_t unit : line) check(!isLineBreak(unit), "one line per key", shown);
    std::size_t at = 0;
    // A plain key runs to ": " (the encoder quotes keys holding ":"), a quoted one to its quote.
    const auto key = readScalar(line, at, u":");
    check(key && line.substr(at).starts_with(u": "), "a line is key: value", kf::toUtf8(line));
    at += 2;
    check(!read.scalars.contains(*key) && !read.lists.contains(*key), "keys are unique", shown);
    if (at < line.size() && line[at] == u'[') {
      std::vector<kf::Text> items;
      ++at;
      while (at < line.size() && line[at] != u']') {
        const auto item = readScalar(line, at, u",]");
        check(item.has_value(), "a list item reads", kf::toUtf8(line));
        items.push_back(*item);
        if (line.substr(at).starts_with(u", ")) at += 2;
      }
      check(at + 1 == line.size(), "a flow list ends the line", kf::toUtf8(line));
      read.lists[*key] = std::move(items);
    } else {
      const auto value = readScalar(line, at, u"");
      check(value && at == line.size(), "a value ends the line", kf::toUtf8(line));
      read.scalars[*key] = *value;
    }
  }
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kestrow::fuzz::FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const kf::Text text = kf::toUtf16(input.remainingBytes());
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  const MetadataValues values = MetadataValues::parseLines(lines);

  static const kf::FakeClock clock(kf::Date::fromUnix(1778832000));  // 2026-05-15T08:00Z
  const MetadataDateContext context{.clock = &clock,
                                    .calendar = kf::Calendar::gregorian(kf::TimeZone::utc())};
  const MetadataFrontmatterEncoder encoder{
      .dialect = (flags & 1) != 0 ? MetadataFrontmatterEncoder::Dialect::standardYAML
                                  : MetadataFrontmatterEncoder::Dialect::obsidian};
  const FrontMatter read = readFrontMatter(encoder.encode(values, {}, context));

  const std::string shown = kf::toUtf8(text);
  if (encoder.dialect == MetadataFrontmatterEncoder::Dialect::standardYAML) {
    // Every value of the note's own keys is single-quoted there, so it reads back exactly.
    for (const MetadataPair& pair : values.customPairs()) {
      if (pair.key == u"notes" && !values.freeform.empty()) continue;  // leads the notes list
      const auto found = read.scalars.find(pair.key);
      check(found != read.scalars.end() && found->second == pair.value, "a custom pair reads back",
            shown);
    }
  }
  const auto tags = MetadataValues::commaList(values.value(u"tags").value_or(u""));
  if (!tags.empty()) {
    check(read.lists.contains(u"tags") && read.lists.at(u"tags") == tags, "tags read back", shown);
  }
  if (!values.freeform.empty()) {
    std::vector<kf::Text> notes;
    for (const MetadataPair& pair : values.customPairs()) {
      if (pair.key == u"notes") notes.push_back(pair.value);
    }
    notes.insert(notes.end(), values.freeform.begin(), values.freeform.end());
    check(read.lists.contains(u"notes") && read.lists.at(u"notes") == notes,
          "free-form lines read back", shown);
  }
  return 0;
}
