/*
 * Checks how text typed into a one-character prefix field is judged against a PrefixMapping, first
 * through the free commit functions and then through PrefixFieldController. A commit gives the
 * text to show, an error flag and, when something is to be stored, a whole replacement mapping.
 * The controller hands such a mapping back from appear and edit, and the tests play the part of
 * its owner: they pass the stored mapping into the next call. After appear, mappingChanged and
 * focusLost bring the field back in line with what is stored.
 */
#include <gtest/gtest.h>

#include "app/settings/markup/PrefixField.h"

namespace kestrow::settings {
namespace {

using markup::ItemType;
using markup::PrefixMapping;

// Edits the raw entries and builds a mapping from them without going through the setters, so a
// test can start from states such as a bullet entry of "*;" or no code entry at all. A nullopt
// value erases the key, while an empty text stores an empty entry; the two are different states.
PrefixMapping withEntry(kf::TextView key, std::optional<kf::TextView> value) {
  PrefixMapping::Entries entries = PrefixMapping::defaultMapping().mapping();
  if (value) {
    entries.insert_or_assign(kf::Text(key), kf::Text(*value));
  } else {
    entries.erase(kf::Text(key));
  }
  return PrefixMapping(std::move(entries));
}

// Builds the expected mapping for an accepted task character. The check inside reports a refusal
// by the mapping here, not as a puzzling mismatch in the test that uses the result.
PrefixMapping withTask(kf::TextView prefix) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  EXPECT_TRUE(mapping.setPrefixForType(prefix, ItemType::task));
  return mapping;
}

TEST(PrefixField, theTaskFieldJudgesEachCharacterAgainstTheDefaultMapping) {
  const PrefixMapping& defaults = PrefixMapping::defaultMapping();
  struct Case {
    std::u16string_view typed;
    std::u16string_view shown;
    bool isError;
    // The whole mapping is compared, so a commit that set the right character but also touched
    // another entry would fail.
    std::optional<PrefixMapping> write;
  };
  // There are three outcomes. A free character is shown and written: "?x" is cut to "?" and gives
  // a mapping whose task entry is "?". The task's own "+" and the empty text are shown without an
  // error and write nothing. A refused character stays visible, so the user sees what was
  // outlined, and writes nothing.
  const Case cases[] = {
      {u"?", u"?", false, withTask(u"?")},
      {u"?x", u"?", false, withTask(u"?")},  // a paste keeps its first character
      {u"+", u"+", false, std::nullopt},     // its own prefix again: nothing to store
      {u"+?", u"+", false, std::nullopt},    // a second character after the first is dropped
      {u"", u"", false, std::nullopt},
      {u"a", u"a", true, std::nullopt},
      {u"5", u"5", true, std::nullopt},
      {u" ", u" ", true, std::nullopt},
      {u"\\", u"\\", true, std::nullopt},
      {u"\u00e9", u"\u00e9", true, std::nullopt},
      {u"\u201c", u"\u201c", true, std::nullopt},
      {u"!", u"!", true, std::nullopt},              // the highlight's prefix
      {u"!\u0301", u"!\u0301", true, std::nullopt},  // one character, not "!"
      {u"!\u0301?", u"!\u0301", true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.typed));
    const PrefixCommit commit = commitPrefixText(c.typed, defaults, ItemType::task);
    EXPECT_EQ(commit.fieldText, c.shown);
    EXPECT_EQ(commit.isError, c.isError);
    EXPECT_EQ(commit.write, c.write);
  }
}

TEST(PrefixField, charactersOfOtherEntriesAndTheEscapeAreInUse) {
  // Two characters are taken on top of the defaults: "?" by the warn callout and "|" as the escape
  // character.
  PrefixMapping mapping = withEntry(u"callout:warn", u"?");
  mapping.setEscapeCharacter(u"|");
  struct Case {
    PrefixEntry entry;
    std::u16string_view typed;
    bool isError;
  };
  // The verdict depends on which entry is edited, not on the character alone: "?" is an error for
  // the bullet and for the callout "new", but not for "warn", which already holds it.
  const Case cases[] = {
      {ItemType::bullet, u"?", true},  // a callout's
      {ItemType::bullet, u"|", true},  // the escape character
      {ItemType::bullet, u"+", true},  // the task's
      {ItemType::bullet, u";", false},
      {ItemType::comment, u"|", true},  // editor-only types too
      {CalloutPrefixEntry{u"warn"}, u"?", false},
      {CalloutPrefixEntry{u"warn"}, u"*", true},
      {CalloutPrefixEntry{u"warn"}, u"|", true},
      {CalloutPrefixEntry{u"new"}, u"?", true},
      {CalloutPrefixEntry{u"new"}, u";", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.typed));
    const PrefixCommit commit = commitPrefixText(c.typed, mapping, c.entry);
    EXPECT_EQ(commit.isError, c.isError);
    // Only a refusal says anything about the write here, since an accepted character may equal the
    // one already stored.
    if (c.isError) {
      EXPECT_EQ(commit.write, std::nullopt);
    }
  }
  // The write carries the full mapping. The new callout gets its entry, and the "|" set earlier
  // must still be there, or storing the result would lose the user's escape character.
  const PrefixCommit added = commitPrefixText(u";", mapping, CalloutPrefixEntry{u"new"});
  ASSERT_TRUE(added.write);
  EXPECT_EQ(added.write->calloutPrefix(u"new"), kf::Text(u";"));
  EXPECT_EQ(added.write->escapeCharacter(), kf::Text(u"|"));
}

TEST(PrefixField, aSetTheMappingRefusesStoresNothingAndShowsNoError) {
  // The code type has no entry: the mapping refuses every change of a type prefix.
  const PrefixMapping broken = withEntry(u"code", std::nullopt);
  // The free character ";" is tried on a type and on a callout without an entry; with this mapping
  // neither may produce a write.
  for (const PrefixEntry& entry :
       {PrefixEntry(ItemType::task), PrefixEntry(CalloutPrefixEntry{u"x1"})}) {
    const PrefixCommit commit = commitPrefixText(u";", broken, entry);
    // The members not named keep their defaults, so this expects no error and no write along with
    // the text.
    EXPECT_EQ(commit, (PrefixCommit{.fieldText = u";"}));
  }
  // A character the rules refuse is still outlined.
  EXPECT_TRUE(commitPrefixText(u"a", broken, ItemType::task).isError);
}

TEST(PrefixField, theEscapeFieldTakesTheBackslashButNoPrefixInUse) {
  const PrefixMapping& defaults = PrefixMapping::defaultMapping();
  const PrefixMapping withCallout = withEntry(u"callout:warn", u"?");
  struct Case {
    // Points at one of the two mappings above, which outlive the table.
    const PrefixMapping* mapping;
    std::u16string_view typed;
    bool isError;
    std::optional<std::u16string_view> written;
  };
  const Case cases[] = {
      {&defaults, u"\\", false, std::nullopt},  // the current one: nothing to store
      {&defaults, u"|", false, u"|"},
      {&defaults, u"|x", false, u"|"},
      {&defaults, u"+", true, std::nullopt},
      {&withCallout, u"?", true, std::nullopt},
      {&defaults, u"a", true, std::nullopt},
      {&defaults, u"7", true, std::nullopt},
      {&defaults, u"\u00e9", true, std::nullopt},
      {&defaults, u"", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.typed));
    const PrefixCommit commit = commitEscapeText(c.typed, *c.mapping);
    EXPECT_EQ(commit.isError, c.isError);
    // Has to stop the test on a mismatch, because the write is dereferenced below whenever a
    // written character is expected.
    ASSERT_EQ(commit.write.has_value(), c.written.has_value());
    if (c.written) {
      EXPECT_EQ(commit.write->escapeCharacter(), kf::Text(*c.written));
    }
  }
}

// Switching off removes the escape entry itself, so the earlier "?" is not remembered and
// switching on again gives the backslash. The field text follows the same rule: the stored
// character while there is one, the backslash while escaping is off.
TEST(PrefixField, switchingEscapingOffAndOnGivesTheBackslash) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  mapping.setEscapeCharacter(u"?");
  const PrefixMapping off = toggleEscapeCharacter(mapping);
  EXPECT_EQ(off.escapeCharacter(), std::nullopt);
  EXPECT_FALSE(off.mapping().contains(kf::Text(markup::escapeKey)));
  EXPECT_EQ(resetEscapeFieldText(off), u"\\");
  EXPECT_EQ(toggleEscapeCharacter(off).escapeCharacter(), kf::Text(u"\\"));
  EXPECT_EQ(resetEscapeFieldText(mapping), u"?");
}

TEST(PrefixFieldController, comingOnScreenMendsOnlyAStoredEntryOfSeveralCharacters) {
  struct Case {
    std::u16string_view bullet;
    std::u16string_view shown;
    bool isError;
    bool isWritten;
  };
  const Case cases[] = {
      {u"*", u"*", false, false},
      // Cut to its first character and stored so.
      {u"*;", u"*", false, true},
      // The first is a letter, or the task's: outlined, stored as it is.
      {u"ab", u"a", true, false},
      {u"+;", u"+", true, false},
      {u"a", u"a", true, false},
      {u"+", u"+", true, false},
      {u"", u"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.bullet));
    // The empty case stores an empty entry instead of erasing the key; it shows as empty text
    // without an error.
    const PrefixMapping mapping = withEntry(u"bullet", c.bullet);
    PrefixFieldController field(ItemType::bullet);
    const std::optional<PrefixMapping> written = field.appear(mapping);
    EXPECT_EQ(field.fieldText(), c.shown);
    EXPECT_EQ(field.isError(), c.isError);
    ASSERT_EQ(written.has_value(), c.isWritten);
    // What the owner would hold after appear: the mended mapping if there is one, otherwise the
    // mapping as it was.
    const PrefixMapping stored = written.value_or(mapping);
    if (written) {
      EXPECT_EQ(*written, withEntry(u"bullet", c.shown));
    }
    // Following the mapping or losing focus never writes and shows the same.
    field.focusLost(stored);
    EXPECT_EQ(field.fieldText(), c.shown);
    EXPECT_EQ(field.isError(), c.isError);
  }
}

TEST(PrefixFieldController, comingOnScreenMendsCalloutAndEscapeEntriesToo) {
  PrefixFieldController callout(CalloutPrefixEntry{u"warn"});
  // "!" belongs to the highlight, but just the first character is judged, so "?!" is mended to "?"
  // without an error.
  const std::optional<PrefixMapping> mended = callout.appear(withEntry(u"callout:warn", u"?!"));
  ASSERT_TRUE(mended);
  EXPECT_EQ(mended->calloutPrefix(u"warn"), kf::Text(u"?"));
  EXPECT_FALSE(callout.isError());

  PrefixFieldController escape(EscapePrefixEntry{});
  const std::optional<PrefixMapping> escaped = escape.appear(withEntry(u"escape", u"||"));
  ASSERT_TRUE(escaped);
  EXPECT_EQ(*escaped, withEntry(u"escape", u"|"));
  EXPECT_EQ(escape.fieldText(), u"|");
  EXPECT_FALSE(escape.isError());
  // The first character is a type's: the escape stays as stored, outlined.
  EXPECT_EQ(escape.appear(withEntry(u"escape", u"*|")), std::nullopt);
  EXPECT_TRUE(escape.isError());

  // A mapping that already breaks the type rules takes no mended entry either.
  PrefixMapping::Entries entries = withEntry(u"bullet", u"*;").mapping();
  entries.erase(u"code");
  PrefixFieldController bullet(ItemType::bullet);
  // The field shows "*" while "*;" stays stored, and the outline tells the user that the two
  // differ.
  EXPECT_EQ(bullet.appear(PrefixMapping(std::move(entries))), std::nullopt);
  EXPECT_EQ(bullet.fieldText(), u"*");
  EXPECT_TRUE(bullet.isError());
}

TEST(PrefixFieldController, anEscapeOfTheBulletsCharacterIsRefusedInTheBulletField) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  mapping.setEscapeCharacter(u"?");
  PrefixFieldController bullet(ItemType::bullet);
  EXPECT_EQ(bullet.appear(mapping), std::nullopt);
  // The "?" is free among the type prefixes but is the escape character here, so the bullet field
  // refuses it. The refused text stays until focus leaves, then the stored "*" comes back and the
  // outline goes.
  EXPECT_EQ(bullet.edit(u"?", mapping), std::nullopt);
  EXPECT_TRUE(bullet.isError());
  EXPECT_EQ(bullet.fieldText(), u"?");
  bullet.focusLost(mapping);
  EXPECT_EQ(bullet.fieldText(), u"*");
  EXPECT_FALSE(bullet.isError());
}

TEST(PrefixFieldController, aFocusedFieldKeepsItsTextUntilFocusLeaves) {
  const PrefixMapping& defaults = PrefixMapping::defaultMapping();
  PrefixFieldController task(ItemType::task);
  PrefixFieldController bullet(ItemType::bullet);
  EXPECT_EQ(task.appear(defaults), std::nullopt);
  EXPECT_EQ(bullet.appear(defaults), std::nullopt);
  // Clearing the field is neither an error nor a write: "+" stays the task's stored prefix while
  // the field shows nothing.
  EXPECT_EQ(task.edit(u"", defaults), std::nullopt);
  EXPECT_FALSE(task.isError());

  const std::optional<PrefixMapping> written = bullet.edit(u";", defaults);
  ASSERT_TRUE(written);
  // With true the field counts as focused, so a change made through the bullet field must not
  // refill the emptied task field under the user's cursor.
  task.mappingChanged(*written, true);
  EXPECT_EQ(task.fieldText(), u"");
  bullet.mappingChanged(*written, true);
  EXPECT_EQ(bullet.fieldText(), u";");

  PrefixMapping elsewhere = *written;
  ASSERT_TRUE(elsewhere.setPrefixForType(u"?", ItemType::task));
  bullet.mappingChanged(elsewhere, false);
  EXPECT_EQ(bullet.fieldText(), u";");
  task.mappingChanged(elsewhere, true);
  EXPECT_EQ(task.fieldText(), u"");
  // Losing focus is what brings in the "?" stored meanwhile; the mappingChanged call before it
  // left the text empty.
  task.focusLost(elsewhere);
  EXPECT_EQ(task.fieldText(), u"?");
}

TEST(PrefixFieldController, theEscapeFieldFollowsEscapingOnAndOff) {
  PrefixMapping mapping = PrefixMapping::defaultMapping();
  PrefixFieldController escape(EscapePrefixEntry{});
  EXPECT_EQ(escape.appear(mapping), std::nullopt);
  EXPECT_EQ(escape.fieldText(), u"\\");
  EXPECT_TRUE(escape.isEditable(mapping));
  EXPECT_EQ(escape.edit(u"+", mapping), std::nullopt);
  EXPECT_TRUE(escape.isError());

  const PrefixMapping off = toggleEscapeCharacter(mapping);
  // Following a mapping without an escape entry drops the refused "+" and its outline and shows
  // the backslash, while the field is no longer editable.
  escape.mappingChanged(off, false);
  EXPECT_FALSE(escape.isEditable(off));
  EXPECT_EQ(escape.fieldText(), u"\\");
  EXPECT_FALSE(escape.isError());
  // "|" is free, yet an edit while escaping is off gives no mapping to store.
  EXPECT_EQ(escape.edit(u"|", off), std::nullopt);

  // On again with a character a callout has meanwhile taken: outlined, nothing stored.
  PrefixMapping taken = withEntry(u"callout:warn", u"|");
  taken.setEscapeCharacter(u"|");
  escape.mappingChanged(taken, false);
  EXPECT_EQ(escape.fieldText(), u"|");
  EXPECT_TRUE(escape.isError());
}

}  // namespace
}  // namespace kestrow::settings
