/*
 * Builds small theme documents in memory, resolves them and compares the resulting colours, or the
 * exact error, with what each document should give. Most tests start from a document whose
 * required fields are all black and change a few texts in it; a map of documents stands in for the
 * theme store when parents matter, and a null parent lookup serves otherwise. A stub provides a
 * single system colour. The last tests put long and random token graphs through the resolver and
 * hold its remembered results against a plain recursive evaluator, field by field and in
 * resolution order.
 */
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/themes/ThemeResolver.h"

namespace kestrow::themes {
namespace theme_resolver_test {

using Error = ThemeResolverError;

// Already wrapped in an optional, so it can be assigned to a block field through its member
// pointer without conversion.
const std::optional<kf::Text> black = kf::Text(u"#000000");

// A document that sets every required block field to black, so a test changes only what
// it is about.
ThemeDocument completeDocument(kf::Text id) {
  ThemeDocument document{.id = std::move(id), .displayName = u"Complete"};
  EditorBlock editor;
  // Going through the field table rather than naming members means that a field added to the table
  // gets a value here too.
  for (const auto& field : EditorBlock::fields()) editor.*field.member = black;
  // The loop has just filled the optional fields as well, so they must be cleared after it;
  // otherwise no test would see them absent.
  editor.gutterText = editor.activeLineBackground = editor.focusOutline = std::nullopt;
  RenderedBlock rendered;
  for (const auto& field : RenderedBlock::fields()) rendered.*field.member = black;
  ChromeBlock chrome;
  for (const auto& field : ChromeBlock::fields()) chrome.*field.member = black;
  document.editor = editor;
  document.rendered = rendered;
  document.chrome = chrome;
  return document;
}

const OKLCH accentColor{0.6, 0.2, 250, 1};

// Knows one name. Any other gives nullopt, which the resolver reports as unknownSystemColor.
std::optional<OKLCH> systemColors(kf::TextView name) {
  if (name == u"controlAccentColor") return accentColor;
  return std::nullopt;
}

struct Library {
  std::map<kf::Text, ThemeDocument> documents;

  void add(ThemeDocument document) {
    // The key is copied out first because the same call below moves the document, which has to
    // keep its own id.
    kf::Text id = document.id;
    // A second document with the same id replaces the first.
    documents.insert_or_assign(std::move(id), std::move(document));
  }
  // The returned function captures this, so the library must outlive it and stay where it is. It
  // reads the map at call time, and so also finds documents added later. An unknown id gives
  // nullopt, from which the resolver makes its unknownParent error.
  ThemeResolver::ParentLookup lookup() const {
    return [this](kf::TextView id) -> std::optional<ThemeDocument> {
      const auto found = documents.find(kf::Text(id));
      if (found == documents.end()) return std::nullopt;
      return found->second;
    };
  }
  // The id asked for must have been added, since at() throws otherwise. Only parents go through
  // the lookup, where absence is an ordinary result.
  kf::Expected<ResolvedTheme, ThemeResolutionError> resolve(kf::TextView id) const {
    return ThemeResolver::resolve(documents.at(kf::Text(id)), lookup(), systemColors);
  }
};

// Takes the resolver's own error out of a failed result, whose value may instead hold a
// ColorExpressionError. It uses EXPECT rather than ASSERT because the fatal macros need a function
// returning void. After a wrong outcome it therefore hands back a default error, and the caller's
// comparison still runs.
ThemeResolverError resolverError(const kf::Expected<ResolvedTheme, ThemeResolutionError>& result) {
  EXPECT_FALSE(result);
  if (result) return {};
  const auto* error = std::get_if<ThemeResolverError>(&result.error().value);
  EXPECT_NE(error, nullptr) << kf::toUtf8(result.error().textForm());
  return error ? *error : ThemeResolverError{};
}

// The parse result is dereferenced unchecked, so the text must be a valid hex colour. The colour
// space matters: the same digits stand for different colours in sRGB and Display P3.
OKLCH hex(kf::TextView text, RGBColorSpace space = RGBColorSpace::sRGB) {
  return OKLCH::fromRGB(*RGB::fromHex(text), space);
}

TEST(ThemeResolver, followsTheExtendsChain) {
  Library library;
  ThemeDocument self = completeDocument(u"x");
  self.extends = u"x";
  ThemeDocument a = completeDocument(u"A");
  a.extends = u"B";
  ThemeDocument b = completeDocument(u"B");
  b.extends = u"A";
  ThemeDocument orphan = completeDocument(u"orphan");
  orphan.extends = u"nope";
  // Documents are added by copy, so a can still be used on its own further down.
  for (auto* document : {&self, &a, &b, &orphan}) library.add(*document);

  struct Case {
    kf::TextView id;
    ThemeResolverError expected;
    kf::TextView textForm;
  };
  // The expected cycle lists hold the visited ids in sorted order and then the id that came up
  // again, not the steps of the walk. From B the walk goes B, A, B, yet the list reads A, B, B.
  const Case cases[] = {
      {u"x", {Error::CyclicExtends{{u"x", u"x"}}}, u"cyclicExtends([\"x\", \"x\"])"},
      {u"A", {Error::CyclicExtends{{u"A", u"B", u"A"}}}, u"cyclicExtends([\"A\", \"B\", \"A\"])"},
      {u"B", {Error::CyclicExtends{{u"A", u"B", u"B"}}}, u"cyclicExtends([\"A\", \"B\", \"B\"])"},
      {u"orphan", {Error::UnknownParent{u"nope"}}, u"unknownParent(\"nope\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.id));
    const auto error = resolverError(library.resolve(c.id));
    EXPECT_EQ(error, c.expected);
    EXPECT_EQ(error.textForm(), c.textForm);
  }

  // This lookup returns a B that extends nothing, so the chain ends there. The result runs from
  // the root to the document asked about: B in front, A at the back.
  const auto chain = ThemeResolver::extendsChain(a, [&](kf::TextView id) {
    return id == u"B" ? std::optional<ThemeDocument>(completeDocument(u"B")) : std::nullopt;
  });
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->size(), 2u);
  EXPECT_EQ(chain->front().id, u"B");
  EXPECT_EQ(chain->back().id, u"A");
}

TEST(ThemeResolver, nearestDocumentWinsAndOnlyMergedTextsAreEvaluated) {
  Library library;
  ThemeDocument parent = completeDocument(u"parent");
  // Set only on the parent, to show that the colour space is not inherited: the red background
  // text comes from here but is read as sRGB, the child's own space.
  parent.colorSpace = ThemeDocument::ColorSpace::displayP3;
  parent.editor->background = u"#ff0000";
  parent.editor->cursor = u"not an expression";  // fails only if nobody overrides it
  parent.tokens = ThemeMap{{u"ink", u"#111111"}, {u"paper", u"#eeeeee"}};
  parent.palette = ThemeMap{{u"accent.primary", u"#0000ff"}};
  parent.code = ThemeMap{{u"keyword", u"oops("}};
  parent.mapping = ThemeMap{{u"task", u"accent.primary"}};
  library.add(parent);

  ThemeDocument child{.id = u"child",
                      .displayName = u"Child",
                      .extends = u"parent",
                      .appearance = ThemeDocument::Appearance::dark};
  // Only two fields of the block are set. The background must still come from the parent, so
  // blocks merge field by field rather than as a whole.
  child.editor = EditorBlock{.text = u"{ink}", .cursor = u"{paper}"};
  // Overrides ink and leaves paper to the parent. The child's {ink} therefore gives #222222 and
  // its {paper} gives #eeeeee.
  child.tokens = ThemeMap{{u"ink", u"#222222"}};
  child.code = ThemeMap{{u"keyword", u"slot:accent.primary"}};
  // An empty map must not wipe out the parent's palette: maps merge key by key, and
  // slot:accent.primary in the child's code still finds #0000ff.
  child.palette = ThemeMap{};
  library.add(child);

  // Shows that the parent's bad texts do fail when they are evaluated; without this the child's
  // success would prove little.
  EXPECT_FALSE(library.resolve(u"parent"));
  const auto theme = library.resolve(u"child");
  ASSERT_TRUE(theme) << kf::toUtf8(theme.error().textForm());
  EXPECT_EQ(theme->id, u"child");
  EXPECT_EQ(theme->displayName, u"Child");
  EXPECT_TRUE(theme->isDark);
  EXPECT_EQ(theme->appearance, ResolvedTheme::Appearance::dark);
  EXPECT_EQ(theme->colorSpace, RGBColorSpace::sRGB);  // the child's own, not the parent's
  EXPECT_EQ(theme->editor.background.oklch, hex(u"#ff0000"));
  EXPECT_EQ(theme->editor.text.oklch, hex(u"#222222"));
  EXPECT_EQ(theme->editor.cursor.oklch, hex(u"#eeeeee"));
  EXPECT_EQ(theme->palette.at(u"accent.primary").oklch, hex(u"#0000ff"));
  EXPECT_EQ(theme->code.at(u"keyword").oklch, hex(u"#0000ff"));
  EXPECT_EQ(theme->mapping, (std::map<kf::Text, kf::Text>{{u"task", u"accent.primary"}}));
}

TEST(ThemeResolver, hexLiteralsReadInTheDocumentsColourSpace) {
  ThemeDocument document = completeDocument(u"p3");
  document.colorSpace = ThemeDocument::ColorSpace::displayP3;
  document.editor->text = u"#ff0000";
  // The document extends nothing, so no parent lookup is needed and null is passed.
  const auto theme = ThemeResolver::resolve(document, nullptr, systemColors);
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->colorSpace, RGBColorSpace::displayP3);
  EXPECT_EQ(theme->editor.text.oklch, hex(u"#ff0000", RGBColorSpace::displayP3));
}

TEST(ThemeResolver, requiredFieldsFailInOrderAndOptionalOnesStayAbsent) {
  ThemeDocument noHeading = completeDocument(u"d");
  noHeading.chrome->heading.reset();
  EXPECT_EQ(resolverError(ThemeResolver::resolve(noHeading, nullptr, systemColors)),
            Error{Error::MissingField{u"chrome.heading"}});

  // A rendered field is reported before a chrome one, and a bad optional field fails too.
  ThemeDocument twoMissing = noHeading;
  twoMissing.rendered->tertiary.reset();
  EXPECT_EQ(resolverError(ThemeResolver::resolve(twoMissing, nullptr, systemColors)),
            Error{Error::MissingField{u"rendered.tertiary"}});
  // Both required fields are still missing in this copy. Getting the focusOutline error therefore
  // also shows that the editor block is read before the rendered and chrome ones.
  ThemeDocument badOptional = twoMissing;
  badOptional.editor->focusOutline = u"{nowhere}";
  EXPECT_EQ(resolverError(ThemeResolver::resolve(badOptional, nullptr, systemColors)),
            (Error{Error::ExpressionError{.field = u"editor.focusOutline",
                                          .message = u"unknownToken(\"nowhere\")"}}));

  const auto theme = ThemeResolver::resolve(completeDocument(u"d"), nullptr, systemColors);
  ASSERT_TRUE(theme);
  // An optional field nobody sets stays empty in the theme instead of taking on a default colour.
  EXPECT_FALSE(theme->editor.gutterText);
  EXPECT_FALSE(theme->editor.activeLineBackground);
  EXPECT_FALSE(theme->editor.focusOutline);
  EXPECT_TRUE(theme->palette.empty());
  EXPECT_TRUE(theme->code.empty());
}

TEST(ThemeResolver, paletteEntriesNeverReferToSlots) {
  struct Case {
    const char* name;
    ThemeMap palette;
    ThemeMap tokens;
    ThemeResolverError expected;
  };
  // A slot written in the entry itself, at the top or deep inside a call, gives the dedicated
  // error with the entry and the slot it names. Reached through a token, the same reference only
  // shows up as an unknown slot, in an expression error whose field is the slot id with "palette."
  // in front. An entry that does not parse is reported in that second form too.
  const Case cases[] = {
      {"bare slot",
       {{u"accent.warm", u"slot:accent.primary"}},
       {},
       {Error::InvalidSlotReferenceInPalette{.slot = u"accent.warm",
                                             .reference = u"accent.primary"}}},
      {"slot inside a call",
       {{u"accent.warm", u"mix(#000000, lighten(slot:neutral.muted, 5), 50%)"}},
       {},
       {Error::InvalidSlotReferenceInPalette{.slot = u"accent.warm",
                                             .reference = u"neutral.muted"}}},
      {"slot through a token",
       {{u"accent.warm", u"{via}"}},
       {{u"via", u"slot:accent.primary"}},
       {Error::ExpressionError{.field = u"palette.accent.warm",
                               .message = u"unknownSlot(\"accent.primary\")"}}},
      {"palette entry that does not parse",
       {{u"accent.warm", u"#12"}},
       {},
       {Error::ExpressionError{.field = u"palette.accent.warm",
                               .message = u"invalidHex(\"#12\")"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ThemeDocument document = completeDocument(u"d");
    document.palette = c.palette;
    document.tokens = c.tokens;
    EXPECT_EQ(resolverError(ThemeResolver::resolve(document, nullptr, systemColors)), c.expected);
  }
}

TEST(ThemeResolver, missingSlotsTakeTheirFallbacksColour) {
  ThemeDocument document = completeDocument(u"d");
  document.palette =
      ThemeMap{{u"accent.warm", u"system:controlAccentColor"}, {u"accent.primary", u"#336699"}};
  document.editor->text = u"slot:accent.alt";
  const auto theme = ThemeResolver::resolve(document, nullptr, systemColors);
  ASSERT_TRUE(theme) << kf::toUtf8(theme.error().textForm());
  // The whole resolved colour is compared, so a fallback passes on the system reference and
  // dependencies along with the colour itself.
  EXPECT_EQ(theme->palette.at(u"accent.signal"), theme->palette.at(u"accent.warm"));
  EXPECT_EQ(theme->palette.at(u"accent.signal").directSystemReference, u"controlAccentColor");
  EXPECT_EQ(theme->palette.at(u"accent.alt"), theme->palette.at(u"accent.primary"));
  EXPECT_EQ(theme->editor.text.oklch, hex(u"#336699"));
  // Slots that end up without a colour are left out of the map, and an expression naming one
  // fails, as the last part of this test shows.
  for (const char16_t* absent : {u"accent.support", u"accent.cool", u"neutral.strong"}) {
    EXPECT_FALSE(theme->palette.contains(absent)) << kf::toUtf8(absent);
  }
  EXPECT_EQ(theme->systemDependencies, std::set<kf::Text>{u"controlAccentColor"});

  document.editor->text = u"slot:accent.support";
  EXPECT_EQ(resolverError(ThemeResolver::resolve(document, nullptr, systemColors)),
            (Error{Error::ExpressionError{.field = u"editor.text",
                                          .message = u"unknownSlot(\"accent.support\")"}}));
}

TEST(ThemeResolver, recordsSystemColoursTheExpressionNamesItself) {
  ThemeDocument document = completeDocument(u"d");
  document.tokens = ThemeMap{{u"accent", u"system:controlAccentColor"}};
  // These three fields reach the same system colour in different ways. Naming it as the whole
  // expression records a dependency and a direct reference; naming it inside lighten() records the
  // dependency alone; going through {accent} records neither, although the colour is the same.
  document.editor->background = u"system:controlAccentColor";
  document.editor->text = u"lighten(system:controlAccentColor, 10)";
  document.editor->cursor = u"{accent}";
  const auto theme = ThemeResolver::resolve(document, nullptr, systemColors);
  ASSERT_TRUE(theme) << kf::toUtf8(theme.error().textForm());
  const std::set<kf::Text> accent{u"controlAccentColor"};
  EXPECT_EQ(theme->editor.background,
            (ResolvedColor{accentColor, accent, kf::Text(u"controlAccentColor")}));
  EXPECT_EQ(theme->editor.text.systemDependencies, accent);
  EXPECT_FALSE(theme->editor.text.directSystemReference);
  EXPECT_EQ(theme->editor.cursor, ResolvedColor{accentColor});
  EXPECT_EQ(theme->systemDependencies, accent);

  // Only through a token: the theme depends on nothing.
  document.editor->background = document.editor->text = u"{accent}";
  const auto viaToken = ThemeResolver::resolve(document, nullptr, systemColors);
  ASSERT_TRUE(viaToken);
  EXPECT_TRUE(viaToken->systemDependencies.empty());

  document.editor->background = u"system:noSuchColour";
  EXPECT_EQ(resolverError(ThemeResolver::resolve(document, nullptr, systemColors)),
            (Error{Error::ExpressionError{.field = u"editor.background",
                                          .message = u"unknownSystemColor(\"noSuchColour\")"}}));
}

TEST(ThemeResolver, tokensAndCodeColours) {
  ThemeDocument document = completeDocument(u"d");
  // No field uses this token, yet resolution fails: token texts are parsed up front. The error is
  // the bare ColorExpressionError, not one wrapped with a field path, which is why resolverError()
  // is not used here.
  document.tokens = ThemeMap{{u"unused", u"oklch(0.5 0.1)"}};
  const auto badToken = ThemeResolver::resolve(document, nullptr, systemColors);
  ASSERT_FALSE(badToken);
  ASSERT_TRUE(std::holds_alternative<ColorExpressionError>(badToken.error().value));
  EXPECT_EQ(badToken.error().textForm(),
            std::get<ColorExpressionError>(badToken.error().value).textForm());

  document.tokens.reset();
  // A code key need not be a known name: notAToken is accepted and resolved, as the end of the
  // test checks. The failure comes from mix, which takes a third argument.
  document.code = ThemeMap{{u"notAToken", u"#123456"}, {u"keyword", u"mix(#000000, #ffffff)"}};
  const auto error = resolverError(ThemeResolver::resolve(document, nullptr, systemColors));
  EXPECT_EQ(
      error,
      (Error{Error::ExpressionError{.field = u"code.keyword",
                                    .message = u"wrongArity(\"mix\", expected: 3, got: 2)"}}));
  // The message is itself a text form with quotes, so they appear escaped once it is nested in the
  // outer one.
  EXPECT_EQ(error.textForm(),
            u"expressionError(field: \"code.keyword\", message: \"wrongArity(\\\"mix\\\", "
            u"expected: 3, got: 2)\")");

  document.code->erase(u"keyword");
  const auto theme = ThemeResolver::resolve(document, nullptr, systemColors);
  ASSERT_TRUE(theme);
  EXPECT_EQ(theme->code.at(u"notAToken").oklch, hex(u"#123456"));
}

TEST(ThemeResolver, firstSlotReferenceSearchesArgumentsInOrder) {
  struct Case {
    kf::TextView text;
    std::optional<kf::Text> expected;
  };
  // The search goes depth first and left to right, so b wins over c. The texts {slotty} and
  // system:slot contain the word but refer to no slot, which a plain text search would get wrong.
  const Case cases[] = {
      {u"slot:a", u"a"},
      {u"{slotty}", std::nullopt},
      {u"system:slot", std::nullopt},
      {u"mix(lighten(#000000, 1), mix(slot:b, slot:c, 1), 0.5)", u"b"},
      {u"alpha(#000000, 50%)", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    const auto parsed = ColorExpression::parse(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(ThemeResolver::firstSlotReference(parsed->root), c.expected);
  }
}

// ---- Token evaluation stays bounded ----

ThemeDocument chainDocument(int length, const std::function<kf::Text(int)>& token) {
  ThemeDocument document = completeDocument(u"chain");
  document.tokens = ThemeMap{};
  // The callback runs with n rising from 0, so one that draws random numbers consumes them token
  // by token in that order.
  for (int n = 0; n < length; ++n) {
    // The name must be the one tokenName() builds, since the expressions refer to tokens through
    // that function.
    document.tokens->emplace(u"t" + kf::toUtf16(std::to_string(n)), token(n));
  }
  return document;
}

kf::Text tokenName(int n) { return u"t" + kf::toUtf16(std::to_string(n)); }

TEST(ThemeResolver, sharedTokensAreEvaluatedOnce) {
  // Each token refers to the one before twice; a marker system colour per token counts how
  // often each is expanded. Without memoising, t39 would expand t0 2^39 times.
  ThemeDocument document = chainDocument(40, [](int n) -> kf::Text {
    const kf::Text marker = u"system:c" + kf::toUtf16(std::to_string(n));
    if (n == 0) return marker;
    const kf::Text previous = u"{" + tokenName(n - 1) + u"}";
    // Every marker resolves to the same colour, so neither the mixes nor their weights change it.
    // A marker with weight 0 is still evaluated, and so is counted.
    return u"mix(mix(" + previous + u", " + previous + u", 0.5), " + marker + u", 0)";
  });
  document.editor->text = u"{t39}";
  // A second field asks for the same token. Each count must stay at 1, so the memo has to last
  // across fields and not just within one.
  document.rendered->text = u"lighten({t39}, 5)";
  std::map<kf::Text, int> calls;
  const auto theme = ThemeResolver::resolve(document, nullptr, [&](kf::TextView name) {
    ++calls[kf::Text(name)];
    return std::optional<OKLCH>(accentColor);
  });
  ASSERT_TRUE(theme) << kf::toUtf8(theme.error().textForm());
  EXPECT_EQ(calls.size(), 40u);
  for (const auto& [name, count] : calls) EXPECT_EQ(count, 1) << kf::toUtf8(name);
  // Repeated mixing may leave rounding error in the hue, so an exact comparison would be too
  // strict.
  EXPECT_NEAR(theme->editor.text.oklch.H, accentColor.H, 1e-9);  // mixing a colour with itself
}

TEST(ThemeResolver, longTokenChainsFailWithTheDepthError) {
  const ThemeResolverError tooDeep{
      Error::ExpressionError{.field = u"editor.text", .message = u"tooDeeplyNested(maxDepth: 64)"}};
  // Token n needs n + 1 expansions, itself and those down to t0: {t63} needs 64 and {t64} needs
  // 65.
  ThemeDocument document = chainDocument(10'000, [](int n) -> kf::Text {
    return n == 0 ? u"#808080" : u"{" + tokenName(n - 1) + u"}";
  });
  document.editor->text = u"{t9999}";
  EXPECT_EQ(resolverError(ThemeResolver::resolve(document, nullptr, systemColors)), tooDeep);

  // 64 expansions fit; the 65th does not, also when the deep part was remembered earlier.
  document.editor->text = u"{t63}";
  EXPECT_TRUE(ThemeResolver::resolve(document, nullptr, systemColors));
  // Resolving {t40} first leaves t0 to t40 remembered. On the way from t64 the memo is met after
  // 24 expansions, t64 to t41, and t40 stands for 41 more, 65 in all. A memo that kept the colour
  // but not its depth would let this through.
  document.editor->background = u"{t40}";
  document.editor->text = u"{t64}";
  EXPECT_EQ(resolverError(ThemeResolver::resolve(document, nullptr, systemColors)), tooDeep);
}

// The evaluation the language defines, without memo: every reference expands its token
// afresh; cycles by the expansion set, depth by its size.
class DirectEvaluation {
 public:
  // Keeps a reference, so the environment must outlive the evaluator.
  explicit DirectEvaluation(const ColorEnvironment& environment) : environment_(environment) {}

  ColorResult evaluate(const ColorExprNode& node) {
    if (const auto* hex = std::get_if<ColorExprNode::Hex>(&node.value)) {
      return OKLCH::fromRGB(*RGB::fromHex(hex->text), environment_.colorSpace);
    }
    if (const auto* system = std::get_if<ColorExprNode::SystemRef>(&node.value)) {
      const auto color = environment_.systemColor(system->name);
      if (!color)
        return kf::unexpected(error(ColorExpressionError::UnknownSystemColor{system->name}));
      return *color;
    }
    if (const auto* slot = std::get_if<ColorExprNode::SlotRef>(&node.value)) {
      const auto found = environment_.slots.find(slot->id);
      if (found == environment_.slots.end()) {
        return kf::unexpected(error(ColorExpressionError::UnknownSlot{slot->id}));
      }
      return found->second;
    }
    if (const auto* token = std::get_if<ColorExprNode::TokenRef>(&node.value)) {
      // A token is cyclic only while it is being expanded further up the call chain. The checks
      // for a cycle, an unknown name and the depth run in this order, which decides the error when
      // two apply: an unknown name at the limit is reported as unknown.
      if (expanding_.contains(token->name)) {
        return kf::unexpected(error(ColorExpressionError::CyclicTokenReference{token->name}));
      }
      const auto found = environment_.tokens.find(token->name);
      if (found == environment_.tokens.end()) {
        return kf::unexpected(error(ColorExpressionError::UnknownToken{token->name}));
      }
      // The set holds the tokens now open, so with 64 of them a further one is refused.
      if (expanding_.size() >= 64) {
        return kf::unexpected(error(ColorExpressionError::TooDeeplyNested{64}));
      }
      expanding_.insert(token->name);
      auto result = evaluate(found->second.root);
      // Removed on failure as well, since errors are returned and not thrown. Without this, the
      // second {t1} in mix({t1}, {t1}, 0.5) would look like a cycle.
      expanding_.erase(token->name);
      return result;
    }
    // The generator writes only mix(colour, colour, 0.5) and lighten(colour, 10).
    const auto& call = std::get<ColorExprNode::Call>(node.value);
    // Arguments are evaluated left to right and the first error is returned, so a mix with two bad
    // colours reports the left one.
    const auto first = evaluate(std::get<ColorExprNode>(call.arguments[0].value));
    if (!first) return first;
    // The amount is fixed here and not read from the call, as is the 0.5 below. Changing either
    // number in RandomGraph::expression() means changing it here as well.
    if (call.function == ColorExprNode::Function::lighten) return first->lightened(10);
    const auto second = evaluate(std::get<ColorExprNode>(call.arguments[1].value));
    if (!second) return second;
    return OKLCH::mix(*first, *second, 0.5);
  }

 private:
  static ColorExpressionError error(ColorExpressionError::Case value) { return {std::move(value)}; }

  const ColorEnvironment& environment_;
  std::set<kf::Text> expanding_;
};

class RandomGraph {
 public:
  explicit RandomGraph(unsigned seed) : random_(seed) {}

  // Gives 0 to n - 1, so n must be at least 1. The engine's sequence is fixed by the standard but
  // the distribution's mapping is not, so one seed may give different graphs with different
  // standard libraries.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // A reference to a token: mostly an earlier one (chains, shared references), sometimes
  // any one (cycles, self references) or one that does not exist.
  kf::Text reference(int from, int count, int backReach) {
    // Of 20 rolls, one gives the missing token, two give any token and the other 17 a nearby
    // earlier one. Token 0 has nothing before it and so takes any token, possibly itself.
    const int roll = below(20);
    if (roll == 0) return u"{missing}";
    if (roll <= 2 || from == 0) return u"{" + tokenName(below(count)) + u"}";
    // With from 5 and backReach 4 this picks t4 down to t1. With from 2 it could fall below zero,
    // so the index is held at 0.
    return u"{" + tokenName(std::max(0, from - 1 - below(backReach))) + u"}";
  }

  kf::Text expression(int from, int count, int backReach, int depth = 0) {
    // From depth 2 on only a reference can come out, which ends the recursion: calls nest at most
    // two deep. Rolls 5 to 7 also fall to mix, making it the most frequent form.
    switch (depth > 1 ? 0 : below(8)) {
      case 0:
        return reference(from, count, backReach);
      case 1:
        return below(2) ? u"#3366cc" : u"#cc6633";
      case 2:
        return u"system:controlAccentColor";
      case 3:
        // One time in ten the slot is one the palette does not give, so unknownSlot errors occur
        // too.
        return below(10) ? u"slot:accent.primary" : u"slot:accent.support";
      case 4:
        return u"lighten(" + expression(from, count, backReach, depth + 1) + u", 10)";
      default:
        return u"mix(" + expression(from, count, backReach, depth + 1) + u", " +
               expression(from, count, backReach, depth + 1) + u", 0.5)";
    }
  }

 private:
  std::mt19937 random_;
};

TEST(ThemeResolver, memoisedResolutionAgreesWithDirectEvaluation) {
  int successes = 0;
  int failures = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(seed);
    RandomGraph graph(seed);
    // Small dense graphs, and long sparse ones that reach past the depth limit.
    const bool longChain = seed % 3 == 0;
    // 90 tokens leave room for chains longer than the limit of 64, while with 10 only cycles,
    // missing tokens and missing slots can fail.
    const int count = longChain ? 90 : 10;
    const int backReach = 4;
    ThemeDocument document = chainDocument(count, [&](int n) -> kf::Text {
      if (!longChain) return graph.expression(n, count, backReach);
      // Acyclic and long: only the depth limit can fail, wherever the memo enters it.
      const int roll = graph.below(20);
      // One token in 20 is a plain colour, which cuts the chain. Without such cuts nearly every
      // long graph would fail.
      if (n == 0 || roll == 0) return u"#3366cc";
      const kf::Text previous = u"{" + tokenName(n - 1) + u"}";
      if (roll < 16) return previous;
      // The second reference goes two to four tokens back, held at t0, so it always points to a
      // lower number and no cycle can arise.
      return u"mix(" + previous + u", {" + tokenName(std::max(0, n - 2 - graph.below(3))) +
             u"}, 0.5)";
    });
    document.palette = ThemeMap{{u"accent.primary", u"#204080"}};
    document.code = ThemeMap{};
    for (int i = 0; i < 6; ++i) {
      document.code->emplace(u"c" + kf::toUtf16(std::to_string(i)),
                             u"{" + tokenName(graph.below(count)) + u"}");
    }
    // Fields visited first reach less deep, so later ones meet remembered tokens part way.
    document.editor->text = u"{" + tokenName(graph.below(longChain ? 60 : count)) + u"}";

    // Expected: the fields in resolution order, each evaluated directly.
    ColorEnvironment environment;
    for (const auto& [name, text] : *document.tokens) {
      // Dereferenced unchecked, because the generator writes only texts that parse.
      environment.tokens.emplace(name, *ColorExpression::parse(text));
    }
    environment.slots.emplace(u"accent.primary", hex(u"#204080"));
    // Filled in by hand, as the resolver gives this slot the colour of accent.primary when the
    // palette lacks it.
    environment.slots.emplace(u"accent.alt", hex(u"#204080"));
    environment.systemColor = systemColors;
    // Only these fields can differ from seed to seed; the rest are black. The code map is walked
    // in key order, c0 to c5, which matters because the first failing field decides the expected
    // error.
    std::vector<std::pair<kf::Text, kf::Text>> fields{{u"editor.text", *document.editor->text}};
    for (const auto& [key, text] : *document.code) fields.emplace_back(u"code." + key, text);
    std::optional<ThemeResolverError> expectedError;
    std::map<kf::Text, OKLCH> expectedColors;
    for (const auto& [path, text] : fields) {
      // Each field gets a new evaluator, so nothing carries over from one to the next, unlike in
      // the resolver under test.
      const auto color = DirectEvaluation(environment).evaluate(ColorExpression::parse(text)->root);
      if (!color) {
        expectedError =
            Error{Error::ExpressionError{.field = path, .message = color.error().textForm()}};
        // Resolution reports a single error, so the fields after the first failing one have no
        // expected value.
        break;
      }
      expectedColors.emplace(path, *color);
    }

    const auto theme = ThemeResolver::resolve(document, nullptr, systemColors);
    if (expectedError) {
      ++failures;
      EXPECT_EQ(resolverError(theme), *expectedError);
      continue;
    }
    ++successes;
    ASSERT_TRUE(theme) << kf::toUtf8(theme.error().textForm());
    // Compared without tolerance: remembering a token must not change even the last bit of a
    // colour.
    EXPECT_EQ(theme->editor.text.oklch, expectedColors.at(u"editor.text"));
    for (const auto& [key, color] : theme->code) {
      EXPECT_EQ(color.oklch, expectedColors.at(u"code." + key)) << kf::toUtf8(key);
    }
  }
  // The generator must exercise both outcomes for the comparison to mean anything.
  EXPECT_GT(successes, 30);
  EXPECT_GT(failures, 30);
}

}  // namespace theme_resolver_test
}  // namespace kestrow::themes
