#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/rendered/settings/CopyFormat.h"
#include "core/markup/FindDirective.h"
#include "core/markup/TableFormat.h"
#include "platform/base/Text.h"

namespace kestrow::document {
class ItemNode;
}
namespace kestrow::markup {
class CalloutStore;
}

namespace kestrow::rendered {

class RenderedSection;

// The stored table copy format, matchDocument when it parses to nothing.
[[nodiscard]] TableCopyFormat resolvedTableCopyFormat(std::string_view raw);
// What the clipboard receives for a table: the document's format when the table follows it,
// plain text for every table-specific format (the text already is that format).
[[nodiscard]] CopyFormat tableClipboardFormat(TableCopyFormat table, CopyFormat document);

// ---- Copy texts: every format gets the items' lines as written, so a copy never loses
// content.

// The heading line and every item's line of the section.
[[nodiscard]] kf::Text sectionCopyText(const RenderedSection& section,
                                       const std::vector<markup::FindDirective>& findDirectives,
                                       CopyFormat format);

// One item as a copied line: its raw text, a numbered item with its ordinal; none for the
// directive items, which have no copied form.
[[nodiscard]] std::optional<kf::Text> itemCopyLine(
    const document::ItemNode& item, int64_t ordinal,
    const std::vector<markup::FindDirective>& findDirectives,
    const markup::CalloutStore& calloutStore, CopyFormat format);

// A media line's copy: the path as written.
[[nodiscard]] kf::Text imageCopyText(kf::TextView rawText, const std::optional<kf::Text>& url,
                                     CopyFormat format);

[[nodiscard]] kf::Text tableBlockCopyText(
    const std::vector<std::shared_ptr<document::ItemNode>>& items,
    const std::vector<kf::Text>& columns, const std::optional<kf::Text>& name,
    markup::TableFormat tableFormat, TableCopyFormat tableCopyFormat, bool deepHeading,
    const std::vector<markup::FindDirective>& findDirectives, CopyFormat format);
[[nodiscard]] kf::Text mathBlockCopyText(
    const std::vector<std::shared_ptr<document::ItemNode>>& items,
    const std::optional<kf::Text>& name, const std::optional<kf::Text>& function,
    CopyFormat format);
// A code block: its lines as written.
[[nodiscard]] kf::Text codeBlockCopyText(
    const std::vector<std::shared_ptr<document::ItemNode>>& items,
    const std::optional<kf::Text>& language, CopyFormat format);
// A callout or footnote block: its name as a heading line ("##", or "###" when deep; the bare
// name in plain text) when it has one, then its lines.
[[nodiscard]] kf::Text calloutBlockCopyText(
    const std::vector<std::shared_ptr<document::ItemNode>>& items,
    const std::optional<kf::Text>& name, bool deepHeading,
    const std::vector<markup::FindDirective>& findDirectives, CopyFormat format);
[[nodiscard]] kf::Text footnoteBlockCopyText(
    const std::vector<std::shared_ptr<document::ItemNode>>& items,
    const std::optional<kf::Text>& name, bool deepHeading,
    const std::vector<markup::FindDirective>& findDirectives, CopyFormat format);

// The heading line of a copied block: the bare name in plain text, else "##" or "###" (deep),
// a space and the name.
[[nodiscard]] kf::Text blockHeadingLine(kf::TextView name, bool deepHeading, CopyFormat format);

}  // namespace kestrow::rendered
