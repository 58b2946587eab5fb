/*
 * Checks that metadata parsed from text lines is written as front matter and that the returned
 * report matches what the destination carries. The emitter writes into a text passed by reference
 * and returns applied and dropped entries. Text and report are decided separately: a value can be
 * written without being reported, so tests look at both. Helpers build the metadata, a destination
 * with a front matter slot for each meaning, and the expected entries.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/interchange/YAMLMetadataEmitter.h"
#include "core/markup/MetadataFrontmatterEncoder.h"

namespace kestrow::interchange {
namespace {

using markup::MetadataFrontmatterEncoder;
using markup::MetadataValues;
using Semantic = markup::ReservedMetadataKey::Semantic;
using Dialect = MetadataFrontmatterEncoder::Dialect;

// One line may hold several pairs parted by semicolons: "status=draft; Mine=1" gives a reserved
// value and an arbitrary pair.
MetadataValues metadata(std::vector<kf::Text> lines) { return MetadataValues::parseLines(lines); }

// Every meaning to the front matter under its own name, as Markdown folders take it.
ResolvedCapabilities yamlDestination(bool emitArbitraryPairs, Dialect dialect = Dialect::obsidian) {
  // Only the dialect and the switch for arbitrary pairs vary, so a difference between two tests
  // using this helper comes from one of them or from the metadata.
  StaticCapabilities base{.frontmatter = FrontmatterEmission::yaml(dialect),
                          .emitArbitraryPairs = emitArbitraryPairs};
  // A meaning left out here would have no slot and so would be missing from the report.
  for (const Semantic semantic : markup::ReservedMetadataKey::allSemantics()) {
    base.universalSlots.emplace(
        semantic, MetadataSlot::frontmatterKey(markup::ReservedMetadataKey::rawValue(semantic)));
  }
  return {.base = std::move(base)};
}

// The key is passed in rather than derived from the meaning, so the expected target is spelled out
// by the test itself.
EmitResult::Entry appliedReserved(Semantic semantic, kf::Text key) {
  return {.semantic = semantic, .target = u"YAML key " + key};
}

TEST(YAMLMetadataEmitter, writesFrontMatterAndReportsInMeaningOrder) {
  // The input order is status, Mine, tags, archived, due, while the report runs tags, status, due,
  // Mine. Reserved meanings come in their own fixed order and the arbitrary pair follows them.
  const MetadataValues values =
      metadata({u"status=draft; Mine=1; tags=a, b", u"archived=false", u"due=2026-05-15"});
  // Starts with other text to show that emit replaces the contents instead of appending.
  kf::Text frontmatter = u"old";
  const EmitResult result =
      YAMLMetadataEmitter{}.emit(values, frontmatter, yamlDestination(true, Dialect::standardYAML));
  // The expected text comes from the encoder, so this pins that the emitter hands over the values
  // and the dialect, not the YAML syntax.
  EXPECT_EQ(frontmatter,
            (MetadataFrontmatterEncoder{.dialect = Dialect::standardYAML}.encode(values)));
  // Two empty texts would satisfy the comparison above, so emptiness is ruled out separately.
  EXPECT_FALSE(frontmatter.empty());
  // archived=false is written but not reported as carried.
  EXPECT_EQ(result, (EmitResult{.applied = {appliedReserved(Semantic::tags, u"tags"),
                                            appliedReserved(Semantic::status, u"status"),
                                            appliedReserved(Semantic::due, u"due"),
                                            {.rawKey = u"Mine", .target = u"YAML key Mine"}}}));
}

TEST(YAMLMetadataEmitter, dropsArbitraryPairsADestinationDoesNotCarry) {
  // Here project and other are not reserved names. They are dropped in input order, with the bare
  // target "YAML" since no key was written for them.
  const MetadataValues values = metadata({u"project=x; tags=a; other=y"});
  kf::Text frontmatter;
  const EmitResult result = YAMLMetadataEmitter{}.emit(values, frontmatter, yamlDestination(false));
  const kf::Text reason = u"destination does not carry arbitrary pairs";
  EXPECT_EQ(result,
            (EmitResult{.applied = {appliedReserved(Semantic::tags, u"tags")},
                        .dropped = {{.rawKey = u"project", .target = u"YAML", .reason = reason},
                                    {.rawKey = u"other", .target = u"YAML", .reason = reason}}}));
}

TEST(YAMLMetadataEmitter, leavesTheTextAloneWithoutYamlOrWithoutMetadata) {
  const MetadataValues values = metadata({u"tags=a; mine=1"});
  // Slots and arbitrary pairs stay enabled below, so the form alone must keep the emitter from
  // writing or reporting.
  for (const FrontmatterEmission& form :
       {FrontmatterEmission::none(), FrontmatterEmission::notionProperties(),
        FrontmatterEmission::urlSchemeParams()}) {
    ResolvedCapabilities capabilities = yamlDestination(true);
    capabilities.base.frontmatter = form;
    kf::Text frontmatter = u"kept";
    EXPECT_TRUE(YAMLMetadataEmitter{}.emit(values, frontmatter, capabilities).isEmpty());
    EXPECT_EQ(frontmatter, u"kept");
  }
  kf::Text frontmatter;
  // The reverse case: the destination takes YAML but there are no values, so not even an empty
  // front matter block may appear.
  EXPECT_TRUE(YAMLMetadataEmitter{}.emit({}, frontmatter, yamlDestination(true)).isEmpty());
  EXPECT_EQ(frontmatter, u"");
}

TEST(YAMLMetadataEmitter, reportsOnlyFrontMatterSlots) {
  // As the rendered export builds them: YAML, but no reserved slots.
  const ResolvedCapabilities capabilities{
      .base = {.universalSlots = {{Semantic::status, MetadataSlot::inlineTag()}},
               .frontmatter = FrontmatterEmission::yaml(Dialect::obsidian),
               .emitArbitraryPairs = true}};
  kf::Text frontmatter;
  const EmitResult result = YAMLMetadataEmitter{}.emit(metadata({u"tags=a; status=x; mine=1"}),
                                                       frontmatter, capabilities);
  // The front matter is still written; the missing slots affect the report.
  EXPECT_FALSE(frontmatter.empty());
  EXPECT_EQ(result, (EmitResult{.applied = {{.rawKey = u"mine", .target = u"YAML key mine"}}}));
}

// Presence depends on what the value yields for its meaning, not on the key being there. For tags,
// ", a ," leaves one tag after splitting and trimming, while " , ," leaves none. A priority must
// be a known word, and archived counts only when it reads as true, so "false" and "maybe" are both
// absent. A duration counts even when its text cannot be parsed.
TEST(YAMLMetadataEmitter, semanticIsPresentWantsAUsableValue) {
  struct Case {
    const char* name;
    kf::Text line;
    Semantic semantic;
    bool expected;
  };
  const std::vector<Case> cases{
      {.name = "tags", .line = u"tags=, a ,", .semantic = Semantic::tags, .expected = true},
      {.name = "tags of commas",
       .line = u"tags= , ,",
       .semantic = Semantic::tags,
       .expected = false},
      {.name = "aliases", .line = u"aliases=x", .semantic = Semantic::aliases, .expected = true},
      {.name = "status empty", .line = u"status=", .semantic = Semantic::status, .expected = false},
      {.name = "source", .line = u"source=web", .semantic = Semantic::source, .expected = true},
      {.name = "priority",
       .line = u"priority=high",
       .semantic = Semantic::priority,
       .expected = true},
      {.name = "priority unknown",
       .line = u"priority=urgent",
       .semantic = Semantic::priority,
       .expected = false},
      {.name = "archived yes",
       .line = u"archived=yes",
       .semantic = Semantic::archived,
       .expected = true},
      {.name = "archived false",
       .line = u"archived=false",
       .semantic = Semantic::archived,
       .expected = false},
      {.name = "archived word",
       .line = u"archived=maybe",
       .semantic = Semantic::archived,
       .expected = false},
      {.name = "duration unparsed",
       .line = u"duration=a while",
       .semantic = Semantic::duration,
       .expected = true},
      {.name = "due", .line = u"due=2026-05-15", .semantic = Semantic::due, .expected = true},
      {.name = "when absent",
       .line = u"due=2026-05-15",
       .semantic = Semantic::when,
       .expected = false},
      {.name = "icon", .line = u"icon=x", .semantic = Semantic::icon, .expected = true},
      {.name = "description absent",
       .line = u"icon=x",
       .semantic = Semantic::description,
       .expected = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(YAMLMetadataEmitter::semanticIsPresent(c.semantic, metadata({c.line})), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::interchange
