/*
 * Checks how note metadata turns into URL parameters for a destination kind. Note values built
 * with noteMetadata go to URLParamMetadataEmitter::emit along with the capabilities of a preset,
 * and come out twice: as parameters added to the caller's items vector, and as an EmitResult that
 * tells what was applied, dropped or coerced. Plain tags are combined with the configured tags,
 * while scoped keys belong to one app, such as bear. The last test calls the value clean-up on its
 * own.
 */
#include <gtest/gtest.h>

#include "app/export/urls/URLParamMetadataEmitter.h"
#include "core/interchange/ExportPresetCapabilities.h"

namespace kestrow::exporting {
namespace {

using interchange::EmitResult;
using interchange::ExportPreset;
using markup::MetadataPair;
using markup::MetadataValues;

// Plain pairs go in first and scoped pairs third, keyed by a scope name such as bear. The second
// and fourth inputs of normalized stay empty in these tests.
MetadataValues noteMetadata(std::vector<MetadataPair> pairs,
                            std::map<kf::Text, std::vector<MetadataPair>> scoped = {}) {
  return MetadataValues::normalized(std::move(pairs), {}, std::move(scoped), {});
}

TEST(URLParamMetadataEmitter, mergesTheTagsWhereTheKindTakesThemAsAParameter) {
  struct Case {
    const char* name;
    std::vector<kf::Text> noteTags;
    std::optional<kf::Text> configured;
    TagMergeMode mode;
    bool emitMetadata;
    std::optional<kf::Text> expected;
  };
  // With emission off the note tags count for nothing, yet the mode still applies: merge leaves
  // the configured tags, replace removes them too.
  const Case cases[] = {
      {.name = "emit off keeps the configured tags",
       .noteTags = {u"a"},
       .configured = u"work, home",
       .mode = TagMergeMode::merge,
       .emitMetadata = false,
       .expected = u"work,home"},
      {.name = "emit off with replace leaves nothing",
       .noteTags = {u"a"},
       .configured = u"work",
       .mode = TagMergeMode::replace,
       .emitMetadata = false,
       .expected = std::nullopt},
      {.name = "note tags joined without spaces",
       .noteTags = {u"a", u"b"},
       .configured = std::nullopt,
       .mode = TagMergeMode::merge,
       .emitMetadata = true,
       .expected = u"a,b"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.name);
    kf::Text tagsText;
    // The separator is added only once tagsText holds something, so a and b give "a, b". The
    // expected "a,b" shows that the space does not reach the URL.
    for (const auto& tag : item.noteTags) tagsText += (tagsText.empty() ? u"" : u", ") + tag;
    const auto metadata = noteMetadata({{.key = u"tags", .value = tagsText}});
    std::vector<URLParameter> items;
    const EmitResult result = URLParamMetadataEmitter::emit(
        metadata, items, interchange::staticCapabilities(ExportPreset::bear), item.configured,
        item.mode, item.emitMetadata);
    // No expected value means that neither a parameter nor a report entry may appear. The loop
    // moves on here because applied would have no first element to look at.
    if (!item.expected) {
      EXPECT_TRUE(items.empty());
      EXPECT_TRUE(result.isEmpty());
      continue;
    }
    EXPECT_EQ(items, (std::vector<URLParameter>{{.name = u"tags", .value = item.expected}}));
    ASSERT_EQ(result.applied.size(), 1u);
    EXPECT_EQ(result.applied[0].target, u"URL param tags");
  }
}

TEST(URLParamMetadataEmitter, sendsNoTagsToAKindWithoutATagsParameter) {
  std::vector<URLParameter> items;
  (void)URLParamMetadataEmitter::emit(noteMetadata({{.key = u"tags", .value = u"a"}}), items,
                                      interchange::staticCapabilities(ExportPreset::ulysses),
                                      u"work", TagMergeMode::merge, true);
  EXPECT_TRUE(items.empty());
}

TEST(URLParamMetadataEmitter, sendsKnownScopedKeysAndReportsTheOthers) {
  // PIN matches pin whatever its case, and "Yes " becomes yes, while maybe is no yes-or-no word
  // and passes as written. The craft pin must stay out, because the preset is bear.
  const auto metadata = noteMetadata({}, {{u"bear",
                                           {{.key = u"PIN", .value = u"Yes "},
                                            {.key = u"edit", .value = u"maybe"},
                                            {.key = u"colour", .value = u"red"}}},
                                          {u"craft", {{.key = u"pin", .value = u"yes"}}}});
  std::vector<URLParameter> items;
  const EmitResult result = URLParamMetadataEmitter::emit(
      metadata, items, interchange::staticCapabilities(ExportPreset::bear), std::nullopt,
      TagMergeMode::merge, true);
  EXPECT_EQ(items, (std::vector<URLParameter>{{.name = u"pin", .value = u"yes"},
                                              {.name = u"edit", .value = u"maybe"}}));
  ASSERT_EQ(result.applied.size(), 2u);
  EXPECT_EQ(result.applied[0].rawKey, u"$bear PIN");
  EXPECT_EQ(result.applied[0].target, u"URL param pin");
  EXPECT_EQ(result.dropped,
            (std::vector<EmitResult::Entry>{{.rawKey = u"$bear colour",
                                             .target = u"\u2014",
                                             .reason = u"scoped key not supported"}}));
  // Rewriting PIN to pin and "Yes " to yes is not reported as a coercion.
  EXPECT_TRUE(result.coerced.empty());
}

TEST(URLParamMetadataEmitter, turnsBearYesNoWordsIntoYesOrNoOnly) {
  struct Case {
    kf::Text value;
    kf::Text scope;
    kf::Text expected;
  };
  // Spaces and case are ignored for the comparison only: " Maybe " matches no word and keeps its
  // spaces and capital. Under the ia scope even "Yes " comes back unchanged.
  const Case cases[] = {
      {u"Yes ", u"bear", u"yes"},    {u"\tON", u"bear", u"yes"},        {u"1", u"bear", u"yes"},
      {u"False", u"bear", u"no"},    {u"off", u"bear", u"no"},          {u"0", u"bear", u"no"},
      {u"maybe", u"bear", u"maybe"}, {u" Maybe ", u"bear", u" Maybe "}, {u"Yes ", u"ia", u"Yes "},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(kf::toUtf8(item.value + u"/" + item.scope));
    EXPECT_EQ(URLParamMetadataEmitter::normalizedScopedValue(item.value, item.scope),
              item.expected);
  }
}

}  // namespace
}  // namespace kestrow::exporting
