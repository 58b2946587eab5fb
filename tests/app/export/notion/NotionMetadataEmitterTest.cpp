/*
 * Checks how a note's metadata lines turn into Notion values along three paths: properties matched
 * to a database's columns, best-effort properties when the schema is unavailable, and a callout
 * block. Most tests parse lines, build a schema from a few columns and compare the resulting JSON.
 * Beside the JSON, the emitter returns three lists: applied for what was written, coerced for
 * values that needed a remark, and dropped for those with no usable column. One value can appear
 * in more than one list, so the tests check the lists separately.
 */
#include "app/export/notion/NotionMetadataEmitter.h"

#include <gtest/gtest.h>

#include "platform/base/JsonWriter.h"

namespace kestrow::exporting {
namespace {

using interchange::EmitResult;
using interchange::NotionSchema;
using markup::MetadataValues;
using Semantic = markup::ReservedMetadataKey::Semantic;

std::string json(const kf::Json& value) { return kf::writeJson(value).value(); }

MetadataValues metadata(const std::vector<kf::Text>& lines) {
  return MetadataValues::parseLines(lines);
}

NotionSchema::Property column(kf::Text name, kf::Text type, std::vector<kf::Text> options = {}) {
  return {.name = std::move(name), .type = std::move(type), .options = std::move(options)};
}

// The expected JSON for a text that fits in one item. The text is pasted in unescaped, so it must
// not contain quotes, backslashes or control characters.
std::string rich(const std::string& text) {
  return R"({"rich_text":[{"type":"text","text":{"content":")" + text + R"("}}]})";
}

struct Mapped {
  kf::JsonObject properties;
  EmitResult result;
};

// Parses the lines, builds the schema and emits into an empty object, so whatever the properties
// hold afterwards came from these lines.
Mapped mapped(const std::vector<kf::Text>& lines, std::vector<NotionSchema::Property> columns) {
  Mapped out;
  out.result = NotionMetadataEmitter::emitProperties(metadata(lines),
                                                     NotionSchema::make(std::move(columns)),
                                                     out.properties);
  return out;
}

std::vector<kf::Text> reasons(const std::vector<EmitResult::Entry>& entries) {
  std::vector<kf::Text> texts;
  for (const auto& entry : entries) texts.push_back(entry.reason);
  return texts;
}

TEST(NotionMetadataEmitter, ChoicesAgainstStatusAndSelectColumns) {
  const auto statusColumn = column(u"Status", u"status", {u"Not started", u"In progress", u"Done"});
  // A status missing from the column's options is still written. It lands in both applied and
  // coerced, the second carrying the remark.
  auto doing = mapped({u"status=Doing"}, {statusColumn});
  EXPECT_EQ(json(doing.properties), R"({"Status":{"status":{"name":"Doing"}}})");
  EXPECT_EQ(reasons(doing.result.coerced),
            std::vector<kf::Text>{u"value 'Doing' not in column options"});
  ASSERT_EQ(doing.result.applied.size(), 1u);
  EXPECT_EQ(doing.result.applied[0].target, u"Notion column Status (status)");
  EXPECT_EQ(doing.result.applied[0].semantic, Semantic::status);

  // Options are compared without regard to case, so this counts as a match, but the note's own
  // spelling is what gets sent.
  auto inProgress = mapped({u"status=in progress"}, {statusColumn});
  EXPECT_EQ(json(inProgress.properties), R"({"Status":{"status":{"name":"in progress"}}})");
  EXPECT_TRUE(inProgress.result.coerced.empty());

  // A comma inside a choice name becomes a hyphen, turning "red, green" into "red- green". The
  // column lists no options, so there is no remark about an unknown one.
  auto comma = mapped({u"status=red, green"}, {column(u"status", u"select")});
  EXPECT_EQ(json(comma.properties), R"({"status":{"select":{"name":"red- green"}}})");
  EXPECT_TRUE(comma.result.coerced.empty());

  // The word high is translated to p1, which matches the option P1 when case is ignored.
  auto priority = mapped({u"priority=high"}, {column(u"Priority", u"select", {u"P1", u"P2"})});
  EXPECT_EQ(json(priority.properties), R"({"Priority":{"select":{"name":"p1"}}})");
  EXPECT_TRUE(priority.result.coerced.empty());

  // A word that isn't a known priority leaves no trace: no property, and no entry in any list.
  auto urgent = mapped({u"priority=urgent"}, {column(u"Priority", u"select")});
  EXPECT_TRUE(urgent.properties.isEmpty());
  EXPECT_TRUE(urgent.result.isEmpty());

  // A single value is wrapped to suit a list column, and the remark is made although nothing is
  // lost.
  auto wrapped = mapped({u"status=Doing"}, {column(u"Status", u"multi_select")});
  EXPECT_EQ(json(wrapped.properties), R"({"Status":{"multi_select":[{"name":"Doing"}]}})");
  EXPECT_EQ(reasons(wrapped.result.coerced),
            std::vector<kf::Text>{u"column type is `multi_select`; wrapped as single-element list"});
}

TEST(NotionMetadataEmitter, ListsFollowTheColumnType) {
  struct Case {
    kf::Text tags;
    kf::Text type;
    std::string value;
    kf::Text reason;
  };
  // A column holding one choice keeps the first tag and counts the others: of a, b, c it uses a
  // and drops 2. The remark appears even for a single tag, with a count of 0. An empty reason
  // means no coerced entry is expected.
  const std::vector<Case> cases = {
      {u"a, b, c", u"select", R"({"select":{"name":"a"}})",
       u"column type is `select`; using first value, dropped 2 more"},
      {u"a", u"select", R"({"select":{"name":"a"}})",
       u"column type is `select`; using first value, dropped 0 more"},
      {u"a, b", u"status", R"({"status":{"name":"a"}})",
       u"column type is `status`; using first value, dropped 1 more"},
      {u"a, b, c", u"rich_text", rich("a, b, c"),
       u"column type is `rich_text`; joined as comma-separated text"},
      {u"a, b", u"multi_select", R"({"multi_select":[{"name":"a"},{"name":"b"}]})", u""},
  };
  for (const Case& c : cases) {
    // The key matches the column without regard to case, and the property takes the column's
    // spelling, TAGS.
    auto out = mapped({u"tags=" + c.tags}, {column(u"TAGS", c.type)});
    EXPECT_EQ(json(out.properties), R"({"TAGS":)" + c.value + "}") << kf::toUtf8(c.type);
    EXPECT_EQ(reasons(out.result.coerced),
              c.reason.empty() ? std::vector<kf::Text>{} : std::vector<kf::Text>{c.reason});
  }
  // The first matching column in schema order takes the value.
  auto twice = mapped({u"tags=a"}, {column(u"Tags", u"multi_select"), column(u"tags", u"select")});
  EXPECT_EQ(json(twice.properties), R"({"Tags":{"multi_select":[{"name":"a"}]}})");
}

TEST(NotionMetadataEmitter, TextConversionsByColumnType) {
  struct Case {
    kf::Text value;
    kf::Text type;
    std::string property;  // empty: nothing stored
    kf::Text reason;       // empty: no coerced entry
  };
  // A number must use up the whole text and be finite, so 3.5x, nan and 1e400, which is too large
  // for a double, all become text with a remark. A checkbox takes Yes and off but not a bare y.
  // The people column gets text without a remark. A title column is skipped silently, while the
  // read-only rollup is skipped with a remark.
  const std::vector<Case> cases = {
      {u"3.5", u"number", R"({"number":3.5})", u""},
      {u"-2e3", u"number", R"({"number":-2000})", u""},
      {u"3,5", u"number", rich("3,5"), u"couldn't parse '3,5' as number; emitted as text"},
      {u"nan", u"number", rich("nan"), u"couldn't parse 'nan' as number; emitted as text"},
      {u"1e400", u"number", rich("1e400"), u"couldn't parse '1e400' as number; emitted as text"},
      {u"3.5x", u"number", rich("3.5x"), u"couldn't parse '3.5x' as number; emitted as text"},
      {u"Yes", u"checkbox", R"({"checkbox":true})", u""},
      {u"off", u"checkbox", R"({"checkbox":false})", u""},
      {u"y", u"checkbox", rich("y"), u"couldn't parse 'y' as bool; emitted as text"},
      {u"2024-05-01", u"date", R"({"date":{"start":"2024-05-01"}})", u""},
      {u"someday", u"date", rich("someday"), u"couldn't parse 'someday' as date; emitted as text"},
      {u"x, , y", u"multi_select", R"({"multi_select":[{"name":"x"},{"name":"y"}]})", u""},
      {u"a@b.c", u"email", R"({"email":"a@b.c"})", u""},
      {u"x, y", u"select", R"({"select":{"name":"x- y"}})", u""},
      {u"anything", u"people", rich("anything"), u""},
      {u"anything", u"title", "", u""},
      {u"anything", u"rollup", "", u"column type `rollup` is read-only"},
  };
  for (const Case& c : cases) {
    // Estimate is not a reserved key, so its value is handled as plain text and converted by the
    // column's type alone.
    auto out = mapped({u"Estimate=" + c.value}, {column(u"estimate", c.type)});
    const std::string label = kf::toUtf8(c.value + u" / " + c.type);
    if (c.property.empty()) {
      EXPECT_TRUE(out.properties.isEmpty()) << label;
      EXPECT_TRUE(out.result.applied.empty()) << label;
    } else {
      // The property is named as the column is, estimate, while the entries keep the note's
      // spelling, Estimate.
      EXPECT_EQ(json(out.properties), R"({"estimate":)" + c.property + "}") << label;
      ASSERT_EQ(out.result.applied.size(), 1u) << label;
      EXPECT_EQ(out.result.applied[0].rawKey, u"Estimate");
      EXPECT_EQ(out.result.applied[0].target, u"Notion column estimate (" + c.type + u")");
    }
    EXPECT_EQ(reasons(out.result.coerced),
              c.reason.empty() ? std::vector<kf::Text>{} : std::vector<kf::Text>{c.reason})
        << label;
    if (!c.reason.empty()) {
      EXPECT_EQ(out.result.coerced[0].rawKey, u"Estimate");
    }
  }
  // A leading space is not read as a number (the metadata reader trims, so go direct).
  std::vector<EmitResult::Entry> coerced;
  EXPECT_EQ(json(*NotionMetadataEmitter::textPropertyValue(u" 3.5", column(u"n", u"number"),
                                                           coerced, std::nullopt, u"n")),
            rich(" 3.5"));
  EXPECT_EQ(reasons(coerced),
            std::vector<kf::Text>{u"couldn't parse ' 3.5' as number; emitted as text"});
  // Trailing space and empty text are refused as well, but hexadecimal is accepted: 0x10 reads as
  // 16.
  EXPECT_FALSE(NotionMetadataEmitter::readNumber(u"3.5 "));
  EXPECT_FALSE(NotionMetadataEmitter::readNumber(u""));
  EXPECT_EQ(NotionMetadataEmitter::readNumber(u"0x10"), 16.0);
}

TEST(NotionMetadataEmitter, DatesArchivedAndMissingColumns) {
  // For the due key a readable date is stored in date form even though the column is of type
  // rich_text.
  auto dueAsText = mapped({u"due=2024-05-01"}, {column(u"Due", u"rich_text")});
  EXPECT_EQ(json(dueAsText.properties), R"({"Due":{"date":{"start":"2024-05-01"}}})");

  // Unlike the remark for a custom key, this one doesn't quote the value.
  auto someday = mapped({u"due=someday"}, {column(u"Due", u"date")});
  EXPECT_EQ(json(someday.properties), R"({"Due":)" + rich("someday") + "}");
  EXPECT_EQ(reasons(someday.result.coerced),
            std::vector<kf::Text>{u"couldn't parse as date; emitted as text"});

  auto archived = mapped({u"archived=yes"}, {column(u"Archived", u"checkbox")});
  EXPECT_EQ(json(archived.properties), R"({"Archived":{"checkbox":true}})");
  // A negative archived value writes nothing at all, rather than an unticked checkbox.
  auto notArchived = mapped({u"archived=no"}, {column(u"Archived", u"checkbox")});
  EXPECT_TRUE(notArchived.properties.isEmpty());
  EXPECT_TRUE(notArchived.result.isEmpty());

  // With no column to take it, a custom key is dropped with the bare target Notion. Reserved keys
  // add their semantic, as in "Notion (source)" below.
  auto custom = mapped({u"Mood=calm"}, {});
  ASSERT_EQ(custom.result.dropped.size(), 1u);
  EXPECT_EQ(custom.result.dropped[0].rawKey, u"Mood");
  EXPECT_EQ(custom.result.dropped[0].target, u"Notion");
  EXPECT_EQ(custom.result.dropped[0].reason, u"database has no column named 'Mood'");

  // A read-only column leaves two records: a coerced entry naming the column type, and a dropped
  // entry because no other column took the value.
  auto formula = mapped({u"source=https://a.example"}, {column(u"Source", u"formula")});
  EXPECT_TRUE(formula.properties.isEmpty());
  EXPECT_EQ(reasons(formula.result.coerced),
            std::vector<kf::Text>{u"column type `formula` is read-only"});
  ASSERT_EQ(formula.result.dropped.size(), 1u);
  EXPECT_EQ(formula.result.dropped[0].target, u"Notion (source)");
  EXPECT_EQ(formula.result.dropped[0].reason, u"database has no column named 'source'");

  // A title column doesn't accept metadata, so the value is dropped although the names match.
  auto title = mapped({u"location=Paris"}, {column(u"Location", u"title")});
  EXPECT_TRUE(title.properties.isEmpty());
  ASSERT_EQ(title.result.dropped.size(), 1u);
  EXPECT_EQ(title.result.dropped[0].semantic, Semantic::location);

  // The start key carries the semantic when, and here the column named Start doesn't receive it.
  auto start = mapped({u"start=2024-05-01"}, {column(u"Start", u"date")});
  EXPECT_TRUE(start.properties.isEmpty());
  ASSERT_EQ(start.result.dropped.size(), 1u);
  EXPECT_EQ(start.result.dropped[0].semantic, Semantic::when);
  EXPECT_EQ(start.result.dropped[0].target, u"Notion (when)");
}

TEST(NotionMetadataEmitter, LongTextsAreCutIntoItems) {
  // Notion accepts at most 2000 characters in one text item, so 4500 of them need three.
  const kf::Text longText(4500, u'x');
  const kf::Json value = NotionMetadataEmitter::richTextValue(longText);
  const kf::JsonArray& items = *value.ifObject()->find("rich_text")->ifArray();
  ASSERT_EQ(items.size(), 3u);
  // Empty text still gives one item, not an empty list.
  EXPECT_EQ(NotionMetadataEmitter::richTextValue(u"").ifObject()->find("rich_text")->ifArray()->size(),
            1u);
}

TEST(NotionMetadataEmitter, BestEffortPropertiesAreNamedByTheKeys) {
  const auto values =
      metadata({u"tags=a, b", u"due=someday", u"when=someday", u"priority=2", u"Mood=",
                u"source=https://a.example", u"archived=true"});
  kf::JsonObject properties;
  // A value already present under a key is overwritten by the metadata.
  properties.set("tags", "old");
  const EmitResult result = NotionMetadataEmitter::emitBestEffortProperties(values, properties);
  EXPECT_EQ(json(*properties.find("tags")), R"({"multi_select":[{"name":"a"},{"name":"b"}]})");
  // Two unreadable dates are treated differently: due is left out, while when is stored as text.
  // The omission isn't recorded, since dropped and coerced both end up empty.
  EXPECT_FALSE(properties.contains("due"));
  EXPECT_EQ(json(*properties.find("when")), rich("someday"));
  EXPECT_EQ(json(*properties.find("priority")), R"({"select":{"name":"p2"}})");
  EXPECT_EQ(json(*properties.find("Mood")), rich(""));
  // The JSON writer escapes slashes, so the expected string has to do the same.
  EXPECT_EQ(json(*properties.find("source")), R"({"url":"https:\/\/a.example"})");
  EXPECT_EQ(json(*properties.find("archived")), R"({"checkbox":true})");
  // Seven values go in and six are applied; the unreadable due is the one that doesn't count.
  EXPECT_EQ(result.applied.size(), 6u);
  for (const auto& entry : result.applied) {
    EXPECT_EQ(entry.target, u"Notion (schema unavailable)");
    EXPECT_EQ(entry.reason, u"emitted as best-effort");
  }
  EXPECT_TRUE(result.dropped.empty() && result.coerced.empty());

  kf::JsonObject untouched;
  EXPECT_TRUE(NotionMetadataEmitter::emitBestEffortProperties(MetadataValues::empty(), untouched)
                  .isEmpty());
  EXPECT_TRUE(untouched.isEmpty());
}

TEST(NotionMetadataEmitter, CalloutBlockShowsOneLinePerValue) {
  std::optional<kf::JsonObject> slot;
  const EmitResult result = NotionMetadataEmitter::emitCalloutBlock(
      metadata({u"tags=a, b", u"priority=1", u"due=2024-05-01", u"archived=no", u"Mood=",
                u"just a thought"}),
      slot);
  ASSERT_TRUE(slot);
  // The lines keep the order of the note. Archived=no is omitted, an empty Mood still shows its
  // label, and text without a key gets a bullet. The priority is written P1 here, while the
  // property paths use lower case. Inside these raw strings \n is the JSON escape, so each item
  // ends with a newline.
  EXPECT_EQ(json(*slot),
            R"({"object":"block","type":"callout","callout":{"rich_text":[)"
            R"({"type":"text","text":{"content":"Tags: a, b\n"}},)"
            R"({"type":"text","text":{"content":"Priority: P1\n"}},)"
            R"({"type":"text","text":{"content":"Due: 2024-05-01\n"}},)"
            R"({"type":"text","text":{"content":"Mood: \n"}},)"
            R"({"type":"text","text":{"content":"• just a thought\n"}}],)"
            R"("icon":{"type":"emoji","emoji":"📝"},"color":"gray_background"}})");
  ASSERT_EQ(result.applied.size(), 5u);
  EXPECT_EQ(result.applied[0].semantic, Semantic::tags);
  EXPECT_EQ(result.applied[3].rawKey, u"Mood");
  EXPECT_EQ(result.applied[4].target, u"Notion callout block (freeform)");
  // A freeform line has no key to report, so its text is carried in the reason.
  EXPECT_EQ(result.applied[4].reason, u"just a thought");

  // A long line is cut into several items rather than one Notion refuses.
  const auto longLine = NotionMetadataEmitter::calloutBlock(
      metadata({u"description=" + kf::Text(2500, u'd')}));
  ASSERT_TRUE(longLine);
  EXPECT_EQ(longLine->find("callout")->ifObject()->find("rich_text")->ifArray()->size(), 2u);

  std::optional<kf::JsonObject> empty;
  EXPECT_TRUE(NotionMetadataEmitter::emitCalloutBlock(MetadataValues::empty(), empty).isEmpty());
  // The slot stays unset for empty metadata, which lets a caller tell that there is no block to
  // add.
  EXPECT_FALSE(empty);
}

}  // namespace
}  // namespace kestrow::exporting
