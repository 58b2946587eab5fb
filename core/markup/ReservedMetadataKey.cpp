/*
 * Holds the built-in table of metadata names with their aliases, value kinds and semantics, and
 * resolves names against it regardless of case. The alias map and the name set are derived from
 * the table on first use and then kept, so a change to the table reaches them without further
 * edits. `canonicalKey` answers from the map, while `lookup` scans the table and returns the whole
 * record. Semantics are converted to and from text by their position in a separate list of names.
 */
#include "core/markup/ReservedMetadataKey.h"

#include <array>

#include "platform/base/CaseFold.h"
#include "platform/base/TextCompare.h"
#include "platform/base/Whitespace.h"

namespace kestrow::markup {
namespace {

using Case = ReservedMetadataKey::ValueKind::Case;
using Semantic = ReservedMetadataKey::Semantic;
using ValueKind = ReservedMetadataKey::ValueKind;

// The position is the enum value: "due" stands at index 5 and must be the name of the semantic
// with value 5. A new semantic needs its name at the matching place and a larger array size; with
// fewer names than the size, the last pointers would be null.
constexpr std::array<const char16_t*, 17> semanticNames = {
    u"tags",     u"aliases", u"source",   u"status",   u"priority",    u"due",
    u"archived", u"when",    u"deadline", u"duration", u"remind",      u"repeat",
    u"location", u"url",     u"image",    u"icon",     u"description",
};

// Names must be unique across keys and aliases. For a repeated one `lookup` would return the first
// record, but `aliasMap` would keep the last.
std::vector<ReservedMetadataKey> buildTable() {
  auto record = [](kf::Text key, std::vector<kf::Text> aliases, ValueKind kind, Semantic semantic) {
    return ReservedMetadataKey{.key = std::move(key),
                               .aliases = std::move(aliases),
                               .valueKind = std::move(kind),
                               .semantic = semantic};
  };
  return {
      record(u"tags", {}, ValueKind::of(Case::commaList), Semantic::tags),
      record(u"aliases", {}, ValueKind::of(Case::commaList), Semantic::aliases),
      record(u"source", {}, ValueKind::of(Case::scalar), Semantic::source),
      record(u"status", {}, ValueKind::of(Case::scalar), Semantic::status),
      record(u"priority", {}, ValueKind::enumOf({u"p1", u"p2", u"p3", u"high", u"medium", u"low"}),
             Semantic::priority),
      record(u"due", {}, ValueKind::of(Case::date), Semantic::due),
      record(u"archived", {}, ValueKind::of(Case::boolean), Semantic::archived),
      record(u"when", {u"start"}, ValueKind::of(Case::date), Semantic::when),
      record(u"deadline", {}, ValueKind::of(Case::date), Semantic::deadline),
      record(u"duration", {}, ValueKind::of(Case::duration), Semantic::duration),
      record(u"remind", {u"alarm"}, ValueKind::of(Case::alarm), Semantic::remind),
      record(u"repeat", {}, ValueKind::of(Case::recurrence), Semantic::repeat),
      record(u"location", {}, ValueKind::of(Case::scalar), Semantic::location),
      record(u"url", {}, ValueKind::of(Case::url), Semantic::url),
      record(u"image", {u"cover"}, ValueKind::of(Case::url), Semantic::image),
      record(u"icon", {}, ValueKind::of(Case::scalar), Semantic::icon),
      record(u"description", {}, ValueKind::of(Case::scalar), Semantic::description),
  };
}

}  // namespace

const std::vector<ReservedMetadataKey>& ReservedMetadataKey::all() {
  static const std::vector<ReservedMetadataKey> table = buildTable();
  return table;
}

const std::map<kf::Text, kf::Text>& ReservedMetadataKey::aliasMap() {
  static const std::map<kf::Text, kf::Text> map = [] {
    std::map<kf::Text, kf::Text> result;
    for (const auto& record : all()) {
      const kf::Text key = kf::lowerDefault(record.key);
      // A key maps to itself, so one search serves keys and aliases alike: "when" and "start" both
      // lead to "when".
      result.insert_or_assign(key, key);
      for (const auto& alias : record.aliases)
        result.insert_or_assign(kf::lowerDefault(alias), key);
    }
    return result;
  }();
  return map;
}

// Holds keys and aliases together in lower case, so a name must be lowered before it is searched
// here.
const std::set<kf::Text>& ReservedMetadataKey::allNames() {
  static const std::set<kf::Text> names = [] {
    std::set<kf::Text> result;
    for (const auto& record : all()) {
      result.insert(kf::lowerDefault(record.key));
      for (const auto& alias : record.aliases) result.insert(kf::lowerDefault(alias));
    }
    return result;
  }();
  return names;
}

kf::Text ReservedMetadataKey::canonicalKey(kf::TextView name) {
  kf::Text lowered = kf::lowerDefault(name);
  // The table's names are ASCII, so only an NFC form can equal one of them.
  const auto& map = aliasMap();
  if (auto found = map.find(kf::nfc(lowered)); found != map.end()) return found->second;
  // An unknown name comes back lowered but not normalized: "Foo" gives "foo".
  return lowered;
}

// An alias yields the record of its key, so "Cover" returns the one for "image". The record is a
// copy, and changing it leaves the table as it was.
std::optional<ReservedMetadataKey> ReservedMetadataKey::lookup(kf::TextView name) {
  const kf::Text lowered = kf::lowerDefault(name);
  for (const auto& record : all()) {
    if (kf::textEqual(kf::lowerDefault(record.key), lowered)) return record;
    for (const auto& alias : record.aliases) {
      if (kf::textEqual(kf::lowerDefault(alias), lowered)) return record;
    }
  }
  return std::nullopt;
}

// Spaces around the word and its case do not matter: " Yes " gives true. Other text, the empty one
// included, gives nothing, which callers must keep apart from false.
std::optional<bool> ReservedMetadataKey::parseBool(kf::TextView text) {
  const kf::Text word = kf::lowerDefault(kf::trimmedView(text));
  for (const char16_t* yes : {u"true", u"yes", u"y", u"1", u"on"}) {
    if (word == yes) return true;
  }
  for (const char16_t* no : {u"false", u"no", u"n", u"0", u"off"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

const std::vector<Semantic>& ReservedMetadataKey::allSemantics() {
  static const std::vector<Semantic> semantics = [] {
    std::vector<Semantic> result;
    for (size_t index = 0; index < semanticNames.size(); ++index) {
      // The cast relies on the enum values running from 0 without gaps, in step with
      // `semanticNames`.
      result.push_back(static_cast<Semantic>(index));
    }
    return result;
  }();
  return semantics;
}

kf::Text ReservedMetadataKey::rawValue(Semantic semantic) {
  // `at` throws `std::out_of_range` for a value beyond the list.
  return semanticNames.at(static_cast<size_t>(semantic));
}

// Compares exactly, unlike `lookup`: "Due" and the alias "start" both give nothing.
std::optional<Semantic> ReservedMetadataKey::semanticFromRawValue(kf::TextView raw) {
  for (size_t index = 0; index < semanticNames.size(); ++index) {
    if (raw == semanticNames[index]) return static_cast<Semantic>(index);
  }
  return std::nullopt;
}

}  // namespace kestrow::markup
