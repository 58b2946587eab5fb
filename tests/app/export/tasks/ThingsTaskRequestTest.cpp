/*
 * Checks how tasks become ThingsTaskRequest values and how those are written as the JSON payload
 * for Things. single() builds one request from a task, the note's metadata and the configured
 * tags, and attributes() parses a payload back so that keys can be compared as values. Some checks
 * look at the raw text instead, where escaping and spacing matter. Dates are read against the
 * fixed clock, Wednesday 13 May 2026 in Berlin.
 */
#include <gtest/gtest.h>

#include "app/export/tasks/ThingsTaskRequest.h"
#include "platform/base/JsonReader.h"
#include "tests/app/export/tasks/TaskTestSupport.h"

namespace kestrow::exporting {
namespace {

using testing::meta;

// Returns a copy, or nullopt for a missing key, so a comparison with an expected value simply
// fails when the key is absent.
std::optional<kf::Json> at(const kf::JsonObject& object, std::string_view key) {
  const kf::Json* value = object.find(key);
  return value ? std::optional<kf::Json>(*value) : std::nullopt;
}
using testing::task;

class ThingsTaskRequestTest : public ::testing::Test, protected testing::TaskDates {
 protected:
  ThingsTaskRequest single(TaskExportItem item, std::vector<kf::Text> noteMetadata = {},
                           std::optional<kf::Text> configured = std::nullopt,
                           TagMergeMode mode = TagMergeMode::merge,
                           TaskExportContext context = testing::plainContext()) {
    const auto metadata = meta(std::move(noteMetadata));
    // The note's tags are passed on their own beside the full metadata, since the merge mode
    // treats them apart from the configured ones.
    const auto requests = makeThingsTaskRequest({std::move(item)}, configured, metadata.tags(),
                                                mode, metadata, context, dates);
    EXPECT_EQ(requests.size(), 1U);
    return requests.at(0);
  }

  // The one to-do's "attributes" of a payload.
  static kf::JsonObject attributes(const kf::Text& json) {
    // The references below point into parsed, which ends with this function. The attributes are
    // returned by value for that reason.
    const auto parsed = kf::parseJson(kf::toUtf8(json));
    EXPECT_TRUE(parsed.has_value());
    const kf::JsonArray& todos = *parsed->ifArray();
    EXPECT_EQ(todos.size(), 1U);
    const kf::JsonObject& todo = *todos.at(0).ifObject();
    EXPECT_EQ(at(todo, "type"), kf::Json("to-do"));
    return *todo.find("attributes")->ifObject();
  }
};

TEST_F(ThingsTaskRequestTest, whenTakesThingsWordsDatesAndDateTimes) {
  // Words that Things knows are trimmed, put in lower case and passed on. Other readable dates
  // become a day: on this Wednesday "Thursday" is the 14th and "next friday" the 22nd, not the
  // 15th. A spoken time such as "at 3pm" is dropped, while a full ISO date and time is kept as
  // written.
  const std::pair<const char16_t*, std::optional<kf::Text>> cases[] = {
      {u"TODAY ", u"today"},
      {u"Someday", u"someday"},
      {u"evening", u"evening"},
      {u"2026-06-02", u"2026-06-02"},
      {u"2026-06-02T09:00:00Z", u"2026-06-02T09:00:00Z"},
      {u"next friday", u"2026-05-22"},
      {u"Thursday", u"2026-05-14"},
      {u"Today at 3pm", u"2026-05-13"},
      {u"tomorrow at 3pm", u"2026-05-14"},
      {u"whenever", std::nullopt},
      {u"  ", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(kf::toUtf8(value));
    EXPECT_EQ(thingsWhenValue(markup::MetadataDueDate::fromRawValue(value, dates), dates),
              expected);
  }
  // The bare word stays "tomorrow"; with a time added, as in the table, it turns into a date.
  EXPECT_EQ(single(task(u"t", {u"start=tomorrow"})).when, u"tomorrow");
}

// An unreadable deadline counts as missing, so the due date takes its place; without a due date
// the field stays unset.
TEST_F(ThingsTaskRequestTest, deadlineFallsBackToTheDueDate) {
  EXPECT_EQ(single(task(u"t", {u"deadline=2026-06-30", u"due=2026-06-01"})).deadline,
            u"2026-06-30");
  EXPECT_EQ(single(task(u"t", {u"due=2026-06-01"})).deadline, u"2026-06-01");
  EXPECT_EQ(single(task(u"t", {u"deadline=not a day", u"due=2026-06-01"})).deadline, u"2026-06-01");
  EXPECT_EQ(single(task(u"t", {u"deadline=not a day"})).deadline, std::nullopt);
}

// The note has work, the task Work and home, the settings Home and x. Merging takes them in that
// order and keeps the first spelling, which gives work, home, x. Replace leaves out the configured
// tags, and configuredOnly uses nothing else.
TEST_F(ThingsTaskRequestTest, tagsFollowTheMergeMode) {
  struct Case {
    TagMergeMode mode;
    std::optional<kf::Text> configured;
    std::vector<kf::Text> tags;
  };
  const Case cases[] = {
      {TagMergeMode::merge, u"Home, x", {u"work", u"home", u"x"}},
      {TagMergeMode::replace, u"Home, x", {u"work", u"home"}},
      {TagMergeMode::configuredOnly, u"Home, x", {u"Home", u"x"}},
      {TagMergeMode::configuredOnly, std::nullopt, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(rawValue(test.mode)));
    const auto request =
        single(task(u"t", {u"tags=Work, home"}), {u"tags=work"}, test.configured, test.mode);
    EXPECT_EQ(request.tags, test.tags);
  }
  // Without configured tags this mode yields an empty list, and the payload must then have no tags
  // key at all.
  const auto none = single(task(u"t"), {u"tags=work"}, std::nullopt, TagMergeMode::configuredOnly);
  EXPECT_FALSE(attributes(makeThingsJSON({none}, std::nullopt)).contains("tags"));
}

// Outer white space is ignored, but the length is exact: 21 or 23 characters fail, as does a space
// inside. Letters beyond ASCII count, so Ä passes. In the UUID form the digits must be
// hexadecimal, which the last G isn't.
TEST_F(ThingsTaskRequestTest, identifiersAreTwentyTwoLettersOrDigitsOrAUUID) {
  const std::pair<const char16_t*, bool> cases[] = {
      {u"AbCdEfGhIjKlMnOpQrSt12", true},
      {u" AbCdEfGhIjKlMnOpQrSt12\t", true},
      {u"ÄbCdEfGhIjKlMnOpQrSt12", true},
      {u"AbCdEfGhIjKlMnOpQrSt1", false},
      {u"AbCdEfGhIjKlMnOpQrSt123", false},
      {u"AbCdEfGhIj lMnOpQrSt12", false},
      {u"6F9619FF-8B86-D011-B42D-00CF4FC964FF", true},
      {u"6F9619FF-8B86-D011-B42D-00CF4FC964FG", false},
      {u"", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(kf::toUtf8(text));
    EXPECT_EQ(isThingsIdentifier(text), expected);
  }
}

// Text that passes as an identifier goes under list-id, the rest under list, trimmed. A
// 21-character text is thus taken as a name. Blank or missing text writes neither key.
TEST_F(ThingsTaskRequestTest, theListNameIsWrittenByIdentifierOrName) {
  const ThingsTaskRequest request{.title = u"t"};
  const std::pair<std::optional<kf::Text>, std::optional<std::pair<std::string, std::string>>>
      cases[] = {
          {u"AbCdEfGhIjKlMnOpQrSt12", std::pair{"list-id", "AbCdEfGhIjKlMnOpQrSt12"}},
          {u" Home stuff ", std::pair{"list", "Home stuff"}},
          {u"AbCdEfGhIjKlMnOpQrSt1", std::pair{"list", "AbCdEfGhIjKlMnOpQrSt1"}},
          {u"   ", std::nullopt},
          {std::nullopt, std::nullopt},
      };
  for (const auto& [list, expected] : cases) {
    SCOPED_TRACE(kf::toUtf8(list.value_or(u"<none>")));
    const auto written = attributes(makeThingsJSON({request}, list));
    if (expected) {
      EXPECT_EQ(at(written, expected->first), kf::Json(expected->second));
    } else {
      EXPECT_FALSE(written.contains("list") || written.contains("list-id"));
    }
  }
}

// A checklist in Things is one level deep, so done and open become its items in their order, and
// the task beneath done is left out of the payload.
TEST_F(ThingsTaskRequestTest, thePayloadHoldsDirectSubTasksAsChecklistItems) {
  const TaskExportItem deeper = task(u"deeper");
  const TaskExportItem done = task(u"done", {}, {}, {deeper}, true);
  const TaskExportItem open = task(u"open");
  const TaskExportItem parent = task(u"a/b", {}, u"Errands", {done, open});
  const TaskExportContext grouped{
      .noteTitle = u"Plans/2026", .groupBySection = true, .includeBacklink = true};
  const auto request = single(parent, {}, std::nullopt, TagMergeMode::merge, grouped);
  const kf::Text json = makeThingsJSON({request}, std::nullopt);
  // Slashes are written as \/ in the raw text. The parsed notes below have the plain slash again,
  // so the value itself is unchanged.
  EXPECT_NE(json.find(u"\"a\\/b\""), kf::Text::npos);
  EXPECT_NE(json.find(u"From: Plans\\/2026"), kf::Text::npos);
  EXPECT_TRUE(json.starts_with(u"[{\"")) << "compact";
  const auto written = attributes(json);
  EXPECT_FALSE(written.contains("completed")) << "an open to-do has no completed key";
  EXPECT_EQ(at(written, "heading"), kf::Json("Errands"));
  // Grouping puts the section under heading, so the notes hold the From line without a Section
  // line.
  EXPECT_EQ(at(written, "notes"), kf::Json("From: Plans/2026"));
  const kf::JsonArray& items = *written.find("checklist-items")->ifArray();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items[0], thingsChecklistItemObject(u"done", true));
  EXPECT_EQ(items[1], thingsChecklistItemObject(u"open", false));
  // An open checklist item leaves the completed key out, just as an open to-do does, instead of
  // writing false.
  EXPECT_FALSE(items[1].ifObject()->find("attributes")->ifObject()->contains("completed"));
  EXPECT_EQ(json.find(u"deeper"), kf::Text::npos);

  const ThingsTaskRequest completed{.title = u"t", .isCompleted = true};
  EXPECT_EQ(at(attributes(makeThingsJSON({completed}, std::nullopt)), "completed"), kf::Json(true));
  // Without requests the array is empty even if a list name is given, since the list is an
  // attribute of each to-do.
  EXPECT_EQ(makeThingsJSON({}, u"Home"), u"[]");
}

}  // namespace
}  // namespace kestrow::exporting
