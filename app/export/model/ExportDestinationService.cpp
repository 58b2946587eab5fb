/*
 * Builds the visible metadata list, adds hashtags to a body and removes images that point at local
 * files. The metadata list is gathered line by line through a small collector that skips empty
 * values, so the block is left out when nothing was collected. Image removal first classifies
 * every line, then decides which captions go with their images, and only then rewrites the lines
 * that stay. The three operations share no state beyond one compiled pattern and can be called in
 * any order.
 */
#include "app/export/model/ExportDestinationService.h"

#include <optional>

#include "app/export/model/ExportLines.h"
#include "core/interchange/TagSpaceHandling.h"
#include "platform/base/Lines.h"
#include "platform/base/Regex.h"

namespace kestrow::exporting {
namespace {

using markup::MetadataValues;

class MetadataLines {
 public:
  void add(kf::TextView key, const std::optional<kf::Text>& value) {
    // Absent and empty values give no line, so callers can pass what they have without checking.
    if (value && !value->empty()) lines_.push_back(u"- " + kf::Text(key) + u": " + *value);
  }
  void addList(kf::TextView key, const std::vector<kf::Text>& values) {
    // The values share one line: "a" and "b" under tags give "- tags: a, b".
    if (!values.empty()) add(key, joinedTexts(values, u", "));
  }
  template <class Parsed>
  void addWritten(kf::TextView key, const std::optional<Parsed>& value) {
    // Writes the value's raw text, not a reformatted form of the parsed value.
    if (value) add(key, value->rawValue);
  }
  void addLine(kf::TextView line) { lines_.push_back(u"- " + kf::Text(line)); }
  [[nodiscard]] const std::vector<kf::Text>& lines() const { return lines_; }

 private:
  std::vector<kf::Text> lines_;
};

// Compiled once, on first use. Group 1 is the alt text, which withAltTexts relies on; the angle
// brackets around the target are optional.
const kf::Regex& localFileImagePattern() {
  static const kf::Regex pattern = *kf::Regex::compile(uR"(!\[([^\]]*)\]\(<?file://[^)>]*>?\))");
  return pattern;
}

bool isOnlyLocalFileImage(kf::TextView line) {
  const kf::TextView trimmed = trimmedSpacesAndTabs(line);
  if (trimmed.empty()) return false;
  const auto match = localFileImagePattern().firstMatch(trimmed);
  // The first match must cover the whole trimmed line, so anything before or after the image keeps
  // the line.
  return match && match->range.location == 0 &&
         match->range.length == static_cast<int64_t>(trimmed.size());
}

bool isBoldCaption(kf::TextView line) {
  const kf::TextView trimmed = trimmedSpacesAndTabs(line);
  // Five characters is the shortest caption, "**a**"; in "****" the opening and closing marks
  // would be the same characters.
  if (trimmed.size() < 5 || !trimmed.starts_with(u"**") || !trimmed.ends_with(u"**")) return false;
  const kf::TextView inner = trimmed.substr(2, trimmed.size() - 4);
  // An inner "**" means several bold parts, as in "**a** and **b**", which is ordinary text and no
  // caption.
  return !inner.empty() && inner.find(u"**") == kf::TextView::npos;
}

kf::Text withAltTexts(kf::TextView line) {
  kf::Text out(line);
  const auto matches = localFileImagePattern().allMatches(line);
  for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
    const kf::Range alt = match->group(1);
    const kf::Text altText = alt.isFound() ? kf::Text(line.substr(static_cast<size_t>(alt.location),
                                                                  static_cast<size_t>(alt.length)))
                                           : kf::Text();
    out.replace(static_cast<size_t>(match->range.location),
                static_cast<size_t>(match->range.length), altText);
  }
  return out;
}

}  // namespace

kf::Text ExportDestinationService::metadataListBlock(const MetadataValues& metadata) {
  using Semantic = markup::ReservedMetadataKey::Semantic;
  // The order of these calls is the order of the lines in the export.
  MetadataLines lines;
  lines.addList(u"tags", metadata.tags());
  lines.addList(u"aliases", metadata.aliases());
  lines.add(u"source", metadata.source());
  lines.add(u"status", metadata.status());
  if (const auto priority = metadata.priority())
    lines.add(u"priority", markup::rawValue(*priority));
  lines.addWritten(u"due", metadata.dueDate());
  // Written only when true; a note that is not archived gets no line.
  if (metadata.archived()) lines.add(u"archived", kf::Text(u"true"));
  lines.addWritten(u"when", metadata.whenDate());
  lines.addWritten(u"deadline", metadata.deadlineDate());
  lines.addWritten(u"duration", metadata.duration());
  lines.addWritten(u"remind", metadata.remindAlarm());
  lines.addWritten(u"repeat", metadata.recurrence());
  lines.add(u"location", metadata.valueForSemantic(Semantic::location));
  lines.add(u"url", metadata.valueForSemantic(Semantic::url));
  lines.add(u"image", metadata.valueForSemantic(Semantic::image));
  lines.add(u"icon", metadata.valueForSemantic(Semantic::icon));
  lines.add(u"description", metadata.valueForSemantic(Semantic::description));
  for (const markup::MetadataPair& pair : metadata.customPairs()) {
    lines.addLine(pair.key + u": " + pair.value);
  }
  for (const kf::Text& line : metadata.freeform) lines.addLine(line);
  if (lines.lines().empty()) return {};
  return u"**Metadata**\n" + joinedTexts(lines.lines(), u"\n") + u"\n\n---";
}

kf::Text ExportDestinationService::appendHashtags(kf::TextView body,
                                                  const std::vector<kf::Text>& tags,
                                                  HashtagMarkup markup) {
  std::vector<kf::Text> words;
  for (const kf::Text& tag : tags) {
    // A tag for which sanitize gives nothing is skipped. The tags "to do" and "x" give "#to-do
    // #x".
    if (auto inlineTag =
            interchange::sanitize(interchange::TagSpaceHandling::replaceWithDash, tag)) {
      words.push_back(u"#" + *inlineTag);
    }
  }
  if (words.empty()) return kf::Text(body);
  const kf::Text line = joinedTexts(words, u" ");
  if (markup == HashtagMarkup::html) return kf::Text(body) + u"\n<p>" + line + u"</p>";
  return kf::Text(body) + u"\n\n" + line;
}

kf::Text ExportDestinationService::stripLocalFileImages(kf::TextView text) {
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  std::vector<bool> isImage(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) isImage[i] = isOnlyLocalFileImage(lines[i]);
  // A copy, because the caption test below must still see which lines are images while `dropped`
  // changes.
  std::vector<bool> dropped = isImage;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (isImage[i] || !isBoldCaption(lines[i]) || !isImage[i + 1]) continue;
    bool blockIsImages = true;
    // The block runs to the next blank line or the end. A caption above two images goes with them;
    // above an image followed directly by text it stays, though the image goes.
    for (size_t j = i + 1; j < lines.size() && !trimmedSpacesAndTabs(lines[j]).empty(); ++j) {
      blockIsImages = blockIsImages && isImage[j];
    }
    dropped[i] = blockIsImages;
  }
  std::vector<kf::Text> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!dropped[i]) kept.push_back(withAltTexts(lines[i]));
  }
  // Replacing "\n\n\n" by "\n\n" until none is left caps every run of line feeds at two.
  const kf::Text all = joinedTexts(kept, u"\n");
  kf::Text out;
  out.reserve(all.size());
  size_t run = 0;
  for (const char16_t c : all) {
    // Dropping an image between blank lines leaves "a\n\n\nb", which becomes "a\n\nb". Any other
    // character, even a space, restarts the count.
    run = c == u'\n' ? run + 1 : 0;
    if (run <= 2) out.push_back(c);
  }
  return out;
}

}  // namespace kestrow::exporting
