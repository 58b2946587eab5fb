// The cached replay must give exactly what a full pass gives, on every note and after every
// kind of edit. These tests drive the cache through long random edit sessions over generated
// and real notes and compare each result with `BlockParser::process`.
#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/markup/BlockParser.h"
#include "core/markup/MarkupParser.h"
#include "core/markup/PrefixMapping.h"
#include "platform/base/Fs.h"
#include "platform/base/Json.h"
#include "platform/base/JsonReader.h"
#include "platform/base/Lines.h"
#include "tests/support/CorpusNotes.h"

namespace {

namespace markup = kestrow::markup;
using markup::BlockParser;
using markup::BlockStructureCache;

using kestrow::corpus::corpusDir;
// The corpus notes are written under the corpus settings' prefixes (custom callouts on ";"
// and "?").
using kestrow::corpus::corpusParser;

// Random lines of mixed markup, heavy on what pairing looks at: delimiters of every blockable
// type with and without hints, named openers, callout delimiters of two ids, and the ordinary
// and blank lines that fill blocks.
class LineGenerator {
 public:
  explicit LineGenerator(uint32_t seed) : random_(seed) {}

  kf::Text line() {
    static const std::array<const char16_t*, 14> doubled{u"++",   u"**", u"%%", u"``", u"!!",
                                                         u"\"\"", u"@@", u"==", u"::", u"&&",
                                                         u"//",   u"^^", u";;", u"??"};
    static const std::array<const char16_t*, 6> hints{u"swift", u"csv",    u"sum",
                                                      u"alarm", u"python", u"repeat3"};
    static const std::array<const char16_t*, 16> ordinary{
        u"+ buy milk", u"* point",      u"  * nested point",
        u"% first",    u"# Heading",    u"",
        u"   ",        u"plain words",  u"- buy milk",
        u"! careful",  u"\\++ literal", u"$ key=value",
        u"= 1 + 2",    u": 25m",        u"\t+ tabbed task",
        u"~~~"};
    switch (pick(10)) {
      case 0:
      case 1:
        return doubled[pick(doubled.size())];
      case 2:
        return kf::Text(doubled[pick(doubled.size())]) + hints[pick(hints.size())];
      case 3:
        return kf::Text(doubled[pick(doubled.size())]) + u" Name " +
               kf::toUtf16(std::to_string(pick(3)));
      default:
        return ordinary[pick(ordinary.size())];
    }
  }

  std::vector<kf::Text> note(std::size_t lineCount) {
    std::vector<kf::Text> lines;
    for (std::size_t i = 0; i < lineCount; ++i) lines.push_back(line());
    return lines;
  }

  // One edit of the kinds an editor makes; most of them are typing inside a line, which
  // leaves the block structure alone and exercises the replay.
  void edit(std::vector<kf::Text>& lines) {
    const std::size_t at = lines.empty() ? 0 : pick(lines.size());
    switch (lines.empty() ? 0 : pick(8)) {
      case 0:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line());
        break;
      case 1:
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 2:
        lines[at] = line();
        break;
      case 3:
        if (!lines[at].empty()) lines[at].pop_back();
        break;
      default: {
        static const std::array<char16_t, 6> typed{u'x', u' ', u'é', u'+', u'`', u'1'};
        lines[at].push_back(typed[pick(typed.size())]);
        break;
      }
    }
  }

 private:
  std::size_t pick(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  std::mt19937 random_;
};

struct SessionCounts {
  int replays = 0;
  int fullPasses = 0;
};

// Runs `edits` random edits over `lines`, checking the cached result against a full pass
// after each one (and once before the first).
SessionCounts checkEditSession(const markup::MarkupParser& parser, std::vector<kf::Text> lines,
                               int edits, uint32_t seed, bool blocksDisabled = false) {
  LineGenerator generator(seed);
  BlockStructureCache cache;
  SessionCounts counts;
  for (int step = 0; step <= edits; ++step) {
    if (step > 0) generator.edit(lines);
    // Parsed with blocks on, so that a disabled pass also meets marked lines.
    const auto parsed = parser.parse(lines, {}, false);
    const bool willReplay =
        cache.lineRoles.size() == parsed.size() &&
        BlockParser::structureFingerprint(parsed, {}, blocksDisabled) == cache.fingerprint;
    (willReplay ? counts.replays : counts.fullPasses) += 1;
    const auto cached = BlockParser::processCached(parsed, {}, blocksDisabled, cache);
    const auto full = BlockParser::process(parsed, {}, blocksDisabled);
    if (cached != full) {
      ADD_FAILURE() << "cached result differs from a full pass after edit " << step
                    << (willReplay ? " (replay)" : " (full pass)");
      return counts;
    }
  }
  return counts;
}

std::vector<kf::Text> splitNote(kf::TextView text) {
  std::vector<kf::Text> lines;
  for (kf::TextView line : kf::splitLinesLf(text)) lines.emplace_back(line);
  return lines;
}

TEST(BlockReplay, equalsTheFullPassOnRandomMarkupUnderEdits) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  SessionCounts total;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LineGenerator generator(seed * 7919);
    const auto counts = checkEditSession(*parser, generator.note(60 + seed * 10), 100, seed);
    total.replays += counts.replays;
    total.fullPasses += counts.fullPasses;
  }
  // Both roads were taken many times, so the comparison above covered the replay.
  EXPECT_GT(total.replays, 300);
  EXPECT_GT(total.fullPasses, 100);
}

TEST(BlockReplay, equalsTheFullPassWithBlocksDisabled) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  LineGenerator generator(99);
  checkEditSession(*parser, generator.note(80), 100, 5, true);
}

TEST(BlockReplay, equalsTheFullPassOnTheCorpusNotes) {
  int notes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpusDir + "/notes")) {
    if (entry.path().extension() != ".kestrow") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto text = kf::readTextFile(entry.path());
    ASSERT_TRUE(text.has_value());
    const auto lines = splitNote(*text);
    const auto parsed = corpusParser()->parse(lines, {}, false);
    const auto items = BlockParser::process(parsed, {}, false);
    EXPECT_GE(items.size(), 1U);
    const auto counts = checkEditSession(*corpusParser(), lines, 40, ++notes);
    EXPECT_GT(counts.replays, 0);
  }
  EXPECT_GE(notes, 20);
}

TEST(BlockReplay, equalsTheFullPassOnGeneratedNotes) {
  const auto parser = markup::MarkupParser::create(markup::PrefixMapping::defaultMapping());
  for (int seed : {1, 2, 3}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto note = kestrow::corpus::generatedWorkLog(800, seed);
    if (!note) GTEST_SKIP() << "python3 is not available to run the note generator";
    const auto lines = splitNote(kf::toUtf16(*note));
    const auto parsed = parser->parse(lines, {}, false);
    const auto items = BlockParser::process(parsed, {}, false);
    const bool hasBlocks = std::any_of(items.begin(), items.end(),
                                       [](const auto& item) { return item.isBlockDelimiter; });
    EXPECT_TRUE(hasBlocks);
    const auto counts = checkEditSession(*parser, lines, 40, static_cast<uint32_t>(seed));
    EXPECT_GT(counts.replays, 0);
  }
}

}  // namespace
