#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "core/interchange/EmitResult.h"
#include "core/interchange/StaticCapabilities.h"
#include "core/markup/MetadataDateContext.h"
#include "core/markup/MetadataValues.h"
#include "platform/base/Json.h"
#include "platform/base/Text.h"

// A note's metadata on its way to Notion: database page properties matched against the
// database's columns, best-effort properties named by the keys when the columns are unknown,
// or a callout block at the top of a page that has no properties.
namespace kestrow::exporting {

struct NotionMetadataEmitter {
  using Semantic = markup::ReservedMetadataKey::Semantic;
  using Entry = interchange::EmitResult::Entry;
  using Column = interchange::NotionSchema::Property;

  // The reserved keys looked up as columns, in lookup order ("image" and "icon" become the
  // page's cover and icon instead).
  static const std::vector<std::pair<Semantic, kf::Text>>& reservedPropertyKeys();

  // Stores one value per matched column in `properties` and reports every key handled.
  static interchange::EmitResult emitProperties(
      const markup::MetadataValues& metadata, const interchange::NotionSchema& schema,
      kf::JsonObject& properties,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());

  static std::optional<kf::Json> propertyValue(
      Semantic semantic, const markup::MetadataValues& metadata, const Column& column,
      std::vector<Entry>& coerced,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
  // `values` is not empty.
  static kf::Json listPropertyValue(const std::vector<kf::Text>& values, const Column& column,
                                    Semantic semantic, std::vector<Entry>& coerced);
  static std::optional<kf::Json> choicePropertyValue(
      kf::TextView value, const Column& column, Semantic semantic, std::vector<Entry>& coerced,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
  static std::optional<kf::Json> textPropertyValue(
      kf::TextView text, const Column& column, std::vector<Entry>& coerced,
      std::optional<Semantic> semantic, std::optional<kf::Text> rawKey,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
  // {"rich_text": [...]}, long texts cut into items Notion accepts.
  static kf::Json richTextValue(kf::TextView text);

  // The whole number `text` spells in the "C" locale, finite, with nothing around it.
  static std::optional<double> readNumber(kf::TextView text);

  // Properties named by the keys themselves, for a database whose columns are unknown.
  static interchange::EmitResult emitBestEffortProperties(
      const markup::MetadataValues& metadata, kf::JsonObject& properties,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
  static kf::JsonObject bestEffortProperties(
      const markup::MetadataValues& metadata,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());

  // The metadata as one line per value in a callout block; `slot` is left alone when there is
  // nothing to show.
  static interchange::EmitResult emitCalloutBlock(
      const markup::MetadataValues& metadata, std::optional<kf::JsonObject>& slot,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
  static std::optional<kf::JsonObject> calloutBlock(
      const markup::MetadataValues& metadata,
      const markup::MetadataDateContext& context = markup::MetadataDateContext::current());
};

}  // namespace kestrow::exporting
