/*
 * Checks the small value types that say what a destination can carry and what an emit did with it.
 * Tests build their values by hand and mostly compare them whole, so an unexpected extra entry
 * fails as surely as a missing one. They share no state and need no order among themselves.
 * Lookups that find nothing are expected to answer with nullopt or a dropped slot rather than
 * fail.
 */
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "core/interchange/EmitResult.h"
#include "core/interchange/MetadataSlot.h"
#include "core/interchange/StaticCapabilities.h"
#include "core/interchange/TagSpaceHandling.h"

namespace kestrow::interchange {
namespace {

using Semantic = markup::ReservedMetadataKey::Semantic;

// The handling decides only what becomes of the space character; characters a tag may not hold are
// removed whatever it is. The result is nullopt when no character is left: three spaces under drop
// leave nothing, while two spaces under replaceWithDash become "--" and count as a tag.
TEST(TagSpaceHandling, sanitizeKeepsWhatATagMayHold) {
  struct Case {
    const char* name;
    kf::Text tag;
    TagSpaceHandling handling;
    std::optional<kf::Text> expected;
  };
  // In the row with other scripts the hash goes, the two spaces become underscores and the emoji
  // vanishes without leaving one, giving three words joined by two underscores. The emoji is a
  // surrogate pair in UTF-16, so both halves must go together.
  const std::vector<Case> cases{
      {.name = "dash",
       .tag = u"Project Plan",
       .handling = TagSpaceHandling::replaceWithDash,
       .expected = u"Project-Plan"},
      {.name = "underscore",
       .tag = u"Project Plan",
       .handling = TagSpaceHandling::replaceWithUnderscore,
       .expected = u"Project_Plan"},
      {.name = "drop",
       .tag = u"Project Plan",
       .handling = TagSpaceHandling::drop,
       .expected = u"ProjectPlan"},
      {.name = "nested tag keeps its slash",
       .tag = u"work/urgent!",
       .handling = TagSpaceHandling::replaceWithDash,
       .expected = u"work/urgent"},
      {.name = "punctuation only",
       .tag = u"!?#.,",
       .handling = TagSpaceHandling::replaceWithDash,
       .expected = std::nullopt},
      {.name = "spaces only, dropped",
       .tag = u"   ",
       .handling = TagSpaceHandling::drop,
       .expected = std::nullopt},
      {.name = "spaces only, dashed",
       .tag = u"  ",
       .handling = TagSpaceHandling::replaceWithDash,
       .expected = u"--"},
      {.name = "other scripts stay, emoji and hash go",
       .tag = u"#caf\u00e9 \u6771\u4eac\U0001F600 \u0663",
       .handling = TagSpaceHandling::replaceWithUnderscore,
       .expected = u"caf\u00e9_\u6771\u4eac_\u0663"},
      {.name = "a tab is not a space",
       .tag = u"a\tb",
       .handling = TagSpaceHandling::replaceWithDash,
       .expected = u"ab"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since every row fails on the same source line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sanitize(c.handling, c.tag), c.expected);
  }
}

TEST(TaskFieldKey, readsOnlyItsExactRawValues) {
  // The round trip also catches two keys that share a raw value, because the text could then be
  // read back as only one of them.
  for (const TaskFieldKey key : allTaskFieldKeys()) {
    EXPECT_EQ(taskFieldKeyFromRawValue(rawValue(key)), key);
  }
  // Pins one spelling literally: the round trip alone would still pass if writing and reading
  // changed together.
  EXPECT_EQ(rawValue(TaskFieldKey::alarms), u"alarms");
  EXPECT_EQ(taskFieldKeyFromRawValue(u"Due"), std::nullopt);
  EXPECT_EQ(taskFieldKeyFromRawValue(u""), std::nullopt);
}

TEST(StaticCapabilities, aMeaningWithoutASlotIsDropped) {
  // Only tags has an entry, so asking for due exercises the missing entry, which must read as
  // dropped.
  const ResolvedCapabilities capabilities{
      .base = {.universalSlots = {{Semantic::tags, MetadataSlot::urlParam(u"tags")}}}};
  EXPECT_EQ(capabilities.slot(Semantic::tags), MetadataSlot::urlParam(u"tags"));
  EXPECT_EQ(capabilities.slot(Semantic::due), MetadataSlot::dropped());
  EXPECT_TRUE(capabilities.slot(Semantic::due).isDropped());
}

TEST(MetadataSlot, equalityAndHashFollowCaseAndPayload) {
  // Neighbours differ in one respect at a time: the first two share the case but not the payload,
  // and the first and third share the payload "tags" but not the case.
  const std::vector<MetadataSlot> distinct{MetadataSlot::frontmatterKey(u"tags"),
                                           MetadataSlot::frontmatterKey(u"due"),
                                           MetadataSlot::urlParam(u"tags"),
                                           MetadataSlot::inlineTag(),
                                           MetadataSlot::taskField(TaskFieldKey::due),
                                           MetadataSlot::taskField(TaskFieldKey::notes),
                                           MetadataSlot::apiProperty(),
                                           MetadataSlot::fallbackBlock(),
                                           MetadataSlot::dropped()};
  const std::unordered_set<MetadataSlot> set(distinct.begin(), distinct.end());
  // Hash collisions cannot shrink the set, only equal elements can, so a full count proves the
  // slots pairwise unequal.
  EXPECT_EQ(set.size(), distinct.size());
  // A slot built afresh is found only if equal slots also hash alike.
  EXPECT_TRUE(set.contains(MetadataSlot::frontmatterKey(u"due")));
  // The payload "due" and the urlParam case both occur in the set, but not together.
  EXPECT_FALSE(set.contains(MetadataSlot::urlParam(u"due")));
}

TEST(NotionSchema, findsTitleColumnsPropertiesAndOptionsIgnoringCase) {
  // The title is the first property whose type is exactly "title", so Name wins over Other title,
  // and Kind with type "Title" does not count. Case is ignored for property names and options, not
  // for types.
  const NotionSchema schema = NotionSchema::make({
      {.name = u"Status", .type = u"status", .options = {u"done", u"Open"}},
      {.name = u"Name", .type = u"title"},
      {.name = u"Other title", .type = u"title"},
      {.name = u"Kind", .type = u"Title"},
  });
  EXPECT_EQ(schema.titlePropertyName, u"Name");
  // Asserted because the next line dereferences the optional.
  ASSERT_TRUE(schema.property(u"status"));
  EXPECT_EQ(schema.property(u"status")->name, u"Status");
  EXPECT_EQ(schema.property(u"missing"), std::nullopt);
  EXPECT_TRUE(schema.property(u"STATUS")->hasOption(u"Done"));
  EXPECT_TRUE(schema.property(u"Status")->hasOption(u"open"));
  EXPECT_FALSE(schema.property(u"Status")->hasOption(u"closed"));
  EXPECT_EQ(NotionSchema::make({{.name = u"Kind", .type = u"Title"}}).titlePropertyName,
            std::nullopt);
}

TEST(EmitResult, mergeAppendsListByList) {
  const EmitResult::Entry tags{.semantic = Semantic::tags, .target = u"YAML key tags"};
  const EmitResult::Entry mine{.rawKey = u"mine", .target = u"YAML", .reason = u"no"};
  EmitResult result{.applied = {tags}};
  result.merge(EmitResult::empty());
  EXPECT_EQ(result, (EmitResult{.applied = {tags}}));
  // Merging appends without removing duplicates: tags was applied once before and once here, so it
  // is listed twice.
  result.merge({.applied = {tags}, .dropped = {mine}, .coerced = {mine}});
  EXPECT_EQ(result, (EmitResult{.applied = {tags, tags}, .dropped = {mine}, .coerced = {mine}}));
  EXPECT_FALSE(result.isEmpty());
  EXPECT_TRUE(EmitResult::empty().isEmpty());
}

}  // namespace
}  // namespace kestrow::interchange
