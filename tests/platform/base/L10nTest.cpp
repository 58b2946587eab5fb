/*
 * Checks text lookup without translations, the filling of placeholders, the choice of plural form
 * and the list of preferred languages. With no translation the key itself is the result, so the
 * expected strings are the English source texts. The last test changes environment variables of
 * the whole process and doesn't restore them.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/base/L10n.h"

namespace {

TEST(L10n, untranslatedKeysShowThemselves) {
  // The second argument describes the text and doesn't appear in the result.
  EXPECT_EQ(kf::tr("Untitled", "Default title of a new note"), u"Untitled");
  EXPECT_EQ(kf::coreStrings.tr("Crème Brûlée", "A dessert"), u"Crème Brûlée");
  EXPECT_EQ(
      kf::trf("Move %@ to the Trash?", "Confirmation; %@ is a note title", kf::Text(u"Diary")),
      u"Move Diary to the Trash?");
}

TEST(L10n, formatsTextsNumbersAndPositions) {
  struct Case {
    const char* name;
    std::u16string format;
    std::vector<kf::LocalizedArgument> arguments;
    std::u16string expected;
  };
  // Plain placeholders take the arguments in turn, and every integer form accepts an int64_t.
  // Numbered ones count from 1 and may repeat, so %2$@ gives "b" twice. What can't be filled or
  // recognised stays in the text unchanged, down to a lone percent sign.
  const Case cases[] = {
      {.name = "sequential",
       .format = u"%@ has %lld notes, %ld pinned, %d open",
       .arguments = {kf::Text(u"Vault"), int64_t{12}, int64_t{-3}, int64_t{0}},
       .expected = u"Vault has 12 notes, -3 pinned, 0 open"},
      {.name = "positional reorder",
       .format = u"%2$@ «%1$@» %2$@",
       .arguments = {kf::Text(u"a"), kf::Text(u"b")},
       .expected = u"b «a» b"},
      {.name = "percent",
       .format = u"100%% of %d",
       .arguments = {int64_t{5}},
       .expected = u"100% of 5"},
      {.name = "missing argument stays",
       .format = u"%@ and %@",
       .arguments = {kf::Text(u"x")},
       .expected = u"x and %@"},
      {.name = "unknown conversion stays",
       .format = u"%s %x %",
       .arguments = {kf::Text(u"x")},
       .expected = u"%s %x %"},
      {.name = "position zero stays",
       .format = u"%0$@",
       .arguments = {kf::Text(u"x")},
       .expected = u"%0$@"},
      {.name = "supplementary text",
       .format = u"[%@]",
       .arguments = {kf::Text(u"\U0001F600")},
       .expected = u"[\U0001F600]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kf::formatLocalized(c.format, c.arguments), c.expected);
  }
}

TEST(L10n, picksTheEnglishPluralFormWithoutTranslations) {
  struct Case {
    int64_t count;  // CLDR takes the absolute value: -1 is "one"
    std::u16string expected;
  };
  // Zero takes the plural form, and the last count needs more than 32 bits.
  const Case cases[] = {{0, u"0 notes in Inbox"},
                        {1, u"1 note in Inbox"},
                        {2, u"2 notes in Inbox"},
                        {-1, u"-1 note in Inbox"},
                        {5000000000, u"5000000000 notes in Inbox"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(kf::appStrings.trp("%lld note in %@", "%lld notes in %@", "Folder summary", c.count,
                                 std::string("Inbox")),
              c.expected);
  }
}

TEST(L10n, readsPreferredLanguagesFromTheEnvironment) {
  ::setenv("LANGUAGE", "de_DE:fr::de_DE", 1);
  ::setenv("LANG", "pt_BR.UTF-8@euro", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  // The LANGUAGE list comes first, without its empty entry and its second de_DE; LANG then adds
  // pt_BR, stripped of encoding and modifier.
  EXPECT_EQ(kf::preferredLanguages(), (std::vector<std::string>{"de_DE", "fr", "pt_BR"}));
  ::unsetenv("LANGUAGE");
  ::setenv("LANG", "C.UTF-8", 1);
  // The C locale names no language, so nothing is left.
  EXPECT_TRUE(kf::preferredLanguages().empty());
}

}  // namespace
