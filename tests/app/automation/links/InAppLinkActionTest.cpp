/*
 * Runs a table of addresses through InAppLinkAction::parse and compares each outcome with the note
 * and heading it should give, or with no action at all. A second test covers a text with a NUL
 * inside.
 */
#include <gtest/gtest.h>

#include "app/automation/links/InAppLinkAction.h"

namespace kestrow::automation {
namespace {

TEST(InAppLinkAction, onlyAnOpenAddressWithANameGivesAnAction) {
  using Open = InAppLinkAction::OpenNote;
  struct Case {
    const char* url;
    std::optional<Open> open;
  };
  // Scheme and host match in either case, but the key "name" does not. The first "name" wins even
  // when it is empty, so "name=&name=Ideas" gives nothing, while an empty heading merely counts as
  // none.
  const Case cases[] = {
      {"kestrow://open?name=Ideas", Open{"Ideas", std::nullopt}},
      {"KESTROW://OPEN?name=Ideas", Open{"Ideas", std::nullopt}},
      {"kestrow://open?name=Ideas&heading=Goals", Open{"Ideas", "Goals"}},
      {"kestrow://open?name=Trip%20plan&heading=Day%201", Open{"Trip plan", "Day 1"}},
      {"kestrow://open?name=A%26B&heading=", Open{"A&B", std::nullopt}},
      {"kestrow://open?heading=Goals&name=Ideas&name=Other", Open{"Ideas", "Goals"}},
      {"kestrow://open?name=Ideas&heading", Open{"Ideas", std::nullopt}},
      {"kestrow://open?name=a+b", Open{"a+b", std::nullopt}},
      {"kestrow://open?name=Projects/Plan", Open{"Projects/Plan", std::nullopt}},
      {"kestrow://open?name=&name=Ideas", std::nullopt},
      {"kestrow://open?name", std::nullopt},
      {"kestrow://open?Name=Ideas", std::nullopt},
      {"kestrow://open", std::nullopt},
      {"kestrow://x-callback-url/open?name=Ideas", std::nullopt},
      {"kestrow://search?q=x", std::nullopt},
      {"https://open?name=Ideas", std::nullopt},
      {"open?name=Ideas", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto action = InAppLinkAction::parse(c.url);
    if (!c.open) {
      EXPECT_EQ(action, std::nullopt);
      continue;
    }
    ASSERT_TRUE(action.has_value());
    EXPECT_EQ(*action, InAppLinkAction{*c.open});
  }
}

TEST(InAppLinkAction, aTextCutByANulIsNoAddress) {
  using namespace std::string_view_literals;
  // The sv literal carries its full length, so parse sees the "\0x" at the end. A plain C string
  // would stop at "Ideas" and be a good address.
  EXPECT_EQ(InAppLinkAction::parse("kestrow://open?name=Ideas\0x"sv), std::nullopt);
}

}  // namespace
}  // namespace kestrow::automation
