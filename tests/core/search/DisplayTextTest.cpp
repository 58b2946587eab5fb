#include <algorithm>
#include <initializer_list>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "core/formatting/InlineParseCache.h"
#include "core/search/DisplayDerivation.h"
#include "tests/core/search/FindReplaceFixtures.h"

namespace kestrow::search {
namespace {

using namespace testing;
using FindReplaceEngine::deriveDisplay;
using FindReplaceEngine::deriveDisplayText;
using FindReplaceEngine::EngineSettings;
using markup::ItemType;

// The text-only derivation skips the tables that map the display back to the source; the text
// must still be the full derivation's, character for character, under every setting that
// changes it: formatting, links and embeds (opaque spans between plain stretches), typography
// with its trimmed last stretch, literal types, disabled formatting and footnote ordinals.
TEST(DisplayText, isTheFullDerivationsText) {
  const std::vector<kf::Text> sources = {
      u"",
      u"plain words",
      u"**bold** and _italic_ and `code \"quoted\"`",
      u"see [[Note|the label]] and [[Other#Part]] twice [[Note|the label]]",
      u"a timer {timer: 90} then {math: 1+1} and {unknown embed}",
      u"[[Link]]",
      u"ends with a link [[Link]]",
      u"\"quotes\" -- dashes... and 'single' ",
      u"word  \t",
      u"fact^ more^ end **bold^**",
      u"a\\*escaped\\* star and *half",
      u"caf\u00E9 \u00DF\u00DF [[\u00C9t\u00E9|\u00E9t\u00E9]] \U0001F600 **\u0130stanbul**",
      u"| cell | **b** | [[L]] |",
      u"@due(2026-01-01) tagged #word and a {timer: 5m}",
  };
  const std::vector<std::optional<ItemType>> types = {
      std::nullopt,     ItemType::bullet, ItemType::task, ItemType::heading,
      ItemType::escape, ItemType::table,  ItemType::code};
  struct Setting {
    const char* name;
    EngineSettings settings;
  };
  std::vector<Setting> settings;
  settings.push_back({"default", defaultSettings()});
  settings.push_back({"typography", defaultSettings()});
  settings.back().settings.smartTypography = true;
  settings.push_back({"formatting disabled", defaultSettings()});
  settings.back().settings.inlineFormattingDisabled = true;
  settings.push_back({"footnote ordinals", defaultSettings()});
  settings.back().settings.footnoteOrdinals = {2, 11};
  settings.push_back({"engine built",
                      EngineSettings::engineBuilt(markup::PrefixMapping::defaultMapping(), false)});
  settings.push_back({"rendered embeds", defaultSettings()});
  settings.back().settings.inlineEmbedRenderer = [](const formatting::InlineEmbedSpan&,
                                                    kf::TextView raw) {
    return u"<" + kf::Text(raw) + u">";
  };

  for (const Setting& setting : settings) {
    for (const auto type : types) {
      for (const kf::Text& source : sources) {
        SCOPED_TRACE(std::string(setting.name) + " / type " +
                     std::to_string(type ? static_cast<int>(*type) : -1) + " / " +
                     kf::toUtf8(source));
        const kf::Text text = deriveDisplayText(source, type, setting.settings);
        EXPECT_EQ(text, deriveDisplay(source, type, setting.settings).text);
        // The scan's shortcut may only claim a text that derives to its source.
        if (FindReplaceEngine::displaysAsSource(source, type, setting.settings)) {
          EXPECT_EQ(text, source);
        }
      }
    }
  }
}

// The shortcut has to recognise the common plain item, or a scan derives every item anyway; a
// marker, a span, typography or footnote ordinals send the item through the derivation.
TEST(DisplayText, recognisesTextsShownAsWritten) {
  const auto engine = EngineSettings::engineBuilt(markup::PrefixMapping::defaultMapping(), false);
  auto typography = engine;
  typography.smartTypography = true;
  auto ordinals = engine;
  ordinals.footnoteOrdinals = {1};
  auto literal = engine;
  literal.inlineFormattingDisabled = true;
  struct Case {
    const char* name;
    kf::Text source;
    std::optional<ItemType> type;
    EngineSettings settings;
    bool asSource;
  };
  const std::vector<Case> cases = {
      {"plain task", u"call Ana about the lease", ItemType::task, engine, true},
      {"empty", u"", ItemType::bullet, engine, true},
      {"untyped", u"plain words", std::nullopt, engine, true},
      {"emphasis", u"call **Ana**", ItemType::task, engine, false},
      {"escape marker", u"a \\* star", ItemType::task, engine, false},
      {"escape item", u"a **star**", ItemType::escape, engine, true},
      {"formatting disabled", u"a **star**", ItemType::task, literal, true},
      {"note link", u"see [[Note|label]]", ItemType::task, engine, false},
      {"link in code", u"see [[Note|label]]", ItemType::code, engine, true},
      {"timer", u"{timer: 90}", ItemType::bullet, engine, false},
      {"typography", u"plain words", ItemType::task, typography, false},
      {"footnote ordinals", u"plain words", ItemType::task, ordinals, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindReplaceEngine::displaysAsSource(c.source, c.type, c.settings), c.asSource);
    if (c.asSource) {
      EXPECT_EQ(deriveDisplayText(c.source, c.type, c.settings), c.source);
    }
  }
}

// The scan for marks reads several units at a time: a mark is found wherever it stands (in any
// of the units read together, or in the few left at the end), and only where its kind matters;
// units that merely resemble a mark (the same low byte, a surrogate half) are not marks.
TEST(DisplayText, findsAnInlineMarkWhereverItStands) {
  struct Mark {
    char16_t unit;
    bool isSpan;
  };
  const std::vector<Mark> marks = {
      {u'[', true}, {u'{', true}, {u'*', false}, {u'`', false}, {u'\\', false}};
  struct Kinds {
    bool spansMatter;
    bool markersMatter;
  };
  const std::vector<Kinds> kinds = {{true, true}, {true, false}, {false, true}, {false, false}};
  const std::vector<char16_t> lookalikes = {u'\u015B',        u'\u7B2A', u'Z',
                                            char16_t(0xD83D), u']',      u'}'};
  for (std::size_t length = 1; length <= 27; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      kf::Text text;
      for (std::size_t k = 0; k < length; ++k) {
        text += lookalikes[(k * 7 + length) % lookalikes.size()];
      }
      // The kinds of marks told apart, a second mark after the first: a span ends the scan.
      EXPECT_EQ(FindReplaceEngine::inlineMarksIn(text), FindReplaceEngine::InlineMarks{});
      for (const Mark& first : marks) {
        for (const Mark& second : marks) {
          kf::Text marked = text;
          marked[at] = first.unit;
          if (at + 1 < length) marked[length - 1] = second.unit;
          const auto holds = [&](std::initializer_list<char16_t> units) {
            return std::any_of(units.begin(), units.end(),
                               [&](char16_t unit) { return marked.find(unit) != kf::Text::npos; });
          };
          const FindReplaceEngine::InlineMarks expected =
              holds({u'[', u'{'}) ? FindReplaceEngine::InlineMarks{.spans = true}
                                  : FindReplaceEngine::InlineMarks{.markers = holds({u'*', u'`'}),
                                                                   .backslash = holds({u'\\'})};
          EXPECT_EQ(FindReplaceEngine::inlineMarksIn(marked), expected)
              << "length " << length << ", at " << at << ", marks " << char(first.unit)
              << char(second.unit);
        }
      }
      for (const Kinds& kind : kinds) {
        SCOPED_TRACE(::testing::Message()
                     << "length " << length << ", unit " << at << ", spans " << kind.spansMatter
                     << ", markers " << kind.markersMatter);
        EXPECT_TRUE(
            FindReplaceEngine::holdsNoInlineMarks(text, kind.spansMatter, kind.markersMatter));
        for (const Mark& mark : marks) {
          kf::Text marked = text;
          marked[at] = mark.unit;
          EXPECT_EQ(
              FindReplaceEngine::holdsNoInlineMarks(marked, kind.spansMatter, kind.markersMatter),
              !(mark.isSpan ? kind.spansMatter : kind.markersMatter))
              << "mark " << char(mark.unit);
        }
      }
    }
  }
}

// A scan derives each item of a note once: the text-only derivation parses without the shared
// cache, so that a scan of a long note does not push out what the editor keeps there.
TEST(DisplayText, leavesTheSharedParseCacheAlone) {
  formatting::InlineParseCache& cache = formatting::InlineParseCache::shared();
  cache.removeAll();
  const auto settings = EngineSettings::engineBuilt(markup::PrefixMapping::defaultMapping(), false);
  const kf::Text source = u"plain words scanned once";
  const kf::Text text = deriveDisplayText(source, ItemType::task, settings);
  EXPECT_EQ(cache.count(), 0u);
  EXPECT_EQ(text, deriveDisplay(source, ItemType::task, settings).text);
  EXPECT_EQ(cache.count(), 1u);
  cache.removeAll();
}

// Without "[", "{" or "\\", without typography or footnote ordinals, a text shows as itself but
// for some of its "*" and "`" units: the display is the source with only such units left out.
TEST(DisplayText, aTextWithoutSpansOrEscapesShowsAsItselfButForMarkerUnits) {
  const kf::Text alphabet = u"ab *`*^~:/.@#$h-_<>&=\"'!%+,t";
  std::mt19937 random(40);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 14);
  const EngineSettings settings =
      EngineSettings::engineBuilt(markup::PrefixMapping::defaultMapping(), false);
  std::vector<std::optional<ItemType>> types = {std::nullopt};
  for (const ItemType type : markup::allItemTypes()) types.emplace_back(type);
  const auto keepsAllButMarkers = [](const kf::Text& source, const kf::Text& display) {
    std::size_t at = 0;
    for (const char16_t unit : source) {
      if (at < display.size() && display[at] == unit) {
        ++at;
      } else if (unit != u'*' && unit != u'`') {
        return false;
      }
    }
    return at == display.size();
  };
  for (int round = 0; round < 20000; ++round) {
    kf::Text source;
    for (int k = length(random); k > 0; --k) source.push_back(alphabet[pick(random)]);
    if (round % 3 == 0) source = u"http://" + source;
    for (const std::optional<ItemType> type : types) {
      const kf::Text display = deriveDisplayText(source, type, settings);
      EXPECT_TRUE(keepsAllButMarkers(source, display))
          << kf::toUtf8(source) << " shows as " << kf::toUtf8(display) << " under "
          << (type ? std::string(markup::rawValueUtf8(*type)) : std::string("no type"));
      if (HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace kestrow::search
