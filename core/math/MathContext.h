#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/math/MathError.h"
#include "core/math/Value.h"

namespace kestrow::math {

// The names a caller lends to one evaluation: a block's variables, a table's columns, keyed
// rows, context functions and conditional aggregates. A value: copied into each evaluation.
// Every resolver may be called from any thread.
struct MathContext {
  // Where a name stands. Only an argument of an aggregate may be a whole-column series.
  struct IdentifierPosition {
    enum class Case { value, aggregateArgument };
    Case kind = Case::value;
    // For `aggregateArgument`: the aggregate's canonical name (a context function's name as
    // typed).
    std::string function;

    static IdentifierPosition value() { return {}; }
    static IdentifierPosition aggregateArgument(std::string function) {
      return {.kind = Case::aggregateArgument, .function = std::move(function)};
    }
    [[nodiscard]] bool isValue() const { return kind == Case::value; }
    bool operator==(const IdentifierPosition&) const = default;
  };

  // `Price[Name: Apple]` as read: value column "Price", key column "Name", row key "Apple".
  struct KeyedIdentifierReference {
    std::optional<std::string> tableQualifier;
    std::string valueColumn;
    std::optional<std::string> keyColumn;
    std::string rowKey;
    bool operator==(const KeyedIdentifierReference&) const = default;
  };

  // `sumif(Price, Qty > 1)`: the value column (none for countif) and the condition as written.
  struct ConditionalAggregateCall {
    std::optional<std::string> valueColumn;
    std::string predicateSource;
    bool operator==(const ConditionalAggregateCall&) const = default;
  };

  // A resolver answers no value for a name it does not know and fails with the math error.
  using IdentifierResolver =
      std::function<MathResult<std::optional<Value>>(std::string_view, const IdentifierPosition&)>;
  using KeyedIdentifierResolver = std::function<MathResult<std::optional<Value>>(
      const KeyedIdentifierReference&, const IdentifierPosition&)>;
  using ContextFunctionResolver =
      std::function<MathResult<std::optional<Value>>(std::string_view, const std::vector<Value>&)>;
  using ConditionalAggregateResolver = std::function<MathResult<std::optional<Value>>(
      std::string_view, const ConditionalAggregateCall&)>;

  // Lower-cased names → values; grows line by line in a block.
  std::unordered_map<std::string, Value> variables;
  IdentifierResolver identifierResolver;
  KeyedIdentifierResolver keyedIdentifierResolver;
  // Lower-cased in en_US_POSIX.
  std::unordered_set<std::string> contextFunctionNames;
  ContextFunctionResolver contextFunctionResolver;
  ConditionalAggregateResolver conditionalAggregateResolver;

  MathContext() = default;
  explicit MathContext(IdentifierResolver identifierResolver);
  MathContext(IdentifierResolver identifierResolver,
              KeyedIdentifierResolver keyedIdentifierResolver,
              const std::unordered_set<std::string>& contextFunctionNames,
              ContextFunctionResolver contextFunctionResolver,
              ConditionalAggregateResolver conditionalAggregateResolver);

  // "pi" and "e". Built once, read-only.
  static const std::unordered_map<std::string, double>& constants();
  // Every function name and alias, and the constants: names that cannot be assigned.
  static const std::unordered_set<std::string>& reservedNames();

  // Variables, then constants; function and context function names are never values; then
  // the identifier resolver with the name as read. A series at a `value` position fails with
  // "column reference outside an aggregate".
  [[nodiscard]] MathResult<std::optional<Value>> resolve(std::string_view name,
                                                         const IdentifierPosition& position) const;
  // The same at a `value` position; a failure reads as no value.
  [[nodiscard]] std::optional<Value> resolve(std::string_view name) const;
  // No value when either column names a variable, constant or function; a series fails in
  // either position.
  [[nodiscard]] MathResult<std::optional<Value>> resolve(const KeyedIdentifierReference& reference,
                                                         const IdentifierPosition& position) const;
  [[nodiscard]] MathResult<std::optional<Value>> resolve(std::string_view column,
                                                         std::string_view rowKey,
                                                         const IdentifierPosition& position) const;
  // A variable, a constant, a function name or alias, or a context function name.
  [[nodiscard]] bool isKnownName(std::string_view name) const;
  // Stores under the lower-cased name; a series is not stored.
  void set(std::string_view name, const Value& value);

  // The look-up key of a name: trimmed of whitespace and line breaks, lower-cased.
  static std::string key(std::string_view name);
};

}  // namespace kestrow::math
