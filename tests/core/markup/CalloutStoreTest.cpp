/*
 * Checks that a callout store survives a trip through its JSON text, that faulty text is refused
 * as a whole, and that edits keep ids unique and in order. The tests build small stores from
 * `custom` definitions and compare them either whole or by id order through `ids`. Each test makes
 * its own stores, so none depends on another having run. The settings test also reads a corpus
 * file from the source tree and decodes the store from a field inside it.
 */
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/CalloutStore.h"
#include "platform/base/Fs.h"
#include "platform/base/JsonReader.h"

namespace {

namespace markup = kestrow::markup;
using markup::CalloutDefinition;
using markup::CalloutStore;

// `isBuiltIn` is false for everything built here, and the decoding test relies on that: a custom
// "question" must be kept where a built-in one is dropped.
CalloutDefinition custom(kf::TextView id, kf::TextView name = u"Custom") {
  return CalloutDefinition{.id = kf::Text(id),
                           .name = kf::Text(name),
                           .icon = u"star.fill",
                           .paletteColorId = u"purple",
                           .fontWeight = u"regular",
                           .isItalic = true,
                           .isBuiltIn = false};
}

// Keeps the store's order, so a comparison fails on a reordered store as well as on a missing or
// extra id.
std::vector<kf::Text> ids(const CalloutStore& store) {
  std::vector<kf::Text> out;
  for (const auto& definition : store.definitions()) out.push_back(definition.id);
  return out;
}

// The text is compared character by character, so a new field, another key order or added spaces
// breaks it. Built-in names are stored as empty text; their visible names come from `displayName`.
TEST(CalloutStore, rawValueIsCompactJsonWithSortedKeysAndDecodesBack) {
  const kf::Text raw = CalloutStore::defaultStore().rawValue();
  EXPECT_EQ(raw,
            u"[{\"fontWeight\":\"medium\",\"icon\":\"exclamationmark.triangle.fill\","
            u"\"id\":\"highlight\",\"isBuiltIn\":true,\"isItalic\":false,\"name\":\"\","
            u"\"paletteColorId\":\"yellow\"},{\"fontWeight\":\"medium\",\"icon\":\"text.quote\","
            u"\"id\":\"quotation\",\"isBuiltIn\":true,\"isItalic\":false,\"name\":\"\","
            u"\"paletteColorId\":\"teal\"}]");
  EXPECT_EQ(CalloutStore::fromRawValue(raw), CalloutStore::defaultStore());
  EXPECT_EQ(CalloutStore::defaultStore().definitions(), CalloutStore::builtInDefinitions());

  // Quotes and letters beyond ASCII must come back intact, and a slash is written escaped: `a/b`
  // appears in the raw text as `a\/b`.
  CalloutStore store;
  store.add(custom(u"a/b", u"Slash \"quoted\" ünï"));
  EXPECT_EQ(CalloutStore::fromRawValue(store.rawValue())->definitions(), store.definitions());
  EXPECT_NE(store.rawValue().find(u"a\\/b"), kf::Text::npos);
}

TEST(CalloutStore, decodingRejectsTheWholeTextOrDropsOnlyTheRetiredQuestion) {
  const CalloutDefinition retiredQuestion{.id = u"question",
                                          .icon = u"questionmark.circle.fill",
                                          .paletteColorId = u"purple",
                                          .fontWeight = u"regular",
                                          .isBuiltIn = true};
  const auto retired = CalloutStore::fromRawValue(
      CalloutStore({custom(u"a"), retiredQuestion, custom(u"b")}).rawValue());
  ASSERT_TRUE(retired);
  EXPECT_EQ(ids(*retired), (std::vector<kf::Text>{u"a", u"b"}));

  // The id alone does not get a definition dropped: the same "question" stays when it is not a
  // built-in.
  const auto kept = CalloutStore::fromRawValue(CalloutStore({custom(u"question")}).rawValue());
  ASSERT_TRUE(kept);
  EXPECT_EQ(ids(*kept), (std::vector<kf::Text>{u"question"}));

  // An empty array is a valid store with no definitions, and decoding does not add the built-ins
  // to it. Empty text, in the table below, is an error instead.
  const auto empty = CalloutStore::fromRawValue(u"[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->definitions().empty());

  struct Case {
    const char* name;
    kf::TextView raw;
  };
  // The last three entries have one wrong field each and are otherwise complete, so the refusal
  // can only come from that field. No default is filled in and no text is turned into a flag.
  const std::vector<Case> rejected{
      {"empty text", u""},
      {"an object", u"{}"},
      {"missing fontWeight",
       u"[{\"icon\":\"i\",\"id\":\"x\",\"isBuiltIn\":false,\"isItalic\":false,\"name\":\"\","
       u"\"paletteColorId\":\"blue\"}]"},
      {"a flag as text",
       u"[{\"fontWeight\":\"regular\",\"icon\":\"i\",\"id\":\"x\",\"isBuiltIn\":\"false\","
       u"\"isItalic\":false,\"name\":\"\",\"paletteColorId\":\"blue\"}]"},
      {"a null name",
       u"[{\"fontWeight\":\"regular\",\"icon\":\"i\",\"id\":\"x\",\"isBuiltIn\":false,"
       u"\"isItalic\":false,\"name\":null,\"paletteColorId\":\"blue\"}]"},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CalloutStore::fromRawValue(c.raw), std::nullopt);
  }
  // Unknown keys are ignored.
  EXPECT_TRUE(CalloutStore::fromRawValue(
      u"[{\"fontWeight\":\"regular\",\"icon\":\"i\",\"id\":\"x\",\"isBuiltIn\":false,"
      u"\"isItalic\":false,\"name\":\"\",\"paletteColorId\":\"blue\",\"extra\":1}]"));
}

TEST(CalloutStore, decodesTheCorpusSettings) {
  const auto text = kf::readTextFile(KESTROW_SOURCE_DIR "/tests/data/corpus/callout-settings.json");
  ASSERT_TRUE(text);
  const auto json = kf::parseJson(kf::toUtf8(*text));
  ASSERT_TRUE(json);
  const auto reader = kf::JsonReader::object(*json);
  ASSERT_TRUE(reader);
  const auto store = reader->req<CalloutStore>("calloutDefinitions");
  ASSERT_TRUE(store);
  EXPECT_EQ(ids(*store),
            (std::vector<kf::Text>{u"highlight", u"quotation", u"question", u"decision"}));
  // Of the four ids, `highlight` and `quotation` are built in, which leaves `question` and
  // `decision` as the custom ones.
  EXPECT_EQ(store->customDefinitions().size(), 2U);
  EXPECT_EQ(store->definitionForId(u"decision")->displayName(), u"Decision");
  // The embedded form is the raw value as one string.
  EXPECT_EQ(markup::toJson(*store), kf::Json(kf::TextView(store->rawValue())));

  // `[{}]` is well-formed JSON, but its entry lacks every required field, so the error is about
  // the value. `other` holds a number where the store expects text.
  const auto bad = kf::parseJson(R"({"calloutDefinitions": "[{}]", "other": 1})");
  ASSERT_TRUE(bad);
  const auto badStore = kf::JsonReader::object(*bad)->req<CalloutStore>("calloutDefinitions");
  ASSERT_FALSE(badStore);
  EXPECT_EQ(badStore.error().code, kf::JsonError::Code::invalidValue);
  EXPECT_FALSE(kf::JsonReader::object(*bad)->req<CalloutStore>("other"));
}

TEST(CalloutStore, editsKeepIdsUniqueAndBuiltInsReturnAtTheEnd) {
  CalloutStore store = CalloutStore::defaultStore();
  // Adding an id that is already present changes nothing, so the first definition and its name
  // stay.
  store.add(custom(u"x"));
  store.add(custom(u"x", u"Other name"));
  EXPECT_EQ(store.definitionForId(u"x")->name, u"Custom");

  // An update replaces the definition in its place and never inserts: `x` stays last and `absent`
  // does not appear.
  store.update(custom(u"x", u"Renamed"));
  store.update(custom(u"absent"));
  EXPECT_EQ(ids(store), (std::vector<kf::Text>{u"highlight", u"quotation", u"x"}));
  EXPECT_EQ(store.definitionForId(u"x")->name, u"Renamed");

  store.remove(u"highlight");
  store.remove(u"absent");
  EXPECT_EQ(ids(store), (std::vector<kf::Text>{u"quotation", u"x"}));
  // Only the missing built-in is added, at the end; `quotation` keeps its place in front of `x`.
  store.ensureBuiltIns();
  EXPECT_EQ(ids(store), (std::vector<kf::Text>{u"quotation", u"x", u"highlight"}));

  CalloutStore empty = *CalloutStore::fromRawValue(u"[]");
  empty.ensureBuiltIns();
  EXPECT_EQ(empty, CalloutStore::defaultStore());
}

// An empty name is replaced by a visible one for the built-ins only; a custom callout with an
// empty name shows as empty. Export names follow the same split: `highlight` becomes `important`,
// while a custom callout exports its own id.
TEST(CalloutDefinition, namesWeightsAndExportTypes) {
  EXPECT_EQ(CalloutDefinition::quotation().displayName(), u"Quote");
  EXPECT_EQ(CalloutDefinition::highlight().displayName(), u"Important");
  EXPECT_EQ(custom(u"x", u"").displayName(), u"");
  EXPECT_EQ(custom(u"x", u"Mine").displayName(), u"Mine");
  EXPECT_TRUE(CalloutDefinition::highlight().isBold());
  EXPECT_FALSE(CalloutDefinition::placeholder().isBold());
  EXPECT_EQ(CalloutDefinition::highlight().exportTypeName(), u"important");
  EXPECT_EQ(CalloutDefinition::quotation().exportTypeName(), u"quote");
  EXPECT_EQ(custom(u"decision").exportTypeName(), u"decision");
  EXPECT_EQ(CalloutDefinition::placeholder().id, u"_placeholder");
}

}  // namespace
