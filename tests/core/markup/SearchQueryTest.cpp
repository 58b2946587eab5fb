/*
 * Checks how a search line becomes a list of terms and how those terms are tested against metadata
 * lines. The two describe overloads flatten parsed terms to short strings, so a whole parse
 * compares as one line of text. For matching, the fixture parses both the query and the metadata
 * and evaluates them under a fixed clock and time zone, so that words such as today or this-week
 * give the same answer on every run.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/SearchQuery.h"
#include "platform/base/Iso8601.h"

namespace {

using namespace kestrow::markup;

// A compact spelling of a term list: free(x) tag(x) alias(x) eq(k,v) has(k,v) not(...).
std::string describe(const SearchTerm& term) {
  return std::visit(
      [](const auto& value) -> std::string {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, SearchTerm::FreeText>)
          return "free(" + kf::toUtf8(value.text) + ")";
        if constexpr (std::is_same_v<T, SearchTerm::Tag>)
          return "tag(" + kf::toUtf8(value.name) + ")";
        if constexpr (std::is_same_v<T, SearchTerm::Alias>)
          return "alias(" + kf::toUtf8(value.name) + ")";
        if constexpr (std::is_same_v<T, SearchTerm::KeyEquals>) {
          return "eq(" + kf::toUtf8(value.key) + "," + kf::toUtf8(value.value) + ")";
        }
        if constexpr (std::is_same_v<T, SearchTerm::KeyContains>) {
          return "has(" + kf::toUtf8(value.key) + "," + kf::toUtf8(value.value) + ")";
        }
        // A negated term holds another term, so this overload calls itself through the visitor:
        // -tag:old gives not(tag(old)).
        if constexpr (std::is_same_v<T, SearchTerm::Negated>)
          return "not(" + describe(*value.term) + ")";
      },
      term.value());
}

std::string describe(const std::vector<SearchTerm>& terms) {
  std::string result;
  // A term never describes as an empty string, so an empty result means the first term, which gets
  // no space before it.
  for (const SearchTerm& term : terms) result += (result.empty() ? "" : " ") + describe(term);
  return result;
}

TEST(SearchQuery, parsesTokensIntoTerms) {
  struct Case {
    const char16_t* text;
    const char* terms;
  };
  // A token splits at its first =, or failing that at its first colon, and the rest stays in the
  // value: a=b=c gives key a and value b=c. Keys are lowered, values keep their case. A digit or
  // hyphen in the key, or an empty side, leaves the whole token as free text. A quote in the
  // middle of a word opens no phrase, and inside a phrase a minus or colon has no meaning.
  const Case cases[] = {
      {u"", ""},
      {u" \t\n ", ""},
      {u"hello  world", "free(hello) free(world)"},
      {u"\"hello world\"", "free(hello world)"},
      {u"\"\"", ""},
      {u"\"open phrase", "free(open phrase)"},
      {u"say\"hi\"", "free(say\"hi\")"},
      {u"\"-tag:x\"", "free(-tag:x)"},
      {u"tag:Work", "tag(Work)"},
      {u"Tag:Work", "tag(Work)"},
      {u"ALIAS:Foo", "alias(Foo)"},
      {u"tag=work", "eq(tag,work)"},
      {u"Status=Done", "eq(status,Done)"},
      {u"project:app", "has(project,app)"},
      {u"-tag:old", "not(tag(old))"},
      {u"-", "free(-)"},
      {u"-word", "not(free(word))"},
      {u"a://b", "free(a://b)"},
      {u"url=a://b", "eq(url,a://b)"},
      {u"p1:x", "free(p1:x)"},
      {u"my-key=x", "free(my-key=x)"},
      {u"key=", "free(key=)"},
      {u"=x", "free(=x)"},
      {u":x", "free(:x)"},
      {u"a:b:c", "has(a,b:c)"},
      {u"a=b=c", "eq(a,b=c)"},
      {u"émoji:x", "has(émoji,x)"},
      {u"snake_key:x", "has(snake_key,x)"},
      {u"a=:b", "eq(a,:b)"},
      {u"x=y:z", "eq(x,y:z)"},
      {u"1=2:3", "free(1=2:3)"},
      {u"bad=:", "eq(bad,:)"},
      {u"9=x a:b", "free(9=x) has(a,b)"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    const SearchQuery query = SearchQuery::parse(test.text);
    EXPECT_EQ(describe(query.terms), test.terms);
    EXPECT_EQ(query.rawValue, test.text);
  }
}

TEST(SearchQuery, fallsBackToTheColonWhenTheEqualsReadingFails) {
  // The key before "=" is not all letters, so the colon is tried.
  EXPECT_EQ(describe(SearchQuery::parse(u"a:b=c").terms), "has(a,b=c)");
  // Both readings fail: neither x-y nor x-y=1 can be a key, so the token stays whole.
  EXPECT_EQ(describe(SearchQuery::parse(u"x-y=1:z").terms), "free(x-y=1:z)");
}

TEST(SearchQuery, separatesFreeTextFromMetadataTerms) {
  const SearchQuery query = SearchQuery::parse(u"plan tag:x -draft status=open");
  EXPECT_EQ(describe(query.freeTextTerms()), "free(plan)");
  // A negated word counts as metadata, although its inner term is free text.
  EXPECT_EQ(describe(query.metadataTerms()), "tag(x) not(free(draft)) eq(status,open)");
  EXPECT_FALSE(query.isEmpty());
  EXPECT_TRUE(SearchQuery::empty().isEmpty());
  // Index 2 is -draft, as the terms keep the order in which they were written.
  const auto [inner, negated] = query.terms[2].unwrapped();
  EXPECT_TRUE(negated);
  EXPECT_EQ(describe(inner), "free(draft)");
}

class SearchMatching : public testing::Test {
 protected:
  kf::FakeClock clock{*kf::parseIso8601("2026-05-13T10:00:00+02:00")};
  // Holds the address of clock, which is declared first and so outlives it.
  MetadataDateContext context{
      .clock = &clock, .calendar = kf::Calendar::gregorian(*kf::TimeZone::named("Europe/Berlin"))};

  bool matches(const char16_t* query, std::vector<kf::Text> lines) const {
    return SearchQuery::parse(query).matches(MetadataValues::parseLines(lines), context);
  }
};

TEST_F(SearchMatching, checksMetadataTerms) {
  struct Case {
    const char16_t* query;
    std::vector<kf::Text> lines;
    bool matches;
  };
  // Free text does not decide a match here, and the other terms must all hold. Negation is true
  // where the key is absent. The clock stands on Wednesday 13 May 2026, so this-week ends on
  // Sunday the 17th and the 18th is next week. 18:00 UTC is 20:00 in Berlin, still the 15th.
  const Case cases[] = {
      {u"", {}, true},
      {u"anything at all", {}, true},
      {u"tag:Work", {u"tags=work, home"}, true},
      {u"tag:wor", {u"tags=work"}, false},
      {u"tag=work", {u"tags=work"}, false},
      {u"tag=work", {u"tag=Work"}, true},
      {u"alias:Foo", {u"aliases=bar, foo"}, true},
      {u"status=Done", {u"status=done"}, true},
      {u"status=Done", {u"status=done later"}, false},
      {u"project:app", {u"project=MyApp"}, true},
      {u"project:äpp", {u"project=MyApp"}, false},
      {u"project:app", {}, false},
      {u"-tag:old", {}, true},
      {u"-tag:old", {u"tags=new"}, true},
      {u"-tag:old", {u"tags=new, Old"}, false},
      {u"-status=done", {}, true},
      {u"status=open tag:x", {u"status=open"}, false},
      {u"start=2026-05-15", {u"when=2026-05-15T18:00:00Z"}, true},
      {u"when:this-week", {u"start=2026-05-17"}, true},
      {u"when:this-week", {u"start=2026-05-18"}, false},
      {u"due:today", {u"due=2026-05-13"}, true},
      {u"due=next-week", {u"due=2026-05-18"}, true},
      {u"due=next-week", {u"due=someday"}, false},
      // A value the date-range reader rejects is compared as text.
      {u"due:some", {u"due=someday"}, true},
      {u"-word", {}, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.query));
    EXPECT_EQ(matches(test.query, test.lines), test.matches);
  }
}

TEST_F(SearchMatching, weekWordsAreRelativeToTheReferenceDate) {
  const SearchQuery query = SearchQuery::parse(u"due=this-week");
  const MetadataValues values = MetadataValues::parseLines({u"due=2026-06-02"});
  // 2 June is weeks past the clock's date, but falls in the week of 4 June, Monday the 1st to
  // Sunday the 7th.
  EXPECT_FALSE(query.matches(values, clock.now(), context));
  EXPECT_TRUE(query.matches(values, *kf::parseIso8601("2026-06-04T12:00:00Z"), context));
}

}  // namespace
