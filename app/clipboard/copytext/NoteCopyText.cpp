/*
 * Builds the copy text of a note by nesting: noteCopyText joins the texts of sectionCopyText,
 * which joins those of categoryGroupCopyText, which joins the lines that chunkCopyLines collects.
 * For `kestrow` that path ends at the section, whose markup comes from sectionCopySource, so the
 * `kestrow` branches further down serve direct calls of the group and chunk functions. Within a
 * section, text is gathered as a list of entries and joined only at the end, so that empty entries
 * at the end can be dropped.
 */
#include "app/clipboard/copytext/NoteCopyText.h"

#include <map>
#include <string>

#include "app/clipboard/copytext/BlockCopyText.h"
#include "app/clipboard/copytext/CopyTextOptions.h"
#include "app/clipboard/copytext/ItemCopyText.h"
#include "app/clipboard/copytext/TableCopyText.h"
#include "app/media/MediaCopying.h"
#include "app/rendered/blocks/CopySource.h"
#include "app/rendered/exports/ExportHelpers.h"
#include "app/rendered/section/SectionServices.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"

namespace kestrow::clipboard {

namespace {

using markup::ItemType;
namespace fs = std::filesystem;

// Only empties at the end go; an empty entry between others stays as a blank line. {"# A", "",
// "x", ""} becomes "# A\n\nx", and a list of nothing but empty entries becomes the empty text,
// which the callers test for.
kf::Text joinedEntries(std::vector<kf::Text> entries) {
  while (!entries.empty() && entries.back().empty()) entries.pop_back();
  kf::Text text;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += u'\n';
    text += entries[i];
  }
  // A block whose last lines are empty ends in line breaks of its own: they go too.
  while (!text.empty() && text.back() == u'\n') text.pop_back();
  return text;
}

// A media item's raw text, and its address as a copy without a resolved URL writes it.
struct MediaText {
  kf::Text reference;
  kf::Text url;
};

// The address is requested as plain text whatever the format of the copy, since indentedMediaLine
// writes the Markdown around it itself.
MediaText mediaText(const document::ItemNode& item, const std::optional<fs::path>& vault) {
  const kf::Text reference = item.contentRawText();
  return {.reference = reference,
          .url = kf::toUtf16(media::imageCopyText(kf::toUtf8(reference), std::nullopt,
                                                  CopyFormat::plainText, vault))};
}

// Unlike indentedMediaLine, leaves the form of the whole line to imageCopyText. In plain text the
// two give the same result, since both then make the same call.
kf::Text imageLine(const document::ItemNode& item, const std::optional<fs::path>& vault,
                   CopyFormat format) {
  return kf::toUtf16(
      media::imageCopyText(kf::toUtf8(item.contentRawText()), std::nullopt, format, vault));
}

// A media item inside a named block or named gallery: the address in plain text, else
// indented "@ reference" or "![reference](address)".
kf::Text indentedMediaLine(const document::ItemNode& item, const std::optional<fs::path>& vault,
                           CopyFormat format) {
  const MediaText media = mediaText(item, vault);
  if (format == CopyFormat::plainText) return media.url;
  if (format == CopyFormat::kestrow) return u"  @ " + media.reference;
  return u"  ![" + media.reference + u"](" + media.url + u")";
}

}  // namespace

markup::CalloutStore copyCalloutStore() { return rendered::storedCalloutStore(copySettingsStore()); }

kf::Text noteCopyText(const std::vector<RenderedSectionPtr>& sections,
                      const std::vector<markup::FindDirective>& findDirectives,
                      const std::optional<fs::path>& vault, CopyFormat format) {
  // A named object, since a temporary would end with this statement. It spans the loop, inside
  // which sectionCopyText opens a scope of its own.
  const CopySettingsScope readOnce;
  kf::Text text;
  bool first = true;
  for (const RenderedSectionPtr& section : sections) {
    const kf::Text sectionText = sectionCopyText(*section, findDirectives, vault, format);
    if (sectionText.empty()) continue;
    // A flag decides on the separator, so the texts "A", "" and "B" give "A\n\nB", with no gap
    // left for the skipped section.
    if (!first) text += u"\n\n";
    text += sectionText;
    first = false;
  }
  return text;
}

kf::Text sectionCopyText(const RenderedSection& section,
                         const std::vector<markup::FindDirective>& findDirectives,
                         const std::optional<fs::path>& vault, CopyFormat format) {
  const CopySettingsScope readOnce;
  if (format == CopyFormat::kestrow) {
    return rendered::sectionCopySource(section, copyMarkupContext(findDirectives));
  }
  std::vector<kf::Text> entries;
  if (const std::optional<kf::Text>& heading = section.heading()) {
    entries.push_back(format == CopyFormat::plainText ? *heading : u"# " + *heading);
    // The blank line under the heading; joinedEntries removes it again when no group adds text.
    entries.emplace_back();
  }
  for (const rendered::CategoryGroupPtr& group : section.categoryGroups()) {
    kf::Text text =
        categoryGroupCopyText(*group, findDirectives, vault, copyCalloutStore(), format);
    if (!text.empty()) entries.push_back(std::move(text));
    // Decided apart from the text: a group whose items give no text still adds its empty entry.
    if (!group->nodes().empty()) entries.emplace_back();
  }
  return joinedEntries(std::move(entries));
}

kf::Text categoryGroupCopyText(const CategoryGroup& group,
                               const std::vector<markup::FindDirective>& findDirectives,
                               const std::optional<fs::path>& vault,
                               const markup::CalloutStore& calloutStore, CopyFormat format) {
  std::vector<kf::Text> lines;
  if (const auto title = rendered::headerTitle(group, calloutStore.definitions())) {
    lines.push_back(format == CopyFormat::plainText ? *title : u"## " + *title);
  }
  // The returned list lives until the loop ends, so its lines can be moved out. `deeper` is set
  // for every sort tier but `inline_`.
  for (kf::Text& line :
       chunkCopyLines(group.chunkNodes(), group.sortTier() != rendered::SortTier::inline_,
                      findDirectives, vault, calloutStore, format)) {
    lines.push_back(std::move(line));
  }
  return joinedEntries(std::move(lines));
}

// Only loose items touch `counters` and `previousIndent`, so a block between two loose items
// doesn't restart their numbering.
std::vector<kf::Text> chunkCopyLines(const std::vector<ChunkValue>& chunks, bool deeper,
                                     const std::vector<markup::FindDirective>& findDirectives,
                                     const std::optional<fs::path>& vault,
                                     const markup::CalloutStore& calloutStore, CopyFormat format) {
  const CopySettingsScope readOnce;
  std::vector<kf::Text> lines;
  int64_t previousIndent = 0;
  std::map<int64_t, int64_t> counters;
  const auto nameLine = [&](const kf::Text& name) { return blockNameLine(name, deeper, format); };

  for (const ChunkValue& chunk : chunks) {
    switch (chunk.kind) {
      case ChunkValue::Kind::loose: {
        // An empty loose chunk leaves the numbering as it is; of a filled one only the first item
        // is read.
        if (chunk.items.empty()) break;
        const document::ItemNode& item = *chunk.items.front();
        const int64_t indent = item.indentLevel();
        // upper_bound keeps the count at this indent and drops the deeper ones; a count that is
        // missing starts at 0 and is raised to 1 below. Indents 0, 1, 1, 0, 1 get the ordinals 1,
        // 1, 2, 2, 1.
        if (indent < previousIndent) counters.erase(counters.upper_bound(indent), counters.end());
        // Counted before the type is looked at, so media and items that give no line use up a
        // number too.
        const int64_t ordinal = ++counters[indent];
        if (item.type() == ItemType::media) {
          lines.push_back(imageLine(item, vault, format));
        } else if (auto line = itemCopyText(item, ordinal, findDirectives, calloutStore, format)) {
          lines.push_back(std::move(*line));
        }
        previousIndent = indent;
        break;
      }
      case ChunkValue::Kind::namedBlock: {
        lines.push_back(nameLine(chunk.name().value_or(kf::Text())));
        int64_t position = 0;
        for (const ItemNodePtr& item : chunk.items) {
          // Raised for media and for items without a line as well: in a block of text, comment,
          // text, the last item gets 3.
          ++position;
          if (item->type() == ItemType::media) {
            lines.push_back(indentedMediaLine(*item, vault, format));
            continue;
          }
          auto line = itemCopyText(*item, position, findDirectives, calloutStore, format);
          if (!line) continue;
          lines.push_back(format == CopyFormat::plainText ? std::move(*line) : u"  " + *line);
        }
        break;
      }
      case ChunkValue::Kind::codeBlock:
        lines.push_back(codeBlockCopyText(chunk.items, chunk.language(), chunk.name(), deeper,
                                          findDirectives, CodeCopyFormat::matchDocument, format));
        break;
      case ChunkValue::Kind::tableBlock:
        lines.push_back(tableBlockCopyText(chunk.items, chunk.columns(), chunk.name(), chunk.format,
                                           TableCopyFormat::matchDocument, deeper, findDirectives,
                                           std::nullopt, format));
        break;
      case ChunkValue::Kind::mathBlock:
        lines.push_back(mathBlockCopyText(chunk.items, chunk.name(), chunk.function(), format));
        break;
      case ChunkValue::Kind::calloutBlock:
        lines.push_back(
            calloutBlockCopyText(chunk.items, chunk.name(), deeper, findDirectives, format));
        break;
      case ChunkValue::Kind::footnoteBlock:
        lines.push_back(
            footnoteBlockCopyText(chunk.items, chunk.name(), deeper, findDirectives, format));
        break;
      case ChunkValue::Kind::mediaGallery: {
        const bool named = chunk.name().has_value();
        if (named) lines.push_back(nameLine(*chunk.name()));
        for (const ItemNodePtr& item : chunk.items) {
          lines.push_back(named && format != CopyFormat::plainText
                              ? indentedMediaLine(*item, vault, format)
                              : imageLine(*item, vault, format));
        }
        break;
      }
      // Previews add no entry at all, so not even a blank line stands in their place.
      case ChunkValue::Kind::linkPreview:
      case ChunkValue::Kind::notePreview:
        break;
    }
  }
  return lines;
}

}  // namespace kestrow::clipboard
