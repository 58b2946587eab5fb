// The editor page against the native protocol: every page method native code calls and every
// kind of message it decodes must be the page's own. The page lists both in protocol.js; its
// method table and its posting sites are read from its sources.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/editor/bridge/EditorOutbound.h"
#include "app/editor/bridge/InboundMessage.h"
#include "platform/base/Regex.h"
#include "platform/base/Text.h"

namespace kestrow::editor {
namespace {

// Points into the source tree through a path fixed at build time, so the tests read the page's
// sources, not a built bundle.
const std::filesystem::path pageSources =
    std::filesystem::path(KESTROW_SOURCE_DIR) / "web/editor/src";

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The quoted names of `export const <name> = [ ... ];` in protocol.js.
std::set<std::string> listed(const std::string& source, const std::string& name) {
  const size_t start = source.find("export const " + name + " = [");
  // A list that is renamed or laid out differently gives an empty set, so the comparison with the
  // native names fails.
  if (start == std::string::npos) return {};
  const size_t end = source.find("];", start);
  const std::string body = source.substr(start, end - start);
  std::set<std::string> names;
  // Takes only ASCII letters between double quotes: a name with a digit or an underscore is
  // skipped and then counts as not listed.
  static const auto quoted = kf::Regex::compile(u"\"([A-Za-z]+)\"");
  const kf::Text text = kf::toUtf16(body);
  for (const kf::RegexMatch& match : quoted->allMatches(text)) {
    const kf::Range name = match.group(1);
    // The match's positions count UTF-16 units, so the name is cut from the converted text, not
    // from `body`.
    names.insert(kf::toUtf8(kf::TextView(text).substr(static_cast<size_t>(name.location),
                                                      static_cast<size_t>(name.length))));
  }
  return names;
}

// Comparing as sets ignores order and repeats; a name on one side only still fails.
template <class Names>
std::set<std::string> asSet(const Names& names) {
  return std::set<std::string>(names.begin(), names.end());
}

std::string allSources() {
  std::string text;
  // Reads the top folder only, in no fixed order, so the joined text is good for searching but not
  // for comparing positions.
  for (const auto& entry : std::filesystem::directory_iterator(pageSources)) {
    if (entry.path().extension() == ".js") text += readFile(entry.path());
  }
  return text;
}

TEST(PageProtocol, thePageListsExactlyTheNativeMethodsAndKinds) {
  const std::string protocol = readFile(pageSources / "protocol.js");
  ASSERT_FALSE(protocol.empty()) << pageSources;
  EXPECT_EQ(listed(protocol, "PAGE_METHODS"), asSet(EditorOutbound::pageMethods));
  EXPECT_EQ(listed(protocol, "INBOUND_KINDS"), asSet(EnumNames<InboundKind>::names));
}

TEST(PageProtocol, everyMethodIsDefinedOnThePageObject) {
  const std::string page = readFile(pageSources / "editor.js");
  const size_t start = page.find("\nconst editor = {");
  ASSERT_NE(start, std::string::npos);
  // The table ends at the first closing brace that starts a line; nested braces are indented and
  // do not match.
  const size_t end = page.find("\n};", start);
  const std::string table = page.substr(start, end - start);
  for (const std::string_view method : EditorOutbound::pageMethods) {
    // The newline and two spaces hold the match to the table's own level: "\n  setDoc(" finds a
    // method definition there, not a call deeper inside another method.
    EXPECT_NE(table.find("\n  " + std::string(method) + "("), std::string::npos)
        << method << " is not a page method";
  }
}

TEST(PageProtocol, everyKindIsPostedAndNoMethodIsAStandIn) {
  const std::string sources = allSources();
  for (const std::string_view kind : EnumNames<InboundKind>::names) {
    // Matches this exact spelling, so a kind posted through a variable or in single quotes would
    // count as never posted.
    EXPECT_NE(sources.find("type: \"" + std::string(kind) + "\""), std::string::npos)
        << "the page never posts \"" << kind << "\"";
  }
  EXPECT_EQ(sources.find("() => {}"), std::string::npos) << "a method does nothing";
}

}  // namespace
}  // namespace kestrow::editor
