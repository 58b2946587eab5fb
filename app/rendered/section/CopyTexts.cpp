/*
 * Assembles the text placed on the clipboard for sections, single items and blocks. Table, math,
 * callout and footnote blocks share one helper that puts an optional heading line above the items'
 * raw lines, while code blocks use the lines alone. A section goes item by item through the
 * single-item function and skips those that yield nothing. The copy format changes only heading
 * lines here; item text is the same in every format.
 */
#include "app/rendered/section/CopyTexts.h"

#include "app/rendered/RenderedSection.h"
#include "core/document/ItemNode.h"
#include "core/markup/CalloutStore.h"

namespace kestrow::rendered {

namespace {

// The break goes in front of a line, and only once there is text, so joining "a" and "b" gives no
// leading or trailing newline.
void appendLine(kf::Text& text, kf::TextView line) {
  if (!text.empty()) text += u'\n';
  text += line;
}

kf::Text itemLines(const std::vector<std::shared_ptr<document::ItemNode>>& items) {
  kf::Text text;
  for (const auto& item : items) appendLine(text, item->contentRawText());
  return text;
}

kf::Text namedLines(const std::optional<kf::Text>& name, bool deepHeading, CopyFormat format,
                    const std::vector<std::shared_ptr<document::ItemNode>>& items) {
  kf::Text text;
  if (name) text = blockHeadingLine(*name, deepHeading, format);
  // Without a name the text is still empty here, so the item lines start the result with no blank
  // line above them.
  appendLine(text, itemLines(items));
  return text;
}

// itemCopyLine returns nothing for these types, and sectionCopyText then adds no line at all, not
// even a blank one.
bool hasNoCopiedForm(markup::ItemType type) {
  using markup::ItemType;
  return type == ItemType::completion || type == ItemType::removal || type == ItemType::move ||
         type == ItemType::writeTo || type == ItemType::find;
}

}  // namespace

TableCopyFormat resolvedTableCopyFormat(std::string_view raw) {
  return tableCopyFormatFromRaw(raw).value_or(TableCopyFormat::matchDocument);
}

// tableBlockInputs makes the same choice for the shown table; the two must agree.
CopyFormat tableClipboardFormat(TableCopyFormat table, CopyFormat document) {
  return table == TableCopyFormat::matchDocument ? document : CopyFormat::plainText;
}

// Blocks start at "##" because sectionCopyText uses "#" for the section's own heading.
kf::Text blockHeadingLine(kf::TextView name, bool deepHeading, CopyFormat format) {
  if (format == CopyFormat::plainText) return kf::Text(name);
  kf::Text line = deepHeading ? u"### " : u"## ";
  line += name;
  return line;
}

kf::Text sectionCopyText(const RenderedSection& section,
                         const std::vector<markup::FindDirective>& findDirectives,
                         CopyFormat format) {
  kf::Text text;
  if (section.heading()) {
    text = format == CopyFormat::plainText ? *section.heading() : u"# " + *section.heading();
  }
  for (const auto& group : section.categoryGroups()) {
    for (const auto& node : group->nodes()) {
      // Ordinal 0 means no number, so a numbered item appears in a section copy as its raw text
      // alone.
      if (auto line = itemCopyLine(*node, 0, findDirectives, markup::CalloutStore{}, format)) {
        appendLine(text, *line);
      }
    }
  }
  return text;
}

std::optional<kf::Text> itemCopyLine(const document::ItemNode& item, int64_t ordinal,
                                     const std::vector<markup::FindDirective>&,
                                     const markup::CalloutStore&, CopyFormat) {
  if (hasNoCopiedForm(item.type())) return std::nullopt;
  // Ordinal 3 with the raw text "milk" gives "3. milk"; zero or a negative ordinal falls through
  // to the raw text.
  if (item.type() == markup::ItemType::numbered && ordinal > 0) {
    return kf::toUtf16(std::to_string(ordinal)) + u". " + item.contentRawText();
  }
  return item.contentRawText();
}

kf::Text imageCopyText(kf::TextView rawText, const std::optional<kf::Text>&, CopyFormat) {
  return kf::Text(rawText);
}

kf::Text tableBlockCopyText(const std::vector<std::shared_ptr<document::ItemNode>>& items,
                            const std::vector<kf::Text>&, const std::optional<kf::Text>& name,
                            markup::TableFormat, TableCopyFormat, bool deepHeading,
                            const std::vector<markup::FindDirective>&, CopyFormat format) {
  return namedLines(name, deepHeading, format, items);
}

kf::Text mathBlockCopyText(const std::vector<std::shared_ptr<document::ItemNode>>& items,
                           const std::optional<kf::Text>& name, const std::optional<kf::Text>&,
                           CopyFormat format) {
  // Math blocks take no depth from the caller, so a named one gets "##" in any format but plain
  // text.
  return namedLines(name, false, format, items);
}

kf::Text codeBlockCopyText(const std::vector<std::shared_ptr<document::ItemNode>>& items,
                           const std::optional<kf::Text>&, CopyFormat) {
  // No heading is added, so the copy can be pasted as code without removing a first line.
  return itemLines(items);
}

kf::Text calloutBlockCopyText(const std::vector<std::shared_ptr<document::ItemNode>>& items,
                              const std::optional<kf::Text>& name, bool deepHeading,
                              const std::vector<markup::FindDirective>&, CopyFormat format) {
  return namedLines(name, deepHeading, format, items);
}

kf::Text footnoteBlockCopyText(const std::vector<std::shared_ptr<document::ItemNode>>& items,
                               const std::optional<kf::Text>& name, bool deepHeading,
                               const std::vector<markup::FindDirective>&, CopyFormat format) {
  return namedLines(name, deepHeading, format, items);
}

}  // namespace kestrow::rendered
