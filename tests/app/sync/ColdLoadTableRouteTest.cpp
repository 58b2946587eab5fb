#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sync/ColdLoadEngine.h"
#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "platform/base/Fs.h"
#include "platform/base/Lines.h"
#include "tests/support/CorpusNotes.h"

// A cold load reads the whole note through the parser's line table, which borrows the text and
// keeps each line in a compact record. Its items must be those the note gives line by line
// through owned parsed lines, under every setting that changes how lines read.
namespace kestrow::sync {
namespace {

struct Setting {
  const char* name;
  markup::ItemTypeSet disabled;
  bool blocksDisabled = false;
};

const std::vector<Setting>& settings() {
  static const std::vector<Setting> all = {
      {.name = "defaults"},
      {.name = "blocks disabled", .blocksDisabled = true},
      {.name = "types disabled",
       .disabled = {markup::ItemType::task, markup::ItemType::quotation,
                    markup::ItemType::heading}},
      {.name = "types and blocks disabled",
       .disabled = {markup::ItemType::completion, markup::ItemType::bullet},
       .blocksDisabled = true},
  };
  return all;
}

void expectSameItemsAsOwnedLines(const markup::MarkupParser& parser, const kf::Text& text) {
  for (const Setting& setting : settings()) {
    SCOPED_TRACE(setting.name);
    const std::vector<kf::TextView> lines = kf::splitLinesLf(text);
    const auto expected =
        markup::BlockParser::process(parser.parse(std::span<const kf::TextView>(lines),
                                                  setting.disabled, setting.blocksDisabled),
                                     setting.disabled, setting.blocksDisabled);
    const auto parsed =
        ColdLoadEngine::parseNow(text, nullptr, parser, setting.disabled,
                                 markup::ParseFlags{.blocksDisabled = setting.blocksDisabled});
    ASSERT_EQ(parsed.processedItems.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(parsed.processedItems[i], expected[i]) << "item " << i;
    }
  }
}

kf::Text withCrlf(const kf::Text& text) {
  kf::Text out;
  out.reserve(text.size() + text.size() / 16);
  for (const char16_t c : text) {
    if (c == u'\n') out.push_back(u'\r');
    out.push_back(c);
  }
  return out;
}

TEST(ColdLoadTableRouteTest, givesTheItemsOfOwnedLinesOnTheCorpus) {
  const auto parser = corpus::corpusParser();
  int notes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus::corpusDir + "/notes")) {
    if (entry.path().extension() != ".kestrow") continue;
    const auto text = kf::readTextFile(entry.path().string());
    ASSERT_TRUE(text.has_value()) << entry.path();
    SCOPED_TRACE(entry.path().filename().string());
    expectSameItemsAsOwnedLines(*parser, *text);
    expectSameItemsAsOwnedLines(*parser, withCrlf(*text));
    ++notes;
  }
  EXPECT_GT(notes, 10);
}

TEST(ColdLoadTableRouteTest, givesTheItemsOfOwnedLinesOnAGeneratedWorkLog) {
  const auto bytes = corpus::generatedWorkLog(3000, 11);
  if (!bytes) GTEST_SKIP() << "python3 or the corpus generator is not available";
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  expectSameItemsAsOwnedLines(*parser, kf::toUtf16(*bytes));
}

// The split cases a whole-text reader can get wrong: no text, line ends only, a last line with
// and without its end, CR kept on its line, and blocks left open at the end.
TEST(ColdLoadTableRouteTest, givesTheItemsOfOwnedLinesAtTheTextsEdges) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  const std::vector<kf::Text> texts = {
      u"",           u"\n",         u"\n\n\n",           u"\r\n",
      u"+ a",        u"+ a\n",      u"+ a\r\n- b\r\n",   u"``\n    code",
      u"``\ncode\n", u"  + b   c ", u"\t- x\n\n\t\t* y", u"# h\n+ t\n``\n``\n``",
  };
  for (const kf::Text& text : texts) {
    SCOPED_TRACE(kf::toUtf8(text));
    expectSameItemsAsOwnedLines(*parser, text);
  }
}

}  // namespace
}  // namespace kestrow::sync
