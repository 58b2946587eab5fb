/*
 * Builds the short styled excerpt shown as a preview of a note. `previewSections` turns the note's
 * items into rendered sections, `matchHeading` can narrow them to the one a fragment names, and
 * `snippet` asks `previewLines` for the first few lines worth showing and formats them into one
 * attributed text. `NotePreviewData::make` packs the result with a title and folder taken from the
 * path. The functions keep no state between calls.
 */
#include "app/notepreview/NotePreviewBuilder.h"

#include <span>

#include "app/rendered/FindDirectives.h"
#include "app/rendered/SectionBuilder.h"
#include "app/vault/NotePath.h"
#include "core/document/ItemNode.h"
#include "platform/base/CaseFold.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::notepreview {

namespace {

using formatting::AttributedText;
using formatting::FontKind;
using formatting::InlineSegment;
using markup::ItemType;

// Headings and items share this limit, so a section with its heading shown leaves room for two
// items.
constexpr int64_t maximumLines = 3;

// The run styles of an excerpt, combined as a set.
enum Intent : uint8_t { emphasized = 1, stronglyEmphasized = 2, code = 4 };

// Returns no font at all for intent 0, which leaves a plain run without a font attribute instead
// of giving it a default one.
formatting::TextAttributes attributesOf(uint8_t intent) {
  if (intent == 0) return {};
  formatting::Font font;
  if ((intent & stronglyEmphasized) != 0) font.weight = formatting::fontWeightBold;
  if ((intent & emphasized) != 0) font.isItalic = true;
  if ((intent & code) != 0) font.kind = FontKind::monospacedSystem;
  return {.font = font};
}

// Adds `intent` to every run, keeping what each run has.
void addIntent(AttributedText& text, uint8_t intent) {
  // Works on a copy of the runs, because setFont changes the text's attributes during the loop.
  const std::vector<formatting::AttributeRun> runs = text.runs();
  for (const formatting::AttributeRun& run : runs) {
    // Starts from the run's own font, so an italic word in a heading becomes bold italic; a run
    // without a font starts from the default.
    formatting::Font font = run.attributes.font.value_or(formatting::Font{});
    if ((intent & stronglyEmphasized) != 0) font.weight = formatting::fontWeightBold;
    if ((intent & emphasized) != 0) font.isItalic = true;
    if ((intent & code) != 0) font.kind = FontKind::monospacedSystem;
    text.setFont(run.range, font);
  }
}

// Segment kinds not listed here give 0: their plain text is kept, without a style.
uint8_t intentOf(const InlineSegment& segment) {
  if (segment.holds<InlineSegment::Bold>()) return stronglyEmphasized;
  if (segment.holds<InlineSegment::Italic>()) return emphasized;
  if (segment.holds<InlineSegment::BoldItalic>()) return emphasized | stronglyEmphasized;
  if (segment.holds<InlineSegment::Code>()) return code;
  return 0;
}

AttributedText fromSegments(std::span<const InlineSegment> segments) {
  AttributedText line;
  for (const InlineSegment& segment : segments) {
    kf::Text text = segment.plainText();
    if (text.empty()) continue;
    line.append(AttributedText(std::move(text), attributesOf(intentOf(segment))));
  }
  return line;
}

// Segments when there are some, trimmed; else the trimmed text, unstyled.
AttributedText lineContent(std::span<const InlineSegment> segments, kf::TextView text) {
  if (!segments.empty()) {
    return NotePreviewBuilder::trimmingWhitespace(fromSegments(segments));
  }
  return AttributedText(kf::trimmedWhitespaceAndNewlines(text), {});
}

bool isBlank(kf::TextView text) { return kf::trimmedWhitespaceAndNewlinesView(text).empty(); }

kf::Text displayText(const document::ItemNode& item) {
  return item.displayContent().value_or(item.contentRawText());
}

}  // namespace

// Title and folder are normalised to NFC, while the path itself is stored exactly as given. Both
// are worked out before `vaultPath` is moved from. An empty folder part counts as no folder.
NotePreviewData NotePreviewData::make(kf::Text vaultPath, std::optional<AttributedText> snippet,
                                      std::optional<kf::Text> matchedHeading, bool exists) {
  const vault::SplitPath split = vault::splitRelativePath(vaultPath);
  std::optional<kf::Text> folder;
  if (split.folder && !split.folder->empty()) folder = kf::nfc(*split.folder);
  kf::Text title = kf::nfc(split.name);
  return {.vaultPath = std::move(vaultPath),
          .title = std::move(title),
          .folderPath = std::move(folder),
          .snippet = std::move(snippet),
          .matchedHeading = std::move(matchedHeading),
          .exists = exists};
}

std::vector<rendered::RenderedSectionPtr> NotePreviewBuilder::previewSections(
    const std::vector<ItemNodePtr>& items, const markup::PrefixMapping& prefixMapping,
    bool inlineFormattingDisabled,
    const std::optional<rendered::DisplayPreference>& displayPreference) {
  // Find directives are resolved first, so the sections are made from the resulting nodes and not
  // from the raw items.
  const rendered::DisplayNodes display =
      rendered::resolveFindDirectives(items, prefixMapping, inlineFormattingDisabled);
  const rendered::CategoryLists lists = rendered::CategoryLists::of(displayPreference);
  std::vector<rendered::RenderedSectionPtr> sections;
  for (const rendered::SectionDescriptor& descriptor :
       rendered::makeSectionDescriptors(display.nodes, lists.hidden, {})) {
    // buildSection may return null, and such a section is left out, so later steps can use each
    // pointer without a check.
    if (auto section = rendered::buildSection(descriptor, lists, markup::TableFormat::kestrow)) {
      sections.push_back(std::move(section));
    }
  }
  return sections;
}

std::pair<std::vector<rendered::RenderedSectionPtr>, std::optional<kf::Text>>
NotePreviewBuilder::matchHeading(const std::vector<rendered::RenderedSectionPtr>& sections,
                                 const std::optional<kf::Text>& fragment) {
  // A missing or blank fragment keeps all sections and reports no heading.
  if (!fragment) return {sections, std::nullopt};
  const kf::Text wanted = kf::nfc(kf::trimmedWhitespaceAndNewlines(*fragment));
  if (wanted.empty()) return {sections, std::nullopt};
  for (const rendered::RenderedSectionPtr& section : sections) {
    const std::optional<kf::Text>& heading = section->heading();
    if (!heading) continue;
    // Compares without regard to case or surrounding whitespace, so the fragment " to do " finds
    // the heading "To Do". The first match wins when a heading occurs twice.
    if (kf::ciEqual(kf::trimmedWhitespaceAndNewlines(*heading), wanted)) {
      // Returns the heading as the note spells it, not as the fragment does.
      return {{section}, *heading};
    }
  }
  // An unmatched fragment falls back to the whole note; the empty second value is how a caller can
  // tell.
  return {sections, std::nullopt};
}

// Collects sources in display order and stops as soon as the limit is reached. Skipped entries use
// up no line, so blank items at the top do not shorten the excerpt.
std::vector<NotePreviewBuilder::PreviewLineSource> NotePreviewBuilder::previewLines(
    const std::vector<rendered::RenderedSectionPtr>& sections, bool includeHeadings) {
  std::vector<PreviewLineSource> lines;
  auto full = [&lines] { return static_cast<int64_t>(lines.size()) >= maximumLines; };
  for (const rendered::RenderedSectionPtr& section : sections) {
    if (includeHeadings) {
      if (const auto& heading = section->heading(); heading && !isBlank(*heading)) {
        lines.emplace_back(HeadingLine{*heading, section->headingSegments()});
        if (full()) return lines;
      }
    }
    for (const rendered::CategoryGroupPtr& group : section->categoryGroups()) {
      for (const ItemNodePtr& node : group->nodes()) {
        if (!node) continue;
        const ItemType type = node->type();
        if (type == ItemType::media || type == ItemType::horizontalRule) continue;
        // Tests the text that will be displayed, so an item whose display content is blank is
        // skipped even when its raw text is not.
        if (isBlank(displayText(*node))) continue;
        lines.emplace_back(node);
        if (full()) return lines;
      }
    }
  }
  return lines;
}

// `ordinal` matters only for numbered items, where 2 gives "2." and a no-break space. That space
// keeps a line break from parting the marker from the first word. Other types get an empty marker.
kf::Text NotePreviewBuilder::lineMarker(const document::ItemNode& item, int64_t ordinal) {
  constexpr char16_t noBreakSpace = u'\u00A0';
  switch (item.type()) {
    case ItemType::task:
      return kf::Text(item.isCompleted() ? u"\u2611" : u"\u2610") + noBreakSpace;
    case ItemType::numbered:
      return kf::toUtf16(std::to_string(ordinal)) + u"." + noBreakSpace;
    case ItemType::bullet:
      return kf::Text(u"\u2022") + noBreakSpace;
    default:
      return {};
  }
}

AttributedText NotePreviewBuilder::trimmingWhitespace(const AttributedText& text) {
  // Every whitespace character lies in the basic plane, so a surrogate half never counts.
  const kf::Text& units = text.text();
  auto isSpace = [](char16_t unit) {
    return (unit < 0xD800 || unit > 0xDFFF) && kf::isWhitespaceOrNewline(unit);
  };
  int64_t end = text.length();
  while (end > 0 && isSpace(units[static_cast<size_t>(end - 1)])) --end;
  int64_t start = 0;
  while (start < end && isSpace(units[static_cast<size_t>(start)])) ++start;
  // Text made up only of whitespace ends here, as both scans meet at 0.
  if (start == end) return {};
  AttributedText trimmed = text;
  // The tail is cut before the head, since cutting the head first would shift `end`. For " ab  "
  // the scans give start 1 and end 3: two units go from offset 3, then one from offset 0, leaving
  // "ab". Cutting from a copy keeps the styles of what remains.
  if (end < trimmed.length()) trimmed.replaceCharacters({end, trimmed.length() - end}, u"");
  if (start > 0) trimmed.replaceCharacters({0, start}, u"");
  return trimmed;
}

// Formats each source and joins the lines with newlines. Gives no value, rather than an empty
// text, when there is nothing to show.
std::optional<AttributedText> NotePreviewBuilder::snippet(
    const std::vector<rendered::RenderedSectionPtr>& sections, bool includeHeadings) {
  const std::vector<PreviewLineSource> sources = previewLines(sections, includeHeadings);
  if (sources.empty()) return std::nullopt;
  int64_t ordinal = 0;
  AttributedText result;
  bool first = true;
  for (const PreviewLineSource& source : sources) {
    AttributedText line;
    if (const auto* heading = std::get_if<HeadingLine>(&source)) {
      line = lineContent(
          heading->segments ? std::span(*heading->segments) : std::span<const InlineSegment>(),
          heading->text);
      // Adds bold on top of the heading's inline styles, and `ordinal` is reset so that numbering
      // starts again under each heading.
      addIntent(line, stronglyEmphasized);
      ordinal = 0;
    } else {
      const document::ItemNode& node = *std::get<ItemNodePtr>(source);
      const bool hasDisplay = node.displayContent().has_value();
      const auto segments = node.content().segmentView();
      // Display content takes the place of the inline segments: an empty span makes lineContent
      // use the plain display text, so such a line has no inline styles.
      line = lineContent(hasDisplay ? std::span<const InlineSegment>() : segments.span(),
                         displayText(node));
      const ItemType type = node.type();
      // Numbers are counted here, not read from the note. Two numbered items, a bullet and another
      // numbered item would count 1, 2, 0, 1. Items dropped by `previewLines` do not interrupt the
      // count.
      ordinal = type == ItemType::numbered ? ordinal + 1 : 0;
      if (type == ItemType::task && node.isCompleted() && line.length() > 0) {
        line.setStrikethrough({0, line.length()}, true);
      } else if (type == ItemType::code) {
        addIntent(line, code);
      } else if (type == ItemType::quotation) {
        addIntent(line, emphasized);
      }
      // The marker goes in after the styling, so the strikethrough and the added font are applied
      // to the item's text alone.
      line.insert(0, AttributedText(lineMarker(node, ordinal), {}));
    }
    if (!first) result.append(AttributedText(u"\n", {}));
    first = false;
    result.append(line);
  }
  return result;
}

}  // namespace kestrow::notepreview
