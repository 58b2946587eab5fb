// The spelling marks of a 1,000-line note with the enchant engine and the en_US dictionary: a
// full check of the note (every line a cache miss), and a typing edit inside one line, which
// should cost one patched line and at most one engine call.
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "app/editor/spelling/SpellingMarkDispatcher.h"
#include "app/editor/spelling/linux/EnchantSpellCheckEngine.h"
#include "core/document/ASTMutator.h"
#include "core/document/DocumentNode.h"
#include "platform/base/MainLoop.h"
#include "tests/support/TreeTesting.h"

namespace {

using kestrow::editor::EditorBridgeCommands;
using kestrow::editor::SpellingMarkDispatcher;
using kestrow::editor::SpellingMarkOp;

// Sends nothing anywhere.
class NullBridge final : public EditorBridgeCommands {
 public:
  void setDoc(kf::TextView) override {}
  void loadDocument(kf::TextView, const std::vector<kestrow::editor::SelectionRange>&, double,
                    double, const std::optional<std::string>&,
                    const std::optional<std::string>&) override {}
  void setSelection(const std::vector<kestrow::editor::SelectionRange>&, double) override {}
  void setNoteTitle(kf::TextView) override {}
  void setEditable(bool) override {}
  void focusTitle() override {}
  void pasteText(kf::TextView) override {}
  void replaceLine(double, kf::TextView) override {}
  void insertLineBelow(double, kf::TextView) override {}
  void deleteLine(double) override {}
  void replaceLineRange(double, double, double, kf::TextView) override {}
  void setCodeBlockDecorations(
      const std::vector<kestrow::editor::CodeBlockDecorationOp>&) override {}
  void setActionLineResolutions(
      const std::vector<kestrow::editor::ActionLineResolution>&) override {}
  void setMediaLineStates(const std::vector<kestrow::editor::MediaLineState>&) override {}
  void setRemovedLines(const std::vector<int64_t>&) override {}
  void setNoteLinkValidity(const std::vector<kf::Text>&) override {}
  void setSpellingMarks(const std::vector<SpellingMarkOp>&) override {}
  void setInitialConfig(const kestrow::editor::ThemeTokens&, const kestrow::editor::ThemeOverrides&,
                        bool, const kestrow::editor::EditorAppearance&,
                        const std::vector<kestrow::editor::PrefixMappingEntry>&,
                        const std::optional<std::string>&, const kestrow::editor::EditorConfig&,
                        const std::vector<kestrow::editor::EditorShortcutBinding>&) override {}
  void setTheme(const kestrow::editor::ThemeTokens&, const kestrow::editor::ThemeOverrides&,
                bool) override {}
  void setEditorAppearance(const kestrow::editor::EditorAppearance&) override {}
  void setPrefixMapping(const std::vector<kestrow::editor::PrefixMappingEntry>&,
                        const std::optional<std::string>&) override {}
  void setEditorConfig(const kestrow::editor::EditorConfig&) override {}
  void setEditorShortcuts(const std::vector<kestrow::editor::EditorShortcutBinding>&) override {}
  void invokeConfigurableCommand(const std::string&) override {}
  void dispatchViewCommand(const kestrow::editor::ViewCommandPayload&) override {}
  void setFindQuery(kf::TextView, bool) override {}
  void findNextMatch() override {}
  void findPreviousMatch() override {}
  void setAutocompleteOptions(const std::string&,
                              const std::optional<kestrow::editor::AutocompleteResult>&) override {}
  void setMediaInsertionResult(
      const std::string&, const std::optional<kestrow::editor::MediaInsertionResult>&) override {}
  void setTableFormulaTotalRowResult(const std::string&, const std::optional<kf::Text>&) override {}
};

kf::Text note() {
  kf::Text text;
  for (int line = 0; line < 1000; ++line) {
    if (line > 0) text += u'\n';
    text += u"+ Line " + kf::toUtf16(std::to_string(line)) +
            u" has a few ordinary words and one mispeled wurd";
  }
  return text;
}

void fullCheck(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  NullBridge bridge;
  auto engine = std::make_shared<kestrow::platform::EnchantSpellCheckEngine>(
      std::vector<std::string>{"en_US"});
  const kf::Text text = note();
  for (auto _ : state) {
    auto dispatcher =
        SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
    std::shared_ptr<kestrow::document::DocumentNode> document =
        kestrow::document::testing::build(text);
    dispatcher->update(document, text, std::nullopt);
    loop.advance(1.0);
    benchmark::DoNotOptimize(dispatcher->perfStats().marksPushed);
  }
}
BENCHMARK(fullCheck)->Unit(benchmark::kMillisecond);

void typingInOneLine(benchmark::State& state) {
  kf::FakeMainLoopClock loop;
  NullBridge bridge;
  auto engine = std::make_shared<kestrow::platform::EnchantSpellCheckEngine>(
      std::vector<std::string>{"en_US"});
  auto dispatcher =
      SpellingMarkDispatcher::create(bridge, engine, {.isEnabledProvider = [] { return true; }});
  kf::Text text = note();
  std::shared_ptr<kestrow::document::DocumentNode> document =
      kestrow::document::testing::build(text);
  dispatcher->update(document, text, std::nullopt);
  loop.advance(1.0);
  const std::size_t lineStart = text.find(u"+ Line 500 ");
  const std::size_t lineEnd = text.find(u'\n', lineStart);
  int64_t typed = 0;
  for (auto _ : state) {
    // Alternate new words so every edit is one new text for the engine.
    kf::Text line = text.substr(lineStart, lineEnd - lineStart) + u" x" +
                    kf::toUtf16(std::to_string(++typed % 1000));
    kestrow::document::EditEvent edit{
        .fromLine = 500,
        .toLine = 500,
        .newLines = {line},
        .totalLinesAfter = 1000,
        .sequence = static_cast<int64_t>(document->lastAppliedSequence())};
    auto applied = kestrow::document::ASTMutator::apply(
        *document, edit, kestrow::document::testing::defaultBuilder());
    kf::Text edited = text.substr(0, lineStart) + line + text.substr(lineEnd);
    dispatcher->update(document, std::move(edited), applied.touched);
    loop.advance(SpellingMarkDispatcher::debounceSeconds);
  }
  state.counters["patchedLines"] = static_cast<double>(dispatcher->perfStats().patchedLines);
  state.counters["cacheMisses"] = static_cast<double>(dispatcher->perfStats().cacheMisses);
}
BENCHMARK(typingInOneLine)->Unit(benchmark::kMicrosecond);

}  // namespace
