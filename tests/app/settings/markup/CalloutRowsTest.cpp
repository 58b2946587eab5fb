/*
 * Tests the logic behind the callout rows in settings without any widgets. A row controller edits
 * an existing callout and stores each accepted change at once, while a draft controller gathers a
 * new callout and stores it only when it is added. Both reach the callout store and the prefix
 * mapping through get and set bindings, and the tests count the writes to see when something was
 * really stored. A row has to be expanded before its edits count.
 */
#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "app/settings/markup/CalloutRows.h"

namespace kestrow::settings {
namespace {

using markup::CalloutDefinition;
using markup::CalloutStore;
using markup::ItemType;
using markup::PrefixMapping;

// A callout with the usual look; tests vary the id and the name.
CalloutDefinition custom(kf::Text id, kf::Text name = u"Idea") {
  return {.id = std::move(id),
          .name = std::move(name),
          .icon = u"lightbulb.fill",
          .paletteColorId = u"purple",
          .fontWeight = u"regular",
          .isItalic = false,
          .isBuiltIn = false};
}

// The panel's part: the two stored settings and the writes each received.
struct Stored {
  CalloutStore store = CalloutStore::defaultStore();
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  int storeWrites = 0;
  int mappingWrites = 0;

  // Reads return a copy and each write is counted. The closures capture this object, so it has to
  // outlive the controllers built from it and stay where it is.
  CalloutStoreBinding storeBinding() {
    return {.get = [this] { return store; },
            .set =
                [this](CalloutStore value) {
                  store = std::move(value);
                  ++storeWrites;
                }};
  }
  PrefixMappingBinding mappingBinding() {
    return {.get = [this] { return mapping; },
            .set =
                [this](PrefixMapping value) {
                  mapping = std::move(value);
                  ++mappingWrites;
                }};
  }
  // Binds a row to this object's stored settings; the callout passed in only needs an id that the
  // store knows for later edits to be found there.
  CalloutRowController row(const CalloutDefinition& callout) {
    return CalloutRowController(callout, storeBinding(), mappingBinding());
  }
  // The id must be in the store, since the result is dereferenced without a check.
  CalloutDefinition stored(kf::TextView id) const { return *store.definitionForId(id); }
};

TEST(CalloutRows, theCollapsedLineShowsTheTypePrefixOrTheCalloutsOwnOrAQuestionMark) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  ASSERT_TRUE(mapping.setCalloutPrefix(u";", u"idea"));
  EXPECT_EQ(calloutPrefixLabel(CalloutDefinition::quotation(), mapping),
            mapping.prefixForType(ItemType::quotation));
  EXPECT_EQ(calloutPrefixLabel(CalloutDefinition::quotation(), mapping), u"\"");
  EXPECT_EQ(calloutPrefixLabel(CalloutDefinition::highlight(), mapping),
            mapping.prefixForType(ItemType::highlight));
  EXPECT_EQ(calloutPrefixLabel(custom(u"idea"), mapping), u";");
  // This custom callout has no entry in the mapping, which is what the question mark stands for.
  EXPECT_EQ(calloutPrefixLabel(custom(u"other"), mapping), u"?");
  // A built-in id that is no item type has no prefix.
  CalloutDefinition odd = CalloutDefinition::highlight();
  odd.id = u"nosuch";
  EXPECT_EQ(calloutPrefixLabel(odd, mapping), u"");
  // The name is text, never a template.
  EXPECT_EQ(calloutRemoveHelp(u"50%@ off"), u"Remove 50%@ off");
}

TEST(CalloutRows, aTypedPrefixIsStoredOnlyWhenItIsOneFreeValidCharacter) {
  Stored s;
  // Added straight to the store, not through the binding, so the write count still starts at zero.
  s.store.add(custom(u"idea"));
  CalloutRowController row = s.row(custom(u"idea"));
  // Expanding loads the stored values into the edit state. A missing prefix shows as an empty
  // field without an error outline.
  row.setExpanded(true);
  EXPECT_EQ(row.edit().prefix, u"");
  EXPECT_FALSE(row.prefixError());
  EXPECT_EQ(s.mappingWrites, 0);

  row.setPrefix(u"?");
  EXPECT_FALSE(row.prefixError());
  EXPECT_EQ(s.mapping.calloutPrefix(u"idea"), u"?");
  EXPECT_EQ(s.mappingWrites, 1);

  struct Case {
    std::u16string_view typed;
    bool isError;
  };
  // Each refused text stays in the field, while the stored "?" and the write count do not move.
  // Empty text is not outlined as an error, yet it does not erase the stored prefix either.
  const Case refused[] = {
      {u"!", true},   // the highlight's
      {u"?x", true},  // two characters stay in the field
      {u"a", true},
      {u"5", true},
      {u"\\", true},  // the escape character
      {u"", false},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(kf::toUtf8(c.typed));
    row.setPrefix(kf::Text(c.typed));
    EXPECT_EQ(row.edit().prefix, c.typed);
    EXPECT_EQ(row.prefixError(), c.isError);
    EXPECT_EQ(s.mapping.calloutPrefix(u"idea"), u"?");
    EXPECT_EQ(s.mappingWrites, 1);
  }

  // Whichever character escapes is in use.
  s.mapping.setEscapeCharacter(u";");
  // The mapping was changed behind the row's back, so the row has to consult the current mapping
  // when text is typed.
  row.setPrefix(u";");
  EXPECT_TRUE(row.prefixError());
  EXPECT_EQ(s.mapping.calloutPrefix(u"idea"), u"?");
  s.mapping.setEscapeCharacter(u"\\");

  // Collapsing and expanding again shows what is stored, outline cleared.
  row.setPrefix(u"!");
  // The field holds a refused "!" at this point, which makes the reload on expanding visible.
  row.setExpanded(false);
  row.setExpanded(true);
  EXPECT_EQ(row.edit().prefix, u"?");
  EXPECT_FALSE(row.prefixError());

  // Collapsed, nothing is committed.
  row.setExpanded(false);
  // The escape character is the backslash again, so ";" would be accepted if the row were
  // expanded. Only the collapsed state stops it.
  row.setPrefix(u";");
  EXPECT_EQ(s.mapping.calloutPrefix(u"idea"), u"?");
}

TEST(CalloutRows, aStoredPrefixTheRulesRefuseIsOutlinedOnExpandAndNeverRewritten) {
  Stored s;
  s.store.add(custom(u"idea"));
  PrefixMapping::Entries entries = s.mapping.mapping();
  // Written through the raw entries, because setCalloutPrefix would not accept two characters.
  entries[u"callout:idea"] = u"!!";
  s.mapping = PrefixMapping(std::move(entries));
  CalloutRowController row = s.row(custom(u"idea"));
  row.setExpanded(true);
  EXPECT_EQ(row.edit().prefix, u"!!");
  EXPECT_TRUE(row.prefixError());
  EXPECT_EQ(s.mappingWrites, 0);
  EXPECT_EQ(s.storeWrites, 0);
}

TEST(CalloutRows, aPrefixTheMappingsOwnCheckRefusesIsDroppedWithoutTheOutline) {
  Stored s;
  s.store.add(custom(u"idea"));
  // Another type's entry breaks the mapping's rules: every callout prefix set is refused.
  PrefixMapping::Entries entries = s.mapping.mapping();
  entries[u"task"] = u"ab";
  s.mapping = PrefixMapping(std::move(entries));
  CalloutRowController row = s.row(custom(u"idea"));
  row.setExpanded(true);
  // "?" passes the row's own test for one free, valid character, so no outline appears. The
  // mapping then refuses the whole change, and nothing is written.
  row.setPrefix(u"?");
  EXPECT_FALSE(row.prefixError());
  EXPECT_EQ(s.mappingWrites, 0);
  EXPECT_FALSE(s.mapping.calloutPrefix(u"idea").has_value());
  // The character rule still outlines.
  row.setPrefix(u"a");
  EXPECT_TRUE(row.prefixError());
}

TEST(CalloutRows, viewingWritesNothingAndEachChangedValueIsStored) {
  Stored s;
  CalloutDefinition idea = custom(u"idea");
  idea.fontWeight = u"bold";  // from an edited settings file
  s.store.add(idea);
  CalloutRowController row = s.row(idea);
  row.setExpanded(true);
  // The switch is on only for the weight it stores itself, "medium", so "bold" reads as off and is
  // left as it is until the user changes something.
  EXPECT_FALSE(row.edit().bold);
  EXPECT_EQ(s.storeWrites, 0);
  EXPECT_EQ(s.stored(u"idea").fontWeight, u"bold");

  row.setBold(false);  // no change of value: nothing stored
  EXPECT_EQ(s.storeWrites, 0);
  row.setBold(true);
  EXPECT_EQ(s.stored(u"idea").fontWeight, u"medium");
  row.setBold(false);
  EXPECT_EQ(s.stored(u"idea").fontWeight, u"regular");
  row.setItalic(true);
  row.setIcon(u"tag.fill");
  row.setColor(u"amber");
  const CalloutDefinition stored = s.stored(u"idea");
  EXPECT_TRUE(stored.isItalic);
  EXPECT_EQ(stored.icon, u"tag.fill");
  EXPECT_EQ(stored.paletteColorId, u"amber");  // kept as chosen, resolved only when drawn
  EXPECT_EQ(stored.id, u"idea");
  EXPECT_FALSE(stored.isBuiltIn);
  // One write for each changed value: bold on, bold off, italic, icon and colour. The repeated
  // "off" at the start added none.
  EXPECT_EQ(s.storeWrites, 5);
}

TEST(CalloutRows, aCustomNameCannotBeEmptiedButABuiltInsCan) {
  Stored s;
  s.store.add(custom(u"idea"));
  CalloutRowController idea = s.row(custom(u"idea"));
  idea.setExpanded(true);
  idea.setName(u"Ide");
  EXPECT_EQ(s.stored(u"idea").name, u"Ide");
  // An empty name is kept in the field so the user can go on typing, but the store keeps "Ide",
  // which is also what the row shows as its title.
  idea.setName(u"");
  EXPECT_EQ(idea.edit().name, u"");
  EXPECT_EQ(s.stored(u"idea").name, u"Ide");
  EXPECT_EQ(idea.shownName(), u"Ide");
  // Only a truly empty name is refused; spaces are stored without trimming.
  idea.setName(u"  ");
  EXPECT_EQ(s.stored(u"idea").name, u"  ");

  CalloutRowController highlight = s.row(CalloutDefinition::highlight());
  highlight.setExpanded(true);
  EXPECT_FALSE(highlight.hasPrefixField());
  highlight.setName(u"Warning");
  EXPECT_EQ(s.stored(u"highlight").name, u"Warning");
  // A built-in may lose its custom name, because an empty one falls back to the built-in title:
  // "Important" for highlight.
  highlight.setName(u"");
  EXPECT_EQ(s.stored(u"highlight").name, u"");
  EXPECT_EQ(highlight.shownName(), u"Important");
  // A built-in's prefix is its item type's: the row never writes it.
  highlight.setPrefix(u"?");
  EXPECT_EQ(s.mappingWrites, 0);
}

TEST(CalloutRows, editsWhileCollapsedStoreNothing) {
  Stored s;
  s.store.add(custom(u"idea"));
  CalloutRowController row = s.row(custom(u"idea"));
  row.setName(u"Other");
  row.setItalic(true);
  EXPECT_EQ(s.storeWrites, 0);
}

TEST(CalloutRows, aNewDraftHasAFreshLowerCaseIdAndTheDefaultLook) {
  CalloutStore store = CalloutStore::defaultStore();
  std::set<kf::Text> ids;
  for (int i = 0; i < 20; ++i) {
    // Each draft goes into the store before the next is made, so every new id is compared with all
    // the earlier ones.
    const CalloutDefinition draft = newCalloutDraft(store);
    const std::string id = kf::toUtf8(draft.id);
    ASSERT_EQ(id.size(), 8u);
    // The casts matter: the character tests are undefined for negative values, which a plain char
    // can have.
    EXPECT_TRUE(std::all_of(id.begin(), id.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(static_cast<unsigned char>(c));
    })) << id;
    EXPECT_FALSE(store.definitionForId(draft.id).has_value());
    ids.insert(draft.id);
    store.add(draft);
  }
  EXPECT_EQ(ids.size(), 20u);
  const CalloutDefinition draft = newCalloutDraft(store);
  EXPECT_EQ(draft.name, u"");
  EXPECT_EQ(draft.icon, u"star.fill");
  EXPECT_EQ(draft.paletteColorId, u"blue");
  EXPECT_EQ(draft.fontWeight, u"regular");
  EXPECT_FALSE(draft.isItalic);
  EXPECT_FALSE(draft.isBuiltIn);
}

TEST(CalloutRows, addIsOffUntilANameAndOneFreeValidPrefix) {
  Stored s;
  int added = 0;
  CalloutDraftController draft(custom(u"abcd1234", u""), s.storeBinding(), s.mappingBinding(),
                               [&] { ++added; });
  EXPECT_FALSE(draft.canAdd());
  // The name condition is now met, so in the cases below the prefix alone decides.
  draft.setName(u" ");  // spaces count as a name
  EXPECT_FALSE(draft.canAdd());
  struct Case {
    std::u16string_view prefix;
    bool isError;
    bool canAdd;
  };
  // The refused prefixes are outlined and block adding. An empty one blocks adding without an
  // outline, since nothing wrong has been typed yet.
  const Case cases[] = {{u"!", true, false},  {u"\\", true, false}, {u"a", true, false},
                        {u"?x", true, false}, {u"", false, false},  {u"?", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.prefix));
    draft.setPrefix(kf::Text(c.prefix));
    EXPECT_EQ(draft.prefixError(), c.isError);
    EXPECT_EQ(draft.canAdd(), c.canAdd);
  }
  // The escape character is in use, whichever it is.
  s.mapping.setEscapeCharacter(u";");
  draft.setPrefix(u";");
  EXPECT_TRUE(draft.prefixError());
  s.mapping.setEscapeCharacter(u"\\");
  draft.setPrefix(u"?");
  draft.setName(u"");
  EXPECT_FALSE(draft.canAdd());
  // Adding checks the same condition as canAdd. When it fails, nothing is stored and the callback
  // does not run.
  EXPECT_FALSE(draft.addDraftCallout());
  EXPECT_EQ(s.storeWrites + s.mappingWrites + added, 0);

  draft.setName(u"Idea");
  draft.setBold(true);
  ASSERT_TRUE(draft.addDraftCallout());
  EXPECT_EQ(added, 1);
  // The two built-ins and the new callout, which is appended at the end.
  ASSERT_EQ(s.store.definitions().size(), 3u);
  EXPECT_EQ(s.store.definitions().back().id, u"abcd1234");
  EXPECT_EQ(s.store.definitions().back().name, u"Idea");
  EXPECT_EQ(s.store.definitions().back().fontWeight, u"medium");
  EXPECT_EQ(s.mapping.calloutPrefix(u"abcd1234"), u"?");
}

TEST(CalloutRows, addWithAMappingThatFailsItsOwnCheckAddsTheCalloutWithoutAPrefix) {
  Stored s;
  PrefixMapping::Entries entries = s.mapping.mapping();
  entries[u"task"] = u"ab";
  s.mapping = PrefixMapping(std::move(entries));
  int added = 0;
  CalloutDraftController draft(custom(u"abcd1234", u"Idea"), s.storeBinding(),
                               s.mappingBinding(), [&] { ++added; });
  draft.setPrefix(u"?");
  // The draft applies only the character rule here. The broken task entry does not matter until
  // the mapping is asked to take the prefix.
  ASSERT_TRUE(draft.canAdd());
  const PrefixMapping before = s.mapping;
  // Adding still succeeds: the callout is stored and the callback runs, while the refused prefix
  // is dropped.
  EXPECT_TRUE(draft.addDraftCallout());
  EXPECT_EQ(added, 1);
  EXPECT_EQ(s.mappingWrites, 0);
  EXPECT_EQ(s.mapping, before);
  ASSERT_TRUE(s.store.definitionForId(u"abcd1234"));
  // This "?" is the mark for a missing prefix and not the "?" typed above, as the unchanged
  // mapping shows.
  EXPECT_EQ(calloutPrefixLabel(s.stored(u"abcd1234"), s.mapping), u"?");
}

}  // namespace
}  // namespace kestrow::settings
