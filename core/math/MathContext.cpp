/*
 * Looks names up for an evaluation. A name is first folded to a key and tried against the names
 * held here, and the caller's resolvers are asked only when nothing matches. Answers have three
 * states: a value, an empty optional for a name that is not known, and an error with its message.
 * Whole-column series are turned away where a single value is expected, whether they come from the
 * stored variables or from a resolver.
 */
#include "core/math/MathContext.h"

#include <numbers>

#include "core/math/MathEvaluator.h"
#include "core/math/MathFunctions.h"
#include "core/math/MathNames.h"
#include "platform/base/Whitespace.h"

namespace kestrow::math {

namespace {

MathResult<std::optional<Value>> columnReferenceError() {
  return mathError(std::string(MathEvaluator::columnReferenceOutsideAggregateError));
}

bool isFunctionName(const std::string& key) { return MathFunctions::allNames().contains(key); }

}  // namespace

MathContext::MathContext(IdentifierResolver identifierResolver)
    : identifierResolver(std::move(identifierResolver)) {}

MathContext::MathContext(IdentifierResolver identifierResolver,
                         KeyedIdentifierResolver keyedIdentifierResolver,
                         const std::unordered_set<std::string>& contextFunctionNames,
                         ContextFunctionResolver contextFunctionResolver,
                         ConditionalAggregateResolver conditionalAggregateResolver)
    : identifierResolver(std::move(identifierResolver)),
      keyedIdentifierResolver(std::move(keyedIdentifierResolver)),
      contextFunctionResolver(std::move(contextFunctionResolver)),
      conditionalAggregateResolver(std::move(conditionalAggregateResolver)) {
  for (const std::string& name : contextFunctionNames) {
    // The parameter hides the member of the same name, hence this->; names are folded because
    // lookups use folded keys.
    this->contextFunctionNames.insert(lowerMathName(std::string_view(name)));
  }
}

const std::unordered_map<std::string, double>& MathContext::constants() {
  static const std::unordered_map<std::string, double> table = {{"pi", std::numbers::pi},
                                                                {"e", std::numbers::e}};
  return table;
}

const std::unordered_set<std::string>& MathContext::reservedNames() {
  static const std::unordered_set<std::string> names = [] {
    std::unordered_set<std::string> all = MathFunctions::allNames();
    for (const auto& [name, value] : constants()) all.insert(name);
    return all;
  }();
  return names;
}

std::string MathContext::key(std::string_view name) {
  const kf::Text text = kf::toUtf16(name);
  return lowerMathName(kf::trimmedWhitespaceAndNewlinesView(text));
}

MathResult<std::optional<Value>> MathContext::resolve(std::string_view name,
                                                      const IdentifierPosition& position) const {
  const std::string lookupKey = key(name);
  if (const auto found = variables.find(lookupKey); found != variables.end()) {
    // set() stores no series, but variables is open to direct writes, so the position is checked
    // here too.
    if (found->second.ifSeries() && position.isValue()) return columnReferenceError();
    return std::optional<Value>(found->second);
  }
  if (const auto constant = constants().find(lookupKey); constant != constants().end()) {
    return std::optional<Value>(Value::scalar(constant->second));
  }
  // Answers before the resolver is asked, so a column that shares its name with a function is not
  // read as a bare name.
  if (isFunctionName(lookupKey) || contextFunctionNames.contains(lookupKey)) {
    return std::optional<Value>();
  }
  if (!identifierResolver) return std::optional<Value>();
  auto answer = identifierResolver(name, position);
  if (!answer) return answer;
  if (*answer && (*answer)->ifSeries() && position.isValue()) return columnReferenceError();
  return answer;
}

// Failure and unknown name look alike here; a caller that has to show the message needs the
// overload with a position.
std::optional<Value> MathContext::resolve(std::string_view name) const {
  auto answer = resolve(name, IdentifierPosition::value());
  if (!answer) return std::nullopt;
  return std::move(*answer);
}

bool MathContext::isKnownName(std::string_view name) const {
  const std::string lookupKey = key(name);
  return variables.contains(lookupKey) || constants().contains(lookupKey) ||
         isFunctionName(lookupKey) || contextFunctionNames.contains(lookupKey);
}

MathResult<std::optional<Value>> MathContext::resolve(const KeyedIdentifierReference& reference,
                                                      const IdentifierPosition& position) const {
  // Both refusals come before the resolver call: with a variable "price", `Price[Apple]` gives no
  // value even if the resolver knows such a column.
  if (isKnownName(reference.valueColumn)) return std::optional<Value>();
  if (reference.keyColumn && isKnownName(*reference.keyColumn)) return std::optional<Value>();
  if (!keyedIdentifierResolver) return std::optional<Value>();
  auto answer = keyedIdentifierResolver(reference, position);
  if (!answer) return answer;
  // A keyed reference stands for a single cell, so position is not consulted, unlike in the
  // overload by name.
  if (*answer && (*answer)->ifSeries()) return columnReferenceError();
  return answer;
}

MathResult<std::optional<Value>> MathContext::resolve(std::string_view column,
                                                      std::string_view rowKey,
                                                      const IdentifierPosition& position) const {
  // Key column and table qualifier stay empty, so only the value column is tested against the
  // known names.
  return resolve(
      KeyedIdentifierReference{.valueColumn = std::string(column), .rowKey = std::string(rowKey)},
      position);
}

void MathContext::set(std::string_view name, const Value& value) {
  // Returns without a sign, and a variable already stored under the name keeps its old value.
  if (value.ifSeries()) return;
  variables.insert_or_assign(lowerMathName(name), value);
}

}  // namespace kestrow::math
