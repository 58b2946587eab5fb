/*
 * Checks reading a note from disk and parsing it cold. The fixture gives each test a temporary
 * folder and an engine; put() writes raw bytes for load(), and parse() drives the coroutine by
 * turning the main loop until it ends. Parsed items are compared with those from
 * itemsThroughOwnedLines(), which takes a separate route through split lines and so serves as the
 * reference.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "app/sync/ColdLoadEngine.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Lines.h"
#include "platform/base/MainLoop.h"
#include "platform/base/PerfRecorder.h"

namespace kestrow::sync {
namespace {

class ColdLoadEngineTest : public ::testing::Test {
 protected:
  ColdLoadEngineTest() {
    // mkdtemp replaces the X characters in place and returns the same buffer, so the pattern has
    // to be a mutable string that lives until the path is copied into folder.
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrow-sync-XXXXXX").string();
    folder = ::mkdtemp(pattern.data());
  }
  ~ColdLoadEngineTest() override {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path put(const std::string& name, std::string_view bytes) {
    const auto path = folder / name;
    // Binary mode writes the bytes unchanged. The stream is a temporary that closes at the end of
    // this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Runs a cold parse to its end on the main loop.
  ColdLoadEngine::Parsed parse(kf::Text text, std::shared_ptr<kf::PerfRecorder> recorder = nullptr,
                               markup::ParseFlags flags = {}) {
    std::optional<ColdLoadEngine::Parsed> result;
    // The coroutine refers to this function's locals and parameters, so the function has to stay
    // in its frame until the task has finished.
    const kf::TaskHandle handle = kf::spawnMain([&]() -> kf::Task<> {
      result =
          co_await ColdLoadEngine::parse(std::move(text), recorder, engine.parser(), {}, flags);
    });
    // ASSERT_TRUE cannot be used in a function that returns a value. After a timeout the result is
    // still empty and value() throws, which ends the test.
    EXPECT_TRUE(kf::turnMainLoopUntil([&] { return handle.isFinished(); }, 30.0));
    return result.value();
  }

  std::filesystem::path folder;
  ColdLoadEngine engine{markup::MarkupParser::create(markup::PrefixMapping::defaultMapping())};
};

TEST_F(ColdLoadEngineTest, loadsTheTextWithTheFilesModificationDate) {
  const auto file = put("Note.kestrow", "# Title\n+ task\n");
  // The two times differ, so a load that took the access time would not pass.
  const ::utimbuf times{.actime = 1'700'000'000, .modtime = 1'600'000'000};
  ASSERT_EQ(::utime(file.c_str(), &times), 0);
  const auto loaded = engine.load(file);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->text, u"# Title\n+ task\n");
  EXPECT_DOUBLE_EQ(loaded->modificationDate.unixTime(), 1'600'000'000.0);
}

TEST_F(ColdLoadEngineTest, failsOnAFileItCannotReadAsText) {
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // none: no file
  };
  // The byte E9 opens a three-byte UTF-8 sequence but a newline follows it, and E2 82 stops one
  // byte short of its third. The explicit length of 5 counts the raw bytes of each string.
  const std::vector<Case> cases = {
      {"missing", std::nullopt},
      {"not UTF-8", std::string("caf\xE9\n", 5)},
      {"truncated sequence", std::string("ok \xE2\x82", 5)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const auto file = folder / (std::string(test.name) + ".kestrow");
    if (test.bytes) put(file.filename().string(), *test.bytes);
    EXPECT_FALSE(engine.load(file).has_value());
  }
}

// The items a note gives through owned lines, line by line, with no cache of block roles.
std::vector<markup::ProcessedItem> itemsThroughOwnedLines(const kf::Text& text,
                                                          bool blocksDisabled) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
  return markup::BlockParser::process(
      parser->parse(std::span<const kf::TextView>(lines), {}, blocksDisabled), {}, blocksDisabled);
}

TEST_F(ColdLoadEngineTest, parsesOffTheMainThreadIntoItems) {
  struct Case {
    kf::Text text;
    std::size_t items;
  };
  // A final line break opens one more, empty line, so "a\nb\n" gives three items and the empty
  // text gives one. CR LF is a single break: "a\r\nb" gives two.
  const std::vector<Case> cases = {
      {.text = u"", .items = 1},
      {.text = u"a\nb\n", .items = 3},
      {.text = u"a\r\nb", .items = 2},
      {.text = u"+ task\n- done\n  note", .items = 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(kf::toUtf8(test.text));
    const auto parsed = parse(test.text);
    EXPECT_EQ(parsed.processedItems.size(), test.items);
    EXPECT_EQ(parsed.processedItems, itemsThroughOwnedLines(test.text, false));
  }
}

TEST_F(ColdLoadEngineTest, eachParseStartsFromAnEmptyBlockCache) {
  // Both parses go through the parser of the same engine, so block roles kept from the first would
  // show up in the second.
  const kf::Text note = u"``\n    code\n``\nafter";
  const auto first = parse(note);
  const auto second = parse(note);
  EXPECT_EQ(first.processedItems, second.processedItems);
  EXPECT_EQ(first.processedItems, itemsThroughOwnedLines(note, false));
  // The same note read with blocks off must match a reference that has them off in both the parser
  // and the block step.
  const auto unblocked = parse(note, nullptr, markup::ParseFlags{.blocksDisabled = true});
  EXPECT_EQ(unblocked.processedItems, itemsThroughOwnedLines(note, true));
}

TEST_F(ColdLoadEngineTest, timesItsPhasesOnlyIntoAGivenRecorder) {
  const auto recorder = std::make_shared<kf::PerfRecorder>();
  // The returned items are of no interest here; the recorder is shared with the parse and read
  // once the task has ended.
  parse(u"+ task", recorder);
  const auto phases = recorder->phases();
  ASSERT_EQ(phases.size(), 2u);
  EXPECT_EQ(phases[0].name, "Parse");
  EXPECT_EQ(phases[1].name, "BlockProcess");
}

}  // namespace
}  // namespace kestrow::sync
