/*
 * Feeds a table of argument lists to toolkitArguments and checks that the program name, files and
 * URLs come back in their order, while the app's own flags go, along with the values they take.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/OpenArguments.h"

namespace kestrow::shell {
namespace {

TEST(OpenArguments, theToolkitGetsOnlyTheProgramAndWhatToOpen) {
  using Arguments = std::vector<std::string>;
  struct Case {
    const char* name;
    Arguments arguments;
    Arguments expected;
  };
  // In the fourth row --instance-id takes --background as its value, although that looks like a
  // flag, so x.md is the next thing kept. The last row ends on a value flag with nothing after it:
  // the flag is dropped and no value is looked for.
  const Case cases[] = {
      {.name = "nothing", .arguments = {}, .expected = {}},
      {.name = "program only", .arguments = {"kestrow"}, .expected = {"kestrow"}},
      {.name = "files and URLs",
       .arguments = {"kestrow", "a.md", "kestrow://open?name=Plan", "/notes/b.kestrow"},
       .expected = {"kestrow", "a.md", "kestrow://open?name=Plan", "/notes/b.kestrow"}},
      {.name = "value flags take their next argument",
       .arguments = {"kestrow", "--vault-path", "/v", "--instance-id", "--background", "x.md",
                     "--userdefaults-suite", "s"},
       .expected = {"kestrow", "x.md"}},
      {.name = "flags with values written in",
       .arguments = {"kestrow", "--vault-path=/v", "--background", "--vault-ephemeral", "y.md"},
       .expected = {"kestrow", "y.md"}},
      {.name = "a value flag at the end",
       .arguments = {"kestrow", "--vault-path"},
       .expected = {"kestrow"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toolkitArguments(c.arguments), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::shell
