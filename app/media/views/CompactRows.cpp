/*
 * Reduces an item's text to the plain values that one-line preview rows draw. For metadata,
 * compactMetadataRowValues parses a single line, and chipOf picks a chip for each pair within the
 * limit by its key, handing pairs it has no special form for to genericChip. Media and directive
 * rows are simpler and come straight from the reference or the node. No widget is touched here, so
 * symbols and colours are passed on as names and theme fields.
 */
#include "app/media/views/CompactRows.h"

#include <glib.h>

#include "app/media/MediaLabels.h"
#include "core/document/ItemNode.h"
#include "core/markup/ItemType.h"
#include "core/markup/MetadataValues.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/CaseFold.h"

namespace kestrow::media::views {

namespace {

kf::Text itemTextOf(const document::ItemNode& node) {
  return node.displayContent().value_or(node.contentRawText());
}

// The address a source value links to: an http or https URL that parses.
std::optional<std::string> webLink(const kf::Text& value) {
  const std::string text = kf::toUtf8(value);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return std::nullopt;
  const std::string scheme = kf::toUtf8(kf::lowerPosix(kf::toUtf16(g_uri_get_scheme(uri))));
  g_uri_unref(uri);
  if (scheme != "http" && scheme != "https") return std::nullopt;
  return text;
}

CompactChip pillsChip(CompactChip::Kind kind, const markup::MetadataPair& pair, const char* symbol,
                      std::vector<kf::Text> values, size_t shown) {
  CompactChip chip{.kind = kind, .key = pair.key, .symbol = symbol};
  // The count is taken before the list is cut: 8 tags with 6 shown give hiddenPills 2 and 6 pills.
  // A list within the limit leaves hiddenPills at 0.
  if (values.size() > shown) {
    chip.hiddenPills = static_cast<int>(values.size() - shown);
    values.resize(shown);
  }
  chip.pills = std::move(values);
  return chip;
}

CompactChip genericChip(const markup::MetadataPair& pair, const markup::MetadataValues& values) {
  return {.kind = CompactChip::Kind::generic,
          .key = pair.key,
          .symbol = "info.circle",
          .symbolColor = themes::ThemeColorField::tertiary,
          .text = pair.key + u": " + values.value(pair.key).value_or(kf::Text())};
}

std::optional<CompactChip> chipOf(const markup::MetadataPair& pair,
                                  const markup::MetadataValues& values) {
  using Kind = CompactChip::Kind;
  // Keys are matched without regard to ASCII case, so "Tags" and "tags" give the same kind of
  // chip. The chip itself keeps pair.key as written.
  const kf::Text key = kf::lowerPosix(pair.key);
  if (key == u"tags") {
    return pillsChip(Kind::tags, pair, "tag", values.tags(), compactShownTags);
  }
  if (key == u"aliases") {
    return pillsChip(Kind::aliases, pair, "text.alignleft", values.aliases(), compactShownAliases);
  }
  if (key == u"status") {
    const auto status = values.status();
    // A status without a value gives no chip at all instead of a dot with nothing beside it. A due
    // date without text is handled the same way below.
    if (!status || status->empty()) return std::nullopt;
    return CompactChip{.kind = Kind::status,
                       .key = pair.key,
                       .symbol = "circle.fill",
                       .symbolColor = themes::ReservedKeyPresentation::statusColorField(*status),
                       .smallSymbol = true,
                       .text = *status};
  }
  if (key == u"priority") {
    const auto priority =
        markup::parseMetadataPriority(values.value(pair.key).value_or(kf::Text()));
    // A priority that does not parse still appears, as plain "key: value" text, so what the user
    // wrote is not lost from the row.
    if (!priority) return genericChip(pair, values);
    static constexpr themes::ThemeColorField colors[] = {themes::ThemeColorField::highlight,
                                                         themes::ThemeColorField::secondary,
                                                         themes::ThemeColorField::tertiary};
    static constexpr const char16_t* texts[] = {u"P1", u"P2", u"P3"};
    // The parsed priority indexes both arrays, so its enumerators must run from 0 to 2 in the
    // order P1, P2, P3. Value 1 gives the secondary colour and "P2". A new level needs an entry in
    // both arrays.
    const auto index = static_cast<size_t>(*priority);
    return CompactChip{.kind = Kind::priority,
                       .key = pair.key,
                       .symbol = "flag.fill",
                       .symbolColor = colors[index],
                       .text = texts[index]};
  }
  if (key == u"due") {
    const auto due = values.dueDate();
    if (!due || due->rawValue.empty()) return std::nullopt;
    return CompactChip{
        .kind = Kind::due, .key = pair.key, .symbol = "calendar", .text = due->rawValue};
  }
  if (key == u"source") {
    kf::Text source = values.source().value_or(values.value(u"source").value_or(kf::Text()));
    // The link is worked out while source still holds its text, since the chip below moves it
    // away. A source that is no web address keeps its text and has no link.
    auto link = webLink(source);
    return CompactChip{.kind = Kind::source,
                       .key = pair.key,
                       .symbol = "link",
                       .text = std::move(source),
                       .link = std::move(link)};
  }
  if (key == u"archived") {
    // The check is for true itself, so any other outcome of the parse falls back to the generic
    // chip that shows the value as written.
    if (markup::ReservedMetadataKey::parseBool(values.value(pair.key).value_or(kf::Text())) !=
        true) {
      return genericChip(pair, values);
    }
    return CompactChip{
        .kind = Kind::archived, .key = pair.key, .symbol = "archivebox.fill", .text = u"Archived"};
  }
  return genericChip(pair, values);
}

}  // namespace

CompactMediaRowValues compactMediaRowValues(std::string_view reference) {
  std::string label = lastPathComponent(reference);
  // A reference without a last component would otherwise leave the row with a symbol and no name.
  if (label.empty()) label = mediaFallbackLabel(reference);
  return {.icon = mediaPlaceholderSymbolName(reference), .label = std::move(label)};
}

kf::Text compactDirectiveText(const document::ItemNode& node,
                              const markup::PrefixMapping& mapping) {
  return markup::prefixInMapping(node.type(), mapping) + u" " + itemTextOf(node);
}

CompactMetadataRowValues compactMetadataRowValues(kf::TextView itemText) {
  const auto values = markup::MetadataValues::parseLines({kf::Text(itemText)});
  CompactMetadataRowValues row;
  if (!values.pairs.empty()) {
    // The limit counts pairs, not chips. With 5 pairs whose second is an empty status, the row
    // gets 2 chips and hiddenPairs 2: the dropped status is neither replaced by the fourth pair
    // nor counted as hidden.
    for (size_t i = 0; i < values.pairs.size() && i < compactShownPairs; ++i) {
      if (auto chip = chipOf(values.pairs[i], values)) row.chips.push_back(std::move(*chip));
    }
    if (values.pairs.size() > compactShownPairs) {
      row.hiddenPairs = static_cast<int>(values.pairs.size() - compactShownPairs);
    }
    return row;
  }
  // Reached without pairs, so a line that has both shows its chips and leaves the free-form text
  // out.
  if (!values.freeform.empty()) row.freeform = values.freeform.front();
  return row;
}

}  // namespace kestrow::media::views
