/*
 * Pins the wire format between EditorOutbound and the page: the method name a call uses and the
 * exact JSON argument sent with it. A table pairs a lambda that makes one call with the expected
 * name and text; the test runs it against a RecordingExecutor, which stores what it is given
 * instead of reaching a page. The names seen are then compared with EditorOutbound::pageMethods,
 * so the table and that list must change together. Keys are written in sorted order, so the order
 * in which a payload adds its members does not matter.
 */
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "app/editor/bridge/EditorOutbound.h"
#include "platform/base/JsonWriter.h"

namespace kestrow::editor {
namespace {

using namespace std::string_literals;

// Records each call as "method" plus the argument's JSON text ("undefined" without one).
class RecordingExecutor final : public BridgeJSExecutor {
 public:
  // The completion is ignored, so these tests say nothing about replies. Both vectors grow by one
  // entry per call and share their indexes. The dereference requires an argument that can be
  // written as JSON, so a case must not use a number that is not finite.
  void call(std::string invokePath, std::string feature, std::optional<kf::Json> args,
            BridgeJSCompletion) override {
    EXPECT_EQ(invokePath, "editor");
    methods.push_back(feature);
    arguments.push_back(args ? *kf::writeJson(*args, {.keyOrder = kf::JsonKeyOrder::sorted})
                             : std::string("undefined"));
  }

  std::vector<std::string> methods;
  std::vector<std::string> arguments;
};

struct Case {
  const char* method;
  std::function<void(EditorOutbound&)> send;
  std::string argument;  // keys sorted
};

// Sets just lockedTypes and strings. The other values in sampleConfigJson, such as indentSize 2
// and scrolloffFraction 0.075, come from the defaults of EditorConfig, so changing a default means
// changing that text too. The six strings all differ, so two swapped fields would show.
EditorConfig sampleConfig() {
  return EditorConfig{.lockedTypes = {"bullet", "task"},
                      .strings = EditorStrings{.captureBarPlaceholder = u"p",
                                               .editorAriaLabel = u"l",
                                               .editorAriaRoleDescription = u"r",
                                               .syntaxHintReplacement = u"x",
                                               .syntaxHintLocation = u"y",
                                               .syntaxHintDestination = u"z"}};
}

// Has its own braces so that it can be spliced in as a member value by two rows, setInitialConfig
// and setEditorConfig. Keys must stay sorted at both levels to match what RecordingExecutor
// writes.
constexpr const char* sampleConfigJson =
    R"({"blocksDisabled":false,"captureBarMode":false,"defaultTableFormat":"kestrow",)"
    R"("disableScrollAnimation":false,"indentSize":2,"listContinuationDisabled":false,)"
    R"("lockedTypes":["bullet","task"],"scrolloffFraction":0.075,"showLineNumbers":false,)"
    R"("strings":{"captureBarPlaceholder":"p","editorAriaLabel":"l",)"
    R"("editorAriaRoleDescription":"r","syntaxHintDestination":"z","syntaxHintLocation":"y",)"
    R"("syntaxHintReplacement":"x"},"syntaxHintsEnabled":true})";

std::vector<Case> allMethods() {
  using FixtureKind = EditorOutboundDispatchMediaInsertionFixtureKind;
  // The returned lambdas outlive these locals, so the rows that use them capture by value with
  // [=]; a reference capture would dangle once the function returns.
  const std::vector<SelectionRange> ranges = {{.anchor = 3, .head = 7}};
  const ThemeTokens tokens = {{"--kw-text", "#111"}};
  const ThemeOverrides overrides = {{".cm-line", {{"color", "red"}}}};
  return {
      {"setDoc", [](auto& o) { o.setDoc(u"a\nb", UndoHistory::keep); },
       R"({"freshHistory":false,"text":"a\nb"})"},
      {"setDoc", [](auto& o) { o.setDoc(u"x", UndoHistory::startAfresh); },
       R"({"freshHistory":true,"text":"x"})"},
      {"loadDocument",
       [=](auto& o) { o.loadDocument(u"t", ranges, 0, 12.5, std::nullopt, "vault\0id"s); },
       R"({"loadKey":"vault\u0000id","mainIndex":0,"ranges":[{"anchor":3,"head":7}],)"
       R"("scrollY":12.5,"text":"t"})"},
      {"setSelection", [=](auto& o) { o.setSelection(ranges, 0); },
       R"({"mainIndex":0,"ranges":[{"anchor":3,"head":7}]})"},
      {"setNoteTitle", [](auto& o) { o.setNoteTitle(u"Plan"); }, R"({"title":"Plan"})"},
      {"setEditable", [](auto& o) { o.setEditable(false); }, R"({"editable":false})"},
      {"focusTitle", [](auto& o) { o.focusTitle(); }, "undefined"},
      {"pasteText", [](auto& o) { o.pasteText(u""); }, R"({"text":""})"},
      {"replaceLine", [](auto& o) { o.replaceLine(4, u"x"); }, R"({"lineNumber":4,"newText":"x"})"},
      {"insertLineBelow", [](auto& o) { o.insertLineBelow(4, u"x"); },
       R"({"lineNumber":4,"text":"x"})"},
      {"deleteLine", [](auto& o) { o.deleteLine(9); }, R"({"lineNumber":9})"},
      {"replaceLineRange", [](auto& o) { o.replaceLineRange(2, 4, 7, u"the"); },
       R"({"from":4,"line":2,"text":"the","to":7})"},
      {"setCodeBlockDecorations",
       [](auto& o) {
         // The two kinds have different shapes: clear sends blockId alone, while set adds both
         // lines and spans, and writes an empty span list as [] instead of leaving it out.
         o.setCodeBlockDecorations({CodeBlockDecorationOp::clear("node-7"),
                                    CodeBlockDecorationOp::set("node-8", 3, 5, {})});
       },
       R"({"ops":[{"blockId":"node-7","kind":"clear"},)"
       R"({"blockId":"node-8","fromLine":3,"kind":"set","spans":[],"toLine":5}]})"},
      {"setActionLineResolutions",
       [](auto& o) {
         // clauseAsPayload is not given in the first entry and its key is absent there; set to
         // true in the second, it is sent.
         o.setActionLineResolutions(
             {{.lineNumber = 2, .state = ActionLineResolution::State::noMatch},
              {.lineNumber = 3,
               .state = ActionLineResolution::State::negated,
               .clauseAsPayload = true}});
       },
       R"({"resolutions":[{"lineNumber":2,"state":"noMatch"},)"
       R"({"clauseAsPayload":true,"lineNumber":3,"state":"negated"}]})"},
      {"setActionLineResolutions",
       [](auto& o) {
         // A different C++ method with the same page method as the row above: the range travels as
         // fromLine 4 and toLine 6 beside the resolutions.
         o.replaceActionLineResolutions(
             4, 6, {{.lineNumber = 5, .state = ActionLineResolution::State::matched}});
       },
       R"({"fromLine":4,"resolutions":[{"lineNumber":5,"state":"matched"}],"toLine":6})"},
      {"setMediaLineStates", [](auto& o) { o.setMediaLineStates({}); }, R"({"states":[]})"},
      {"setRemovedLines",
       [](auto& o) {
         o.setRemovedLines({1, 5});
       },
       R"({"lines":[1,5]})"},
      {"setNoteLinkValidity", [](auto& o) { o.setNoteLinkValidity({u"Gone"}); },
       R"({"missingTargets":["Gone"]})"},
      {"setSpellingMarks", [](auto& o) { o.setSpellingMarks({{.fromLine = 1, .toLine = 128}}); },
       R"({"ops":[{"fromLine":1,"spans":[],"toLine":128}]})"},
      {"setInitialConfig",
       [=](auto& o) {
         // The theme goes out under other keys than in setTheme: themeTokens and themeIsDark
         // against tokens and isDark. The C++ field character is sent as char. The nullopt adds no
         // key, while the default appearance is written out in full, with font size 16 and paper
         // style none.
         o.setInitialConfig(tokens, overrides, true, EditorAppearance{},
                            {{.character = "-", .type = "bullet"}}, std::nullopt, sampleConfig(),
                            {{.commandId = "toggleTask", .key = "Mod-Enter"}});
       },
       std::string(R"({"appearance":{"fontFamily":"","fontSize":16,"paperStyle":"none"},)") +
           R"("config":)" + sampleConfigJson +
           R"(,"prefixMappingEntries":[{"char":"-","type":"bullet"}],)"
           R"("shortcuts":[{"commandId":"toggleTask","key":"Mod-Enter"}],)"
           R"("themeIsDark":true,"themeOverrides":{".cm-line":{"color":"red"}},)"
           R"("themeTokens":{"--kw-text":"#111"}})"},
      {"setTheme", [=](auto& o) { o.setTheme(tokens, {}, false); },
       R"({"isDark":false,"themeOverrides":{},"tokens":{"--kw-text":"#111"}})"},
      {"setEditorAppearance",
       [](auto& o) {
         o.setEditorAppearance({.fontFamily = "Serif", .fontSize = 18, .paperStyle = "grid"});
       },
       R"({"appearance":{"fontFamily":"Serif","fontSize":18,"paperStyle":"grid"}})"},
      {"setPrefixMapping", [](auto& o) { o.setPrefixMapping({}, std::nullopt); },
       R"({"entries":[]})"},
      {"setEditorConfig", [](auto& o) { o.setEditorConfig(sampleConfig()); },
       std::string(R"({"config":)") + sampleConfigJson + "}"},
      {"setEditorShortcuts", [](auto& o) { o.setEditorShortcuts({}); }, R"({"bindings":[]})"},
      {"invokeConfigurableCommand", [](auto& o) { o.invokeConfigurableCommand("fold"); },
       R"({"commandId":"fold"})"},
      {"dispatchViewCommand",
       [](auto& o) { o.dispatchViewCommand(ViewCommandPayload::scrollToLine(12)); },
       R"({"payload":{"kind":"scrollTo","line":12}})"},
      {"setFindQuery", [](auto& o) { o.setFindQuery(u"", false); },
       R"({"caseSensitive":false,"query":""})"},
      {"findNextMatch", [](auto& o) { o.findNextMatch(); }, "undefined"},
      {"findPreviousMatch", [](auto& o) { o.findPreviousMatch(); }, "undefined"},
      {"setAutocompleteOptions", [](auto& o) { o.setAutocompleteOptions("ac-1", std::nullopt); },
       R"({"requestId":"ac-1"})"},
      {"setMediaInsertionResult",
       [](auto& o) { o.setMediaInsertionResult("mi-1", MediaInsertionResult{.references = {{}}}); },
       R"({"requestId":"mi-1","result":{"references":[]}})"},
      {"setTableFormulaTotalRowResult",
       [](auto& o) { o.setTableFormulaTotalRowResult("tf-1", std::nullopt); },
       R"({"requestId":"tf-1"})"},
      {"enablePerf", [](auto& o) { o.enablePerf(); }, "undefined"},
      {"queryEditorState",
       [](auto& o) { o.queryEditorState("5", EditorStateKind::facets, std::nullopt, 9); },
       R"({"kind":"facets","lineTo":9,"requestId":"5"})"},
      {"installMutationProbe", [](auto& o) { o.installMutationProbe(1500); },
       R"({"durationMs":1500})"},
      {"devSynthesizeContextMenu", [](auto& o) { o.devSynthesizeContextMenu(3, 4); },
       R"({"column":4,"line":3})"},
      {"dispatchKeystroke", [](auto& o) { o.dispatchKeystroke("Enter"); }, R"({"key":"Enter"})"},
      {"dispatchEditInput", [](auto& o) { o.dispatchEditInput(EditInputPayload::typing(u"hi")); },
       R"({"payload":{"kind":"type","text":"hi"}})"},
      {"dispatchEditInputAcknowledged",
       [](auto& o) {
         o.dispatchEditInputAcknowledged(
             EditInputPayload::paste(u"p", EditInputPayload::Source::richtext));
       },
       R"({"payload":{"kind":"paste","source":"richtext","text":"p"}})"},
      {"dispatchEditCommand",
       [](auto& o) {
         // Unit::character is sent as char, not under its C++ name. extend is sent although it is
         // false, because it was set; the undo row sets nothing but kind and sends nothing else.
         o.dispatchEditCommand({.kind = EditCommandPayload::Kind::moveCursor,
                                .unit = EditCommandPayload::Unit::character,
                                .direction = EditCommandPayload::Direction::backward,
                                .extend = false});
       },
       R"({"payload":{"direction":"backward","extend":false,"kind":"moveCursor","unit":"char"}})"},
      {"dispatchEditCommandAcknowledged",
       [](auto& o) { o.dispatchEditCommandAcknowledged({.kind = EditCommandPayload::Kind::undo}); },
       R"({"payload":{"kind":"undo"}})"},
      {"setSelectionAcknowledged", [=](auto& o) { o.setSelectionAcknowledged(ranges, 0); },
       R"({"mainIndex":0,"ranges":[{"anchor":3,"head":7}]})"},
      {"dispatchMediaInsertionFixture",
       [](auto& o) {
         // The four nullopt arguments leave no trace in the JSON: an absent value is a missing
         // key, not null.
         o.dispatchMediaInsertionFixture(FixtureKind::drop, "iVBO", std::nullopt, std::nullopt,
                                         std::nullopt, std::nullopt);
       },
       R"({"base64PNG":"iVBO","kind":"drop"})"},
      {"dropFiles",
       [](auto& o) {
         // The expected text has each slash as \/ because the JSON writer escapes it, while %20
         // passes through unchanged. 120 is written without a fraction and 56.5 with one.
         o.dropFiles({"file:///tmp/a.png", "file:///tmp/b%20c.jpg"}, 120, 56.5);
       },
       R"({"fileURLs":["file:\/\/\/tmp\/a.png","file:\/\/\/tmp\/b%20c.jpg"],"x":120,"y":56.5})"},
  };
}

TEST(EditorOutbound, sendsEachOfTheFortyThreeMethodsWithItsArgument) {
  const std::vector<Case> cases = allMethods();
  std::set<std::string> names;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    RecordingExecutor executor;
    EditorOutbound outbound(executor);
    c.send(outbound);
    ASSERT_EQ(executor.methods.size(), 1u);
    EXPECT_EQ(executor.methods[0], c.method);
    EXPECT_EQ(executor.arguments[0], c.argument);
    // A set, so methods with two rows count once. The comparison after the loop fails both for a
    // page method without a row and for a row whose name is not in pageMethods.
    names.insert(c.method);
  }
  EXPECT_EQ(names, std::set<std::string>(EditorOutbound::pageMethods.begin(),
                                         EditorOutbound::pageMethods.end()));
}

// Equal calls are both passed on at this level; where queued calls replace each other, the
// executor does it before the page is ready.
TEST(EditorOutbound, repeatsIdenticalCalls) {
  RecordingExecutor executor;
  EditorOutbound outbound(executor);
  outbound.setSpellingMarks({});
  outbound.setSpellingMarks({});
  EXPECT_EQ(executor.methods.size(), 2u);
}

}  // namespace
}  // namespace kestrow::editor
