#pragma once

#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "core/interchange/MetadataSlot.h"
#include "core/interchange/TagSpaceHandling.h"
#include "core/markup/MetadataFrontmatterEncoder.h"
#include "core/markup/ReservedMetadataKey.h"
#include "platform/base/Text.h"

namespace kestrow::interchange {

// The front matter form of a destination.
struct FrontmatterEmission {
  // YAML front matter in this dialect.
  struct Yaml {
    markup::MetadataFrontmatterEncoder::Dialect dialect =
        markup::MetadataFrontmatterEncoder::Dialect::obsidian;
    bool operator==(const Yaml&) const = default;
  };
  // No front matter.
  struct None {
    bool operator==(const None&) const = default;
  };
  // The metadata goes to database properties instead.
  struct NotionProperties {
    bool operator==(const NotionProperties&) const = default;
  };
  // The metadata goes to URL parameters instead.
  struct UrlSchemeParams {
    bool operator==(const UrlSchemeParams&) const = default;
  };

  std::variant<Yaml, None, NotionProperties, UrlSchemeParams> value{None{}};

  bool operator==(const FrontmatterEmission&) const = default;

  static FrontmatterEmission yaml(markup::MetadataFrontmatterEncoder::Dialect dialect) {
    return {Yaml{dialect}};
  }
  static FrontmatterEmission none() { return {None{}}; }
  static FrontmatterEmission notionProperties() { return {NotionProperties{}}; }
  static FrontmatterEmission urlSchemeParams() { return {UrlSchemeParams{}}; }

  // The dialect, for YAML front matter only.
  [[nodiscard]] std::optional<markup::MetadataFrontmatterEncoder::Dialect> yamlDialect() const {
    if (const auto* form = std::get_if<Yaml>(&value)) return form->dialect;
    return std::nullopt;
  }
};

// What a kind of destination can carry, fixed per kind.
struct StaticCapabilities {
  // Where each reserved meaning goes; a meaning without an entry is dropped. Ordered by the
  // meanings' declaration order, which is the order emitters report them in.
  std::map<markup::ReservedMetadataKey::Semantic, MetadataSlot> universalSlots;
  // The lower-case scope words by which a note's scoped metadata addresses this kind.
  std::set<kf::Text> scopedKeys;
  // For URL-scheme destinations: per scope word, which lower-cased keys of its pairs become
  // which query parameter. A scoped key without an entry is not carried.
  std::map<kf::Text, std::map<kf::Text, kf::Text>> scopedURLParams;
  FrontmatterEmission frontmatter;
  InlineTagSyntax inlineTagSyntax = InlineTagSyntax::none;
  TagSpaceHandling tagSpaceHandling = TagSpaceHandling::replaceWithDash;
  // Whether the user's own (non-reserved) pairs travel too.
  bool emitArbitraryPairs = false;

  bool operator==(const StaticCapabilities&) const = default;

  // The meaning's entry of `universalSlots`; `dropped` without one.
  [[nodiscard]] MetadataSlot slot(markup::ReservedMetadataKey::Semantic semantic) const;
};

// The columns of a destination database.
struct NotionSchema {
  struct Property {
    kf::Text name;
    // The database's column type name: "title", "select", "status", "multi_select", …
    kf::Text type;
    // The allowed values of a choice column.
    std::vector<kf::Text> options;

    bool operator==(const Property&) const = default;

    // Whether some option equals `option` once both are lower-cased.
    [[nodiscard]] bool hasOption(kf::TextView option) const;
  };

  std::vector<Property> properties;
  // The first column, in list order, whose type is exactly "title"; absent when none is.
  std::optional<kf::Text> titlePropertyName;

  bool operator==(const NotionSchema&) const = default;

  // The schema with its title column found.
  static NotionSchema make(std::vector<Property> properties);

  // The first column whose name equals `name` ignoring case.
  [[nodiscard]] std::optional<Property> property(kf::TextView name) const;
};

// The capabilities of one configured destination.
struct ResolvedCapabilities {
  StaticCapabilities base;
  // Absent until the database schema is known.
  std::optional<NotionSchema> notionSchema;

  bool operator==(const ResolvedCapabilities&) const = default;

  [[nodiscard]] MetadataSlot slot(markup::ReservedMetadataKey::Semantic semantic) const {
    return base.slot(semantic);
  }
};

}  // namespace kestrow::interchange
