/*
 * Resolves a theme document to concrete colours. extendsChain collects the document and its
 * ancestors, merge lays them over each other, and resolveBlocks evaluates the result in stages:
 * tokens are parsed, palette slots are evaluated with tokens only, missing slots are filled from
 * fallbacks, and then the block fields and code colours are evaluated with tokens and slots. The
 * stages must keep this order because each builds the environment of the next. Failures come back
 * as values, and the first one ends the work. The system colours met on the way are gathered into
 * one set on the result.
 */
#include "core/themes/ThemeResolver.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/themes/Palette.h"

namespace kestrow::themes {

namespace {

using ResolverError = ThemeResolverError;

// Lets callers pass a bare case; it is wrapped in the error struct and then in Unexpected, which
// converts to whatever Expected the caller returns.
kf::Unexpected<ResolverError> failResolving(ResolverError::Case error) {
  return kf::unexpected(ResolverError{std::move(error)});
}

kf::Text joined(kf::TextView first, kf::TextView second) {
  kf::Text text(first);
  text += second;
  return text;
}

// Visitor with one overload per error case, so a new case in the variant needs one here too. Every
// text from a theme goes through quotedForTextForm, which keeps it apart from the surrounding
// punctuation.
struct ResolverErrorTextForm {
  kf::Text operator()(const ResolverError::UnknownParent& e) const {
    return u"unknownParent(" + quotedForTextForm(e.id) + u")";
  }
  kf::Text operator()(const ResolverError::CyclicExtends& e) const {
    kf::Text text = u"cyclicExtends([";
    for (std::size_t i = 0; i < e.ids.size(); ++i) {
      // The separator goes before each id but the first: three ids get two commas, and an empty
      // list prints as cyclicExtends([]).
      if (i > 0) text += u", ";
      text += quotedForTextForm(e.ids[i]);
    }
    return text + u"])";
  }
  kf::Text operator()(const ResolverError::MissingField& e) const {
    return u"missingField(" + quotedForTextForm(e.path) + u")";
  }
  kf::Text operator()(const ResolverError::ExpressionError& e) const {
    return u"expressionError(field: " + quotedForTextForm(e.field) + u", message: " +
           quotedForTextForm(e.message) + u")";
  }
  kf::Text operator()(const ResolverError::InvalidSlotReferenceInPalette& e) const {
    return u"invalidSlotReferenceInPalette(slot: " + quotedForTextForm(e.slot) + u", reference: " +
           quotedForTextForm(e.reference) + u")";
  }
};

// Flattens the colour error to its text and adds the path of the field, which the expression code
// does not know.
ResolverError expressionError(kf::TextView field, const ColorExpressionError& error) {
  return ResolverError{
      ResolverError::ExpressionError{.field = kf::Text(field), .message = error.textForm()}};
}

// The merged view of a chain: every name and field from the nearest document that sets it.
struct Merged {
  ThemeMap tokens;
  ThemeMap palette;
  ThemeMap mapping;
  ThemeMap code;
  EditorBlock editor;
  RenderedBlock rendered;
  ChromeBlock chrome;
};

// A nearer document can replace an entry or add one, but it cannot remove one: a name it leaves
// out keeps the ancestor's value.
void mergeMap(ThemeMap& into, const std::optional<ThemeMap>& from) {
  if (!from) return;
  for (const auto& [name, value] : *from) into.insert_or_assign(name, value);
}

template <class Block>
void mergeBlock(Block& into, const std::optional<Block>& from) {
  if (!from) return;
  for (const auto& field : Block::fields()) {
    // Copies only members that are set, so a child that sets just editor.cursor keeps the parent's
    // other editor colours.
    if (const auto& value = (*from).*field.member) into.*field.member = value;
  }
}

// Expects the chain root first, as extendsChain returns it. Later documents overwrite earlier
// ones: if the root sets link to A and the child sets it to B, the result is B. Only maps and
// blocks are merged; id, name, appearance and colour space are not inherited.
Merged merge(const std::vector<ThemeDocument>& chain) {
  Merged merged;
  for (const ThemeDocument& document : chain) {
    mergeMap(merged.tokens, document.tokens);
    mergeMap(merged.palette, document.palette);
    mergeMap(merged.mapping, document.mapping);
    mergeMap(merged.code, document.code);
    mergeBlock(merged.editor, document.editor);
    mergeBlock(merged.rendered, document.rendered);
    mergeBlock(merged.chrome, document.chrome);
  }
  return merged;
}

// The dependencies are read from the parsed expression, not from the computed colour, which no
// longer shows where it came from.
ResolvedColor resolvedColor(const OKLCH& color, const ColorExpression& expression) {
  return ResolvedColor{.oklch = color,
                       .systemDependencies = expression.root.systemDependencies(),
                       .directSystemReference = expression.root.directSystemReference()};
}

// Fills the slots the palette lacks from the fallback table; the walk stops at a name
// without a fallback or one it has met, so a table with a loop cannot hang it.
void fillFallbacks(std::map<kf::Text, ResolvedColor>& palette) {
  // Because look-ups use this copy, the iteration order of the unordered fallback table has no
  // influence on the result.
  const auto resolved = palette;  // look-ups see the palette as the theme wrote it
  for (const auto& [slot, first] : ThemeResolver::slotFallbacks()) {
    if (palette.contains(slot)) continue;
    // Starting with the slot itself ends a loop that leads back to it. With fallbacks x to y, y to
    // z and z to x and none of them in the palette, the walk for x visits y and z, meets x again
    // and leaves x unfilled.
    std::set<kf::Text> met{slot};
    const kf::Text* name = &first;
    while (!met.contains(*name)) {
      met.insert(*name);
      if (const auto found = resolved.find(*name); found != resolved.end()) {
        // The whole resolved colour is copied, so the filled slot also carries the system
        // dependencies of the slot it borrows from.
        palette.emplace(slot, found->second);
        break;
      }
      const auto next = ThemeResolver::slotFallbacks().find(*name);
      if (next == ThemeResolver::slotFallbacks().end()) break;
      name = &next->second;
    }
  }
}

void addDependencies(std::set<kf::Text>& into, const ResolvedColor& color) {
  into.insert(color.systemDependencies.begin(), color.systemDependencies.end());
}

}  // namespace

kf::Text ThemeResolverError::textForm() const { return std::visit(ResolverErrorTextForm{}, value); }

// The lambda is generic, so each alternative the variant holds must offer its own textForm().
kf::Text ThemeResolutionError::textForm() const {
  return std::visit([](const auto& error) { return error.textForm(); }, value);
}

const std::unordered_map<kf::Text, kf::Text>& ThemeResolver::slotFallbacks() {
  return PaletteSlot::fallbacks();
}

// Searches depth first with arguments from left to right, so the reference reported is the first
// one in reading order. Arguments that are not colour expressions are skipped. Tokens are not
// followed; a slot behind a token shows up only during evaluation.
std::optional<kf::Text> ThemeResolver::firstSlotReference(const ColorExprNode& node) {
  if (const auto* slot = std::get_if<ColorExprNode::SlotRef>(&node.value)) return slot->id;
  const auto* call = std::get_if<ColorExprNode::Call>(&node.value);
  if (!call) return std::nullopt;
  for (const ColorExprNode::Argument& argument : call->arguments) {
    if (const auto* color = std::get_if<ColorExprNode>(&argument.value)) {
      if (auto found = firstSlotReference(*color)) return found;
    }
  }
  return std::nullopt;
}

// Walks from the document up to the root and then reverses: c extending b extending a is collected
// as c, b, a and returned as a, b, c. A successful chain is never empty, because it starts with
// the document itself.
kf::Expected<std::vector<ThemeDocument>, ThemeResolverError> ThemeResolver::extendsChain(
    const ThemeDocument& document, const ParentLookup& parentLookup) {
  std::vector<ThemeDocument> chain{document};
  std::set<kf::Text> visited{document.id};
  std::optional<kf::Text> next = document.extends;
  while (next) {
    // Checked before the lookup, so a cycle is reported without loading a document again. The
    // repeated id goes last: a extending b extending a gives the ids a, b, a, and a theme that
    // extends itself gives a, a.
    if (visited.contains(*next)) {
      // std::set of UTF-16 sorts by code unit; code-point order differs only above U+FFFF
      // against U+E000…U+FFFF, so sort the UTF-8 forms instead.
      std::vector<kf::Text> ids(visited.begin(), visited.end());
      std::sort(ids.begin(), ids.end(),
                [](const kf::Text& a, const kf::Text& b) { return kf::toUtf8(a) < kf::toUtf8(b); });
      ids.push_back(*next);
      return failResolving(ResolverError::CyclicExtends{.ids = std::move(ids)});
    }
    std::optional<ThemeDocument> parent;
    // Without a lookup function, any theme that extends another fails with UnknownParent.
    if (parentLookup) parent = parentLookup(*next);
    if (!parent) return failResolving(ResolverError::UnknownParent{.id = *next});
    // Records the id that was asked for, not the one inside the loaded document, because the next
    // check compares extends values.
    visited.insert(*next);
    next = parent->extends;
    chain.push_back(std::move(*parent));
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// The memo must be used with one environment only, since it carries results from one evaluation to
// the next. Parsing and evaluation errors are both reported under the given path.
kf::Expected<ResolvedColor, ThemeResolverError> ThemeResolver::resolveField(
    const std::optional<kf::Text>& expression, kf::TextView path,
    const ColorEnvironment& environment, TokenMemo& memo) {
  if (!expression) return failResolving(ResolverError::MissingField{.path = kf::Text(path)});
  const auto parsed = ColorExpression::parse(*expression);
  if (!parsed) return kf::unexpected(expressionError(path, parsed.error()));
  const auto color = ColorExpression::evaluate(environment, parsed->root, memo);
  if (!color) return kf::unexpected(expressionError(path, color.error()));
  return resolvedColor(*color, *parsed);
}

// For a single field: a fresh memo cannot hold results from another environment.
kf::Expected<ResolvedColor, ThemeResolverError> ThemeResolver::resolveField(
    const std::optional<kf::Text>& expression, kf::TextView path,
    const ColorEnvironment& environment) {
  TokenMemo memo;
  return resolveField(expression, path, environment, memo);
}

kf::Expected<ResolvedTheme, ThemeResolutionError> ThemeResolver::resolve(
    const ThemeDocument& document, const ParentLookup& parentLookup,
    const SystemColor& systemColor) {
  auto chain = extendsChain(document, parentLookup);
  if (!chain) return kf::unexpected(ThemeResolutionError{std::move(chain.error())});
  // The appearance comes from the requested document, not from its ancestors.
  return resolveBlocks(*chain, document.appearance == ThemeDocument::Appearance::dark, systemColor);
}

// The chain must hold at least one document, root first; back() on an empty one is undefined. The
// last entry supplies the id, name and colour space.
kf::Expected<ResolvedTheme, ThemeResolutionError> ThemeResolver::resolveBlocks(
    const std::vector<ThemeDocument>& chain, bool isDark, const SystemColor& systemColor) {
  const auto failed = [](ThemeResolverError error) {
    return kf::unexpected(ThemeResolutionError{std::move(error)});
  };
  const ThemeDocument& document = chain.back();
  const RGBColorSpace colorSpace = document.colorSpace == ThemeDocument::ColorSpace::displayP3
                                       ? RGBColorSpace::displayP3
                                       : RGBColorSpace::sRGB;
  const Merged merged = merge(chain);

  // Tokens: every one parsed, used or not; a bad one ends resolution with its own error.
  ColorEnvironment paletteEnvironment;
  for (const auto& [name, text] : merged.tokens) {
    auto parsed = ColorExpression::parse(text);
    // Passed on as the plain colour error, without a path, unlike palette and field errors, which
    // are wrapped with the place they occurred.
    if (!parsed) return kf::unexpected(ThemeResolutionError{std::move(parsed.error())});
    paletteEnvironment.tokens.emplace(name, std::move(*parsed));
  }
  paletteEnvironment.systemColor = systemColor;
  paletteEnvironment.colorSpace = colorSpace;

  // Palette: no slots in its environment, so a slot reached through a token fails there.
  std::map<kf::Text, ResolvedColor> palette;
  TokenMemo paletteMemo;
  // The map is ordered, so with several bad slots the same one is reported each time.
  for (const auto& [slot, text] : merged.palette) {
    const kf::Text path = joined(u"palette.", slot);
    const auto parsed = ColorExpression::parse(text);
    if (!parsed) return failed(expressionError(path, parsed.error()));
    // Looks for a direct slot reference before evaluating, so the error can name both the slot and
    // what it refers to.
    if (auto reference = firstSlotReference(parsed->root)) {
      return failed(ResolverError{
          ResolverError::InvalidSlotReferenceInPalette{.slot = slot, .reference = *reference}});
    }
    const auto color = ColorExpression::evaluate(paletteEnvironment, parsed->root, paletteMemo);
    if (!color) return failed(expressionError(path, color.error()));
    palette.emplace(slot, resolvedColor(*color, *parsed));
  }
  // Must run before the slots are copied below; otherwise fields could not refer to slots that
  // exist only through a fallback.
  fillFallbacks(palette);

  // Takes over tokens, system colours and colour space and adds the slots. The palette environment
  // must not be used after this move.
  ColorEnvironment fieldEnvironment = std::move(paletteEnvironment);
  for (const auto& [slot, color] : palette) fieldEnvironment.slots.emplace(slot, color.oklch);
  TokenMemo fieldMemo;  // the palette's memo is not valid here: the slots differ
  std::set<kf::Text> dependencies;
  // All fields and code colours pass through here, sharing one memo and one dependency set. A
  // failed field adds nothing to the set.
  const auto field = [&](const std::optional<kf::Text>& expression, kf::TextView path) {
    auto color = resolveField(expression, path, fieldEnvironment, fieldMemo);
    if (color) addDependencies(dependencies, *color);
    return color;
  };

  ResolvedTheme theme{
      .id = document.id,
      .displayName = document.displayName,
      .appearance = isDark ? ResolvedTheme::Appearance::dark : ResolvedTheme::Appearance::light,
      .colorSpace = colorSpace,
      .isDark = isDark};

  // The 26 block fields in their fixed order; the first failure ends resolution.
  const auto required = [&](ResolvedColor& into, const std::optional<kf::Text>& expression,
                            kf::TextView path) -> std::optional<ThemeResolverError> {
    auto color = field(expression, path);
    if (!color) return std::move(color.error());
    into = std::move(*color);
    return std::nullopt;
  };
  // Only absence is tolerated: a field that is set but cannot be parsed or evaluated still ends
  // resolution.
  const auto optional = [&](std::optional<ResolvedColor>& into,
                            const std::optional<kf::Text>& expression,
                            kf::TextView path) -> std::optional<ThemeResolverError> {
    if (!expression) return std::nullopt;
    auto color = field(expression, path);
    if (!color) return std::move(color.error());
    into = std::move(*color);
    return std::nullopt;
  };
  const EditorBlock& e = merged.editor;
  const RenderedBlock& r = merged.rendered;
  const ChromeBlock& c = merged.chrome;
  ResolvedEditor& re = theme.editor;
  ResolvedRendered& rr = theme.rendered;
  ResolvedChrome& rc = theme.chrome;
  // The entries are closures, so nothing is evaluated until the loop calls it, and steps after the
  // first failure never run. The order matches the fields() tables: 7 editor, 5 rendered and 14
  // chrome fields. With both editor.text and chrome.link missing, only editor.text is reported.
  for (auto step : std::initializer_list<std::function<std::optional<ThemeResolverError>()>>{
           [&] { return required(re.background, e.background, u"editor.background"); },
           [&] { return required(re.text, e.text, u"editor.text"); },
           [&] { return required(re.cursor, e.cursor, u"editor.cursor"); },
           [&] { return required(re.paperPattern, e.paperPattern, u"editor.paperPattern"); },
           [&] { return optional(re.gutterText, e.gutterText, u"editor.gutterText"); },
           [&] {
             return optional(re.activeLineBackground, e.activeLineBackground,
                             u"editor.activeLineBackground");
           },
           [&] { return optional(re.focusOutline, e.focusOutline, u"editor.focusOutline"); },
           [&] { return required(rr.background, r.background, u"rendered.background"); },
           [&] { return required(rr.text, r.text, u"rendered.text"); },
           [&] { return required(rr.secondary, r.secondary, u"rendered.secondary"); },
           [&] { return required(rr.tertiary, r.tertiary, u"rendered.tertiary"); },
           [&] {
             return required(rr.codeBlockBackground, r.codeBlockBackground,
                             u"rendered.codeBlockBackground");
           },
           [&] {
             return required(rc.windowBackground, c.windowBackground, u"chrome.windowBackground");
           },
           [&] {
             return required(rc.selectionBackground, c.selectionBackground,
                             u"chrome.selectionBackground");
           },
           [&] { return required(rc.scrollbarKnob, c.scrollbarKnob, u"chrome.scrollbarKnob"); },
           [&] { return required(rc.link, c.link, u"chrome.link"); },
           [&] { return required(rc.findHighlight, c.findHighlight, u"chrome.findHighlight"); },
           [&] {
             return required(rc.findReplacement, c.findReplacement, u"chrome.findReplacement");
           },
           [&] { return required(rc.copyFlash, c.copyFlash, u"chrome.copyFlash"); },
           [&] {
             return required(rc.completionSuccess, c.completionSuccess,
                             u"chrome.completionSuccess");
           },
           [&] {
             return required(rc.completionFailure, c.completionFailure,
                             u"chrome.completionFailure");
           },
           [&] {
             return required(rc.completionAmbiguous, c.completionAmbiguous,
                             u"chrome.completionAmbiguous");
           },
           [&] { return required(rc.mathError, c.mathError, u"chrome.mathError"); },
           [&] { return required(rc.delimiter, c.delimiter, u"chrome.delimiter"); },
           [&] { return required(rc.escape, c.escape, u"chrome.escape"); },
           [&] { return required(rc.heading, c.heading, u"chrome.heading"); },
       }) {
    if (auto error = step()) return failed(std::move(*error));
  }

  // Code keys are free names from the merged map, so none is required. Each entry has a text, so
  // MissingField cannot occur here, but one bad entry fails the whole theme.
  for (const auto& [key, text] : merged.code) {
    auto color = field(text, joined(u"code.", key));
    if (!color) return failed(std::move(color.error()));
    theme.code.emplace(key, std::move(*color));
  }

  // Palette colours count even when no field uses them. This has to come before the palette is
  // moved into the theme on the next line.
  for (const auto& [slot, color] : palette) addDependencies(dependencies, color);
  theme.palette = std::move(palette);
  theme.mapping = merged.mapping;
  // The field lambda writes to this set by reference, so it must not be called after the move.
  theme.systemDependencies = std::move(dependencies);
  return theme;
}

}  // namespace kestrow::themes

// Starts from the index of the case, so an unknown parent x and a missing field x begin with
// different seeds.
std::size_t std::hash<kestrow::themes::ThemeResolverError>::operator()(
    const kestrow::themes::ThemeResolverError& error) const noexcept {
  using ResolverError = kestrow::themes::ThemeResolverError;
  std::size_t seed = error.value.index();
  const auto mix = [&seed](const kf::Text& text) {
    seed ^= std::hash<kf::Text>{}(text) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
  };
  std::visit(
      [&](const auto& e) {
        using Case = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<Case, ResolverError::UnknownParent>) {
          mix(e.id);
        } else if constexpr (std::is_same_v<Case, ResolverError::CyclicExtends>) {
          // Mixed in list order, so the same ids in another order generally give another hash.
          for (const kf::Text& id : e.ids) mix(id);
        } else if constexpr (std::is_same_v<Case, ResolverError::MissingField>) {
          mix(e.path);
        } else if constexpr (std::is_same_v<Case, ResolverError::ExpressionError>) {
          mix(e.field);
          mix(e.message);
        } else {
          // The remaining case. A case added to the variant would also land here, and would not
          // compile unless it had slot and reference members.
          mix(e.slot);
          mix(e.reference);
        }
      },
      error.value);
  return seed;
}
