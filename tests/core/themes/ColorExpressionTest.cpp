/*
 * Checks the small language for theme colours, from text to tree to OKLCH colour. Parsing handles
 * only the form: names and argument counts within a call are left to evaluation, which looks up
 * tokens, slots and system colours in a ColorEnvironment. Both stages return either a result or a
 * ColorExpressionError, and both stop at 64 levels of nesting. The ColorEvaluation fixture
 * supplies the environment, including two tokens that refer to each other. The closing tests cover
 * dependency listing, hashing and the text form of errors.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/themes/ColorExpression.h"

namespace kestrow::themes {
namespace {

using Error = ColorExpressionError;
using Node = ColorExprNode;
using Number = ColorExprNode::Argument::Number;

ColorExpression parsed(kf::TextView text) {
  auto expression = ColorExpression::parse(text);
  // The message is built only when the check fails, so error() is read only when there is an
  // error. The caller then gets a default expression and the test goes on with the failure
  // recorded.
  EXPECT_TRUE(expression.has_value())
      << kf::toUtf8(text) << ": " << kf::toUtf8(expression.error().textForm());
  return expression.value_or(ColorExpression{});
}

Node hexNode(const char16_t* text) { return Node{Node::Hex{.text = text}}; }

Node callNode(Node::Function function, std::vector<Node::Argument> arguments) {
  return Node{Node::Call{.function = function, .arguments = std::move(arguments)}};
}

// Gives one more primary than calls, since the innermost colour counts too: nested(2) is
// "lighten(lighten(#ffffff, 1), 1)", three levels deep.
kf::Text nested(int calls) {
  kf::Text text;
  for (int i = 0; i < calls; ++i) text += u"lighten(";
  text += u"#ffffff";
  for (int i = 0; i < calls; ++i) text += u", 1)";
  return text;
}

TEST(ColorExpression, parsesEachKindOfPrimary) {
  struct Case {
    const char16_t* text;
    Node expected;
  };
  // A percentage is divided by 100 for the lightness and alpha of an oklch literal, but for chroma
  // and hue the sign is merely dropped: 40% reads as 40. Alpha is 1 when left out. Call arguments
  // keep the written number and a flag for the percent sign, because its meaning depends on the
  // function. Token names lose spaces and tabs at their ends but keep a line feed, and run to the
  // first closing brace. An empty argument list and a trailing comma both parse.
  const Case cases[] = {
      {u"  #FFAA00 \n", hexNode(u"#FFAA00")},
      {u"#ffaa0080", hexNode(u"#ffaa0080")},
      {u"oklch(62.8% 0.2577 29.23)", Node{Node::OKLCHLiteral{0.628, 0.2577, 29.23, 1}}},
      {u"oklch(0.5 0.1 30 / 50%)", Node{Node::OKLCHLiteral{0.5, 0.1, 30, 0.5}}},
      {u"oklch(0.5 40% 30%)", Node{Node::OKLCHLiteral{0.5, 40, 30, 1}}},
      {u"oklch( -.5 +1e1 1.5E-1/0.25 )", Node{Node::OKLCHLiteral{-0.5, 10, 0.15, 0.25}}},
      {u"{ accent }", Node{Node::TokenRef{.name = u"accent"}}},
      {u"{my token}", Node{Node::TokenRef{.name = u"my token"}}},
      {u"{\ta\n}", Node{Node::TokenRef{.name = u"a\n"}}},
      {u"{a{b}", Node{Node::TokenRef{.name = u"a{b"}}},
      {u"slot:accent.primary", Node{Node::SlotRef{.id = u"accent.primary"}}},
      {u"slot:neutral_2-x", Node{Node::SlotRef{.id = u"neutral_2-x"}}},
      {u"system:controlAccent", Node{Node::SystemRef{.name = u"controlAccent"}}},
      {u"lighten (#ffffff , 10 )",
       callNode(Node::Function::lighten, {{hexNode(u"#ffffff")}, {Number{10, false}}})},
      {u"mix(#ff0000,\n#0000ff,25%)",
       callNode(Node::Function::mix,
                {{hexNode(u"#ff0000")}, {hexNode(u"#0000ff")}, {Number{25, true}}})},
      {u"lighten()", callNode(Node::Function::lighten, {})},
      {u"lighten(#ffffff,)", callNode(Node::Function::lighten, {{hexNode(u"#ffffff")}})},
      {u"alpha(system:x, -5.)",
       callNode(Node::Function::alpha,
                {{Node{Node::SystemRef{.name = u"x"}}}, {Number{-5, false}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(parsed(c.text).root, c.expected);
  }
}

TEST(ColorExpression, reportsParseErrorsWithPositions) {
  struct Case {
    const char16_t* text;
    Error::Case expected;
  };
  // Positions start at 0 and point at the first character that does not fit. A malformed number is
  // reported where it starts, so "-)" gives the position of the minus sign, 17. After its three
  // components an oklch literal must close or go on with a slash; otherwise the error carries the
  // text read so far, including the trailing space. Anything that is no other primary is taken for
  // a function name, which is why ")" complains about an identifier that is empty.
  const Case cases[] = {
      {u"", Error::UnexpectedEnd{}},
      {u" \t\n ", Error::UnexpectedEnd{}},
      {u"#ffaa0", Error::InvalidHex{.text = u"#ffaa0"}},
      {u"#abc", Error::InvalidHex{.text = u"#abc"}},
      {u"#", Error::InvalidHex{.text = u"#"}},
      {u"#ffaa00zz", Error::UnexpectedCharacter{.character = u"z", .position = 7}},
      {u"#ffaa00 #", Error::UnexpectedCharacter{.character = u"#", .position = 8}},
      // Positions count characters: the flag and the accented letter are one each.
      {u"{\U0001F1E9\U0001F1EA}\u00e9x", Error::UnexpectedCharacter{u"\u00e9", 3}},
      {u"{e\u0301} x", Error::UnexpectedCharacter{.character = u"x", .position = 4}},
      {u"oklch(0.5, 0.1, 30)", Error::Expected{.description = u"number", .position = 9}},
      {u"oklch(0.5 0.1 30 0.5)", Error::InvalidOKLCH{.text = u"oklch(0.5 0.1 30 "}},
      {u"oklch(0.5 0.1 30", Error::InvalidOKLCH{.text = u"oklch(0.5 0.1 30"}},
      {u"oklch(0.5 0.1 30 / )", Error::Expected{.description = u"number", .position = 19}},
      {u"oklch(2e 0 0)", Error::Expected{.description = u"number", .position = 6}},
      {u"oklch(\u0663 0 0)", Error::Expected{.description = u"number", .position = 6}},
      {u"{}", Error::Expected{.description = u"token name", .position = 1}},
      {u"{ \t }", Error::Expected{.description = u"token name", .position = 1}},
      {u"{accent", Error::Expected{.description = u"}", .position = 7}},
      {u"system:controlAccent.x", Error::UnexpectedCharacter{u".", 20}},
      {u"slot: accent", Error::Expected{.description = u"slot name", .position = 5}},
      {u"system:", Error::Expected{.description = u"system color name", .position = 7}},
      {u"Slot:x", Error::Expected{u"'(' after identifier 'Slot'", 4}},
      {u")", Error::Expected{.description = u"'(' after identifier ''", .position = 0}},
      {u"0.5", Error::Expected{.description = u"'(' after identifier '0'", .position = 1}},
      {u"12", Error::Expected{.description = u"'(' after identifier '12'", .position = 2}},
      {u"lighten(#ffffff, 10", Error::Expected{.description = u"',' or ')'", .position = 19}},
      {u"rotate(#ffffff, 10deg)", Error::Expected{u"',' or ')'", 18}},
      {u"lighten(", Error::UnexpectedEnd{}},
      {u"lighten(#ffffff, -)", Error::Expected{.description = u"number", .position = 17}},
      {u"lighten(#ffffff, .)", Error::Expected{.description = u"number", .position = 17}},
      {u"blend(#ffffff, #000000, 0.5)", Error::UnknownFunction{.name = u"blend"}},
      {u"OKLCH(0.5 0.1 30)", Error::UnknownFunction{.name = u"OKLCH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    const auto result = ColorExpression::parse(c.text);
    // Stops the test here on an unexpected success, because the next line reads the error.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Error{c.expected}) << kf::toUtf8(result.error().textForm());
  }
}

TEST(ColorExpression, limitsNestingTo64Primaries) {
  // 63 calls around a colour make exactly 64 primaries, and one more call is too deep. In the wide
  // case below, mix is one level and each argument adds 63, so the depth reaches 64; counting
  // siblings together would give 127.
  EXPECT_TRUE(ColorExpression::parse(nested(63)).has_value());
  const auto tooDeep = ColorExpression::parse(nested(64));
  ASSERT_FALSE(tooDeep.has_value());
  EXPECT_EQ(tooDeep.error(), Error{Error::TooDeeplyNested{.maxDepth = 64}});
  // The depth is given back when a primary finishes: siblings do not add up.
  kf::Text wide = u"mix(" + nested(62) + u", " + nested(62) + u", 0.5)";
  EXPECT_TRUE(ColorExpression::parse(wide).has_value());
}

// Gives the evaluation tests one environment, which a test may change before it evaluates. The
// framework builds a new fixture for each test, so such changes do not leak into the next.
class ColorEvaluation : public ::testing::Test {
 protected:
  ColorEvaluation() {
    environment.tokens.emplace(u"base", parsed(u"oklch(0.5 0.1 30)"));
    // These two refer to each other. Parsing accepts them because it does not look tokens up, so
    // the cycle shows only when one of them is evaluated.
    environment.tokens.emplace(u"a", parsed(u"{b}"));
    environment.tokens.emplace(u"b", parsed(u"{a}"));
    environment.tokens.emplace(u"plain", parsed(u"#336699"));
    environment.tokens.emplace(u"twice", parsed(u"mix({plain}, {plain}, 0.5)"));
    environment.slots.emplace(u"accent.primary", OKLCH{0.7, 0.15, 250, 1});
    // Only controlAccent is known. For any other name the nullopt becomes an UnknownSystemColor
    // error during evaluation.
    environment.systemColor = [this](kf::TextView name) -> std::optional<OKLCH> {
      ++systemCalls;
      if (name == u"controlAccent") return OKLCH{0.6, 0.2, 260, 1};
      return std::nullopt;
    };
  }

  // Passes parse errors on through the same return type as evaluation errors, so a table of cases
  // can expect either kind without saying which stage finds it.
  kf::Expected<OKLCH, Error> evaluate(kf::TextView text) {
    auto expression = ColorExpression::parse(text);
    if (!expression) return kf::unexpected(expression.error());
    return expression->evaluate(environment);
  }

  OKLCH evaluated(kf::TextView text) {
    const auto color = evaluate(text);
    EXPECT_TRUE(color.has_value())
        << kf::toUtf8(text) << ": " << kf::toUtf8(color.error().textForm());
    return color.value_or(OKLCH{});
  }

  ColorEnvironment environment;
  int systemCalls = 0;
};

TEST_F(ColorEvaluation, hexLiteralsReadInTheEnvironmentsSpace) {
  const OKLCH inSRGB = evaluated(u"#ff0000");
  EXPECT_NEAR(inSRGB.L, 0.6280, 0.0001);
  EXPECT_NEAR(inSRGB.C, 0.2577, 0.0001);
  // The same hex text now means a red in a wider gamut, hence the higher chroma. The space belongs
  // to the environment and not to the parsed tree, so it can change between evaluations.
  environment.colorSpace = RGBColorSpace::displayP3;
  const OKLCH inP3 = evaluated(u"#ff0000");
  EXPECT_NEAR(inP3.L, 0.6486, 0.0001);
  EXPECT_NEAR(inP3.C, 0.2995, 0.0001);
  // The last two hex digits are the alpha byte: 80 is 128, which over 255 gives about 0.502.
  EXPECT_NEAR(evaluated(u"#ff000080").alpha, 128 / 255.0, 1e-12);
}

TEST_F(ColorEvaluation, functionsComputeTheirAdjustments) {
  // Must stay equal to the fixture's token "base", since the rows below compute their expected
  // colours from it.
  const OKLCH base{0.5, 0.1, 30, 1};
  const OKLCH red = evaluated(u"#ff0000");
  const OKLCH blue = evaluated(u"#0000ff");
  struct Case {
    const char16_t* text;
    OKLCH expected;
  };
  // What a percent sign does depends on the function. lighten counts in percent already, so 10 and
  // 10% are the same. alpha and mix take a fraction, so 50% is 0.5 and 25% is 0.25. A plain 25
  // given to mix acts as a weight of 1, while alpha rejects such a value, as the error test shows.
  const Case cases[] = {
      {u"lighten({base}, 10)", base.lightened(10)},
      {u"lighten({base}, 10%)", base.lightened(10)},
      {u"darken({base}, 20)", base.darkened(20)},
      {u"alpha({base}, 50%)", base.withAlpha(0.5)},
      {u"alpha({base}, 0.5)", base.withAlpha(0.5)},
      {u"alpha({base}, 1)", base.withAlpha(1)},
      {u"alpha({base}, 0)", base.withAlpha(0)},
      {u"desaturate({base}, 50%)", base.desaturated(50)},
      {u"rotate({base}, -40)", base.rotated(-40)},
      {u"mix(#ff0000, #0000ff, 25%)", OKLCH::mix(red, blue, 0.25)},
      {u"mix(#ff0000, #0000ff, 0.25)", OKLCH::mix(red, blue, 0.25)},
      {u"mix(#ff0000, #0000ff, 25)", OKLCH::mix(red, blue, 1)},
      {u"slot:accent.primary", OKLCH{0.7, 0.15, 250, 1}},
      {u"system:controlAccent", OKLCH{0.6, 0.2, 260, 1}},
      {u"lighten(alpha(slot:accent.primary, 20%), 5)",
       OKLCH{0.7, 0.15, 250, 1}.withAlpha(0.2).lightened(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    EXPECT_EQ(evaluated(c.text), c.expected);
  }
  // The rows above compare with the same OKLCH methods that evaluation may use, so this line fixes
  // one absolute result: lightening 0.5 by 10 adds 0.1.
  EXPECT_NEAR(evaluated(u"lighten({base}, 10)").L, 0.6, 1e-12);
}

TEST_F(ColorEvaluation, reportsEvaluationErrorsInCheckingOrder) {
  struct Case {
    const char16_t* text;
    Error::Case expected;
  };
  // The argument count is checked before any argument is evaluated, so the call with three
  // arguments reports its arity and not the missing token. Arguments are then taken from left to
  // right, each one evaluated before the next is looked at: {missing} is reported ahead of the
  // colour that stands where a number belongs, and slot:none ahead of the token after it. The
  // alpha range is tested on the fraction, so -1% is reported as -0.01.
  const Case cases[] = {
      {u"mix(#ff0000, #0000ff)", Error::WrongArity{.function = u"mix", .expected = 3, .got = 2}},
      {u"lighten()", Error::WrongArity{.function = u"lighten", .expected = 2, .got = 0}},
      {u"lighten(#ffffff,)", Error::WrongArity{.function = u"lighten", .expected = 2, .got = 1}},
      {u"lighten({missing}, 1, 2)", Error::WrongArity{u"lighten", 2, 3}},
      {u"lighten(10, #ffffff)", Error::TypeMismatch{u"expected color argument, got number"}},
      {u"lighten(#ffffff, #000000)", Error::TypeMismatch{u"expected number argument, got color"}},
      {u"lighten({missing}, #000000)", Error::UnknownToken{.name = u"missing"}},
      {u"mix(#ffffff, slot:none, {missing})", Error::UnknownSlot{.id = u"none"}},
      {u"alpha({base}, 50)", Error::AlphaOutOfRange{.alpha = 50.0}},
      {u"alpha({base}, -1%)", Error::AlphaOutOfRange{.alpha = -0.01}},
      {u"{a}", Error::CyclicTokenReference{.name = u"a"}},
      {u"system:nope", Error::UnknownSystemColor{.name = u"nope"}},
      {u"#\uFF41bcdef", Error::InvalidHex{.text = u"#\uFF41bcdef"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    const auto result = evaluate(c.text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), Error{c.expected}) << kf::toUtf8(result.error().textForm());
  }
}

// A cycle means that a token is met again while it is still being expanded. Here plain is finished
// before its second use, and mixing a colour with itself gives that colour back.
TEST_F(ColorEvaluation, aTokenReachedTwiceIsNotACycle) {
  EXPECT_EQ(evaluated(u"{twice}"), evaluated(u"#336699"));
  EXPECT_EQ(evaluated(u"mix({plain}, {plain}, 0.5)"), evaluated(u"#336699"));
}

TEST_F(ColorEvaluation, limitsTokenExpansionTo64Levels) {
  // c0 is one level deep, cN is N+1; a memo shared across calls must not let a token
  // remembered shallow pass where expanding it afresh would go too deep.
  environment.tokens.emplace(u"c0", parsed(u"{plain}"));
  // Each token wraps the one before it, and lightening by 0 adds a level of depth without changing
  // the colour.
  for (int n = 1; n < 70; ++n) {
    environment.tokens.emplace(
        u"c" + kf::toUtf16(std::to_string(n)),
        parsed(u"lighten({c" + kf::toUtf16(std::to_string(n - 1)) + u"}, 0)"));
  }
  const Error tooDeep{Error::TooDeeplyNested{.maxDepth = 64}};
  TokenMemo memo;
  struct Case {
    kf::TextView text;
    bool fits;
  };
  // The order matters, because all cases share one memo. c30 is remembered before c62 builds on
  // it, and c62 before c63, which must fail although the token just below it is known. The mix
  // reaches a deep token beside a shallow one. The final c62 shows that the failures in between
  // left nothing in the memo that spoils a valid token.
  const Case cases[] = {
      {u"{c30}", true},  {u"{c62}", true},  // 64 levels: c62 … c0 and plain
      {u"{c63}", false}, {u"mix({c10}, {c69}, 0.5)", false},
      {u"{c62}", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.text));
    const auto expression = ColorExpression::parse(c.text);
    ASSERT_TRUE(expression);
    // Each case runs once with the shared memo and once without it. Both must agree, so
    // remembering results may save work but may not change an answer or an error.
    const auto shared = ColorExpression::evaluate(environment, expression->root, memo);
    const auto fresh = expression->evaluate(environment);
    EXPECT_EQ(shared.has_value(), c.fits);
    EXPECT_EQ(fresh.has_value(), c.fits);
    if (!c.fits) {
      EXPECT_EQ(shared.error(), tooDeep);
      EXPECT_EQ(fresh.error(), tooDeep);
    }
  }
  // Shows that the memo was really filled; otherwise the comparison above would prove nothing.
  EXPECT_FALSE(memo.isEmpty());
  // Cycles are still found with a shared memo.
  const auto cycle = ColorExpression::parse(u"{a}");
  EXPECT_EQ(ColorExpression::evaluate(environment, cycle->root, memo).error(),
            Error{Error::CyclicTokenReference{.name = u"a"}});
}

TEST_F(ColorEvaluation, unsetSystemCallbackMeansUnknownColour) {
  // A missing callback is a valid setting and acts like one that knows no names, so evaluation has
  // to test it before calling.
  environment.systemColor = nullptr;
  const auto result = evaluate(u"system:controlAccent");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), Error{Error::UnknownSystemColor{.name = u"controlAccent"}});
}

TEST(ColorExprNode, listsReferencesWithoutFollowingTokens) {
  // No environment is involved, so neither t nor u needs to exist. The call could not be evaluated
  // either, as its third argument is a colour where mix wants a number; the listing looks at the
  // tree alone.
  const ColorExpression expression =
      parsed(u"mix(system:a, lighten({t}, 5), alpha(system:b, {u}))");
  EXPECT_EQ(expression.root.systemDependencies(), (std::set<kf::Text>{u"a", u"b"}));
  EXPECT_EQ(expression.root.tokenReferences(), (std::set<kf::Text>{u"t", u"u"}));
  // A direct reference means that the root itself is a system colour. One deeper in a call counts
  // as a dependency only.
  EXPECT_EQ(expression.root.directSystemReference(), std::nullopt);
  EXPECT_EQ(parsed(u"system:x").root.directSystemReference(), kf::Text(u"x"));
  EXPECT_EQ(parsed(u"{x}").root.systemDependencies(), std::set<kf::Text>{});
}

TEST(ColorExprNode, functionRawValues) {
  EXPECT_EQ(colorFunctionFromRawValue(u"desaturate"), Node::Function::desaturate);
  EXPECT_EQ(colorFunctionFromRawValue(u"Mix"), std::nullopt);
  // oklch has its own literal syntax and is not one of the functions. Names are also
  // case-sensitive, so "Mix" is unknown.
  EXPECT_EQ(colorFunctionFromRawValue(u"oklch"), std::nullopt);
  EXPECT_EQ(rawValue(Node::Function::rotate), u"rotate");
}

TEST(ColorExpression, equalTreesHashAlike) {
  const ColorExpression first = parsed(u"mix(#ffffff, oklch(0 0 0), 0)");
  // Differs from the first in spacing and in the sign of its zeros. In floating point -0 equals 0
  // although the bits differ, so the hash must treat both alike, or equal trees would land in
  // different buckets.
  const ColorExpression second = parsed(u"mix( #ffffff,oklch(-0 -0 -0), -0 )");
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::hash<ColorExpression>{}(first), std::hash<ColorExpression>{}(second));
  // The percent flag takes part in equality, so 0 and 0% differ even though both mean a weight of
  // zero.
  EXPECT_NE(first, parsed(u"mix(#ffffff, oklch(0 0 0), 0%)"));
}

TEST(ColorExpressionError, textForm) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Error::Case error;
    const char16_t* expected;
  };
  const Case cases[] = {
      {Error::UnexpectedEnd{}, u"unexpectedEnd"},
      {Error::UnexpectedCharacter{u"z", 7}, u"unexpectedCharacter(\"z\", position: 7)"},
      {Error::Expected{u"number", 9}, u"expected(\"number\", position: 9)"},
      {Error::Expected{u"',' or ')'", 19}, u"expected(\"\\',\\' or \\')\\'\", position: 19)"},
      {Error::WrongArity{u"mix", 3, 2}, u"wrongArity(\"mix\", expected: 3, got: 2)"},
      {Error::AlphaOutOfRange{50.0}, u"alphaOutOfRange(50.0)"},
      {Error::AlphaOutOfRange{1e16}, u"alphaOutOfRange(1e+16)"},
      {Error::AlphaOutOfRange{-1e-05}, u"alphaOutOfRange(-1e-05)"},
      {Error::AlphaOutOfRange{nan}, u"alphaOutOfRange(nan)"},
      {Error::TooDeeplyNested{64}, u"tooDeeplyNested(maxDepth: 64)"},
      {Error::UnknownFunction{u"blend"}, u"unknownFunction(\"blend\")"},
      {Error::InvalidHex{u"#ab"}, u"invalidHex(\"#ab\")"},
      {Error::InvalidOKLCH{u"oklch(1 "}, u"invalidOKLCH(\"oklch(1 \")"},
      {Error::UnknownToken{u"a\"b\\c"}, u"unknownToken(\"a\\\"b\\\\c\")"},
      {Error::UnknownSlot{kf::Text(u"x\0\t\n\r", 5)}, u"unknownSlot(\"x\\0\\t\\n\\r\")"},
      {Error::UnknownSystemColor{u"\x1b\x7f\u00e9"},
       u"unknownSystemColor(\"\\u{1B}\\u{7F}\u00e9\")"},
      {Error::CyclicTokenReference{u"a"}, u"cyclicTokenReference(\"a\")"},
      {Error::TypeMismatch{u"expected color argument, got number"},
       u"typeMismatch(\"expected color argument, got number\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(kf::toUtf8(c.expected));
    // Only the text is compared, so the NaN case works although NaN is not equal to itself.
    EXPECT_EQ(Error{c.error}.textForm(), c.expected);
  }
}

}  // namespace
}  // namespace kestrow::themes
