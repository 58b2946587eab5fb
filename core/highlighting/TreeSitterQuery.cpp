/*
 * Compiles a query's source and evaluates the text conditions attached to its patterns. compile
 * builds the TSQuery, then preparePredicates and prepareCaptureTokens translate its predicates and
 * capture names into tables indexed by pattern and by capture id, so that matches and
 * tokenForCapture only look things up while a cursor runs. Both tables must be filled before the
 * object is handed out, since callers receive it as const and may share it.
 */
#include "core/highlighting/TreeSitterQuery.h"

#include <algorithm>

#include <tree_sitter/api.h>

#include "core/highlighting/CaptureMapper.h"

namespace kestrow::highlighting {

namespace {

// The view borrows the query's own string storage, so it must not outlive the query.
std::string_view queryString(const TSQuery* query, uint32_t id) {
  uint32_t length = 0;
  const char* text = ts_query_string_value_for_id(query, id, &length);
  return {text, length};
}

// The text of a captured node: byte offsets of UTF-16 text are twice the code-unit offsets.
kf::TextView nodeText(TSNode node, kf::TextView code) {
  // Clamping keeps substr in range whatever offsets the node reports: start stops at the end of
  // the code, and end never falls below start.
  const size_t start = std::min<size_t>(ts_node_start_byte(node) / 2, code.size());
  const size_t end = std::clamp<size_t>(ts_node_end_byte(node) / 2, start, code.size());
  return code.substr(start, end - start);
}

}  // namespace

kf::Expected<std::shared_ptr<const TreeSitterQuery>, TreeSitterQuery::CompileError>
TreeSitterQuery::compile(const TSLanguage* grammar, std::string_view source) {
  uint32_t errorOffset = 0;
  TSQueryError error = TSQueryErrorNone;
  TSQuery* query = ts_query_new(grammar, source.data(), static_cast<uint32_t>(source.size()),
                                &errorOffset, &error);
  // On failure there is no query to free. The offset is a byte position in `source`.
  if (query == nullptr) return kf::unexpected(CompileError{.offset = errorOffset});
  // Once wrapped, the query is freed even if building the tables throws. The private constructor
  // rules out std::make_shared.
  std::shared_ptr<TreeSitterQuery> result(new TreeSitterQuery(query));
  result->preparePredicates();
  result->prepareCaptureTokens();
  return result;
}

TreeSitterQuery::TreeSitterQuery(TSQuery* query) : query_(query) {}

TreeSitterQuery::~TreeSitterQuery() { ts_query_delete(query_); }

void TreeSitterQuery::prepareCaptureTokens() {
  const uint32_t count = ts_query_capture_count(query_);
  captureTokens_.reserve(count);
  // Pushing in id order makes the vector index equal the capture id, which tokenForCapture relies
  // on. A name without a token still takes a slot, so later ids do not shift.
  for (uint32_t id = 0; id < count; ++id) {
    uint32_t length = 0;
    const char* name = ts_query_capture_name_for_id(query_, id, &length);
    captureTokens_.push_back(
        CaptureMapper::codeToken(std::string_view(name, length), CaptureSource::treeSitter));
  }
}

void TreeSitterQuery::preparePredicates() {
  const uint32_t patterns = ts_query_pattern_count(query_);
  // Patterns without predicates keep an empty list, so matches can index the table directly by
  // pattern_index.
  predicatesByPattern_.resize(patterns);
  for (uint32_t pattern = 0; pattern < patterns; ++pattern) {
    uint32_t stepCount = 0;
    const TSQueryPredicateStep* steps =
        ts_query_predicates_for_pattern(query_, pattern, &stepCount);
    // Each predicate is a string (its name), its arguments, then a `done` step.
    uint32_t i = 0;
    // For (#eq? @a "x") the steps are string, capture, string, done: first is 0, end is 3, and i
    // moves on to 4 for the next predicate.
    while (i < stepCount) {
      const uint32_t first = i;
      while (i < stepCount && steps[i].type != TSQueryPredicateStepTypeDone) ++i;
      const uint32_t end = i++;
      // A usable predicate has a name, a capture and at least one argument. This guarantees that
      // `arguments` is not empty, which the front() calls below and in matches depend on.
      if (end - first < 3 || steps[first].type != TSQueryPredicateStepTypeString ||
          steps[first + 1].type != TSQueryPredicateStepTypeCapture) {
        continue;
      }
      const std::string_view name = queryString(query_, steps[first].value_id);
      Predicate predicate;
      if (name == "eq?") {
        predicate.kind = Predicate::Kind::eq;
      } else if (name == "not-eq?") {
        predicate.kind = Predicate::Kind::notEq;
      } else if (name == "match?") {
        predicate.kind = Predicate::Kind::match;
      } else if (name == "not-match?") {
        predicate.kind = Predicate::Kind::notMatch;
      } else if (name == "any-of?") {
        predicate.kind = Predicate::Kind::anyOf;
      } else {
        continue;
      }
      predicate.captureId = steps[first + 1].value_id;
      for (uint32_t a = first + 2; a < end; ++a) {
        // A capture's text differs from match to match, so only its id is stored. Strings are
        // converted to UTF-16 once, here, so they compare directly with the parsed code.
        if (steps[a].type == TSQueryPredicateStepTypeCapture) {
          predicate.arguments.push_back(Argument{.captureId = steps[a].value_id});
        } else {
          predicate.arguments.push_back(
              Argument{.text = kf::toUtf16(queryString(query_, steps[a].value_id))});
        }
      }
      if (predicate.kind == Predicate::Kind::match || predicate.kind == Predicate::Kind::notMatch) {
        if (auto regex = kf::Regex::compile(predicate.arguments.front().text)) {
          predicate.regex = std::move(*regex);
        }
      }
      predicatesByPattern_[pattern].push_back(std::move(predicate));
    }
  }
}

bool TreeSitterQuery::matches(const TSQueryMatch& match, kf::TextView code) const {
  // Looks up a capture's text within this match. When a repeated capture holds several nodes, the
  // first one is used.
  const auto capturedText = [&](uint32_t captureId) -> std::optional<kf::TextView> {
    for (uint16_t c = 0; c < match.capture_count; ++c) {
      if (match.captures[c].index == captureId) return nodeText(match.captures[c].node, code);
    }
    return std::nullopt;
  };
  // The predicates are joined by "and": the first that fails rejects the match, and a pattern with
  // none accepts it.
  for (const auto& predicate : predicatesByPattern_[match.pattern_index]) {
    // A capture missing from the match (an optional part) leaves the predicate nothing to test.
    const auto text = capturedText(predicate.captureId);
    if (!text) continue;
    switch (predicate.kind) {
      case Predicate::Kind::eq:
      case Predicate::Kind::notEq: {
        const auto& other = predicate.arguments.front();
        std::optional<kf::TextView> otherText =
            other.captureId ? capturedText(*other.captureId) : kf::TextView(other.text);
        // This continues the loop over predicates rather than leaving the switch: a comparison
        // with a capture missing from the match is skipped, not failed.
        if (!otherText) continue;
        // One test serves both kinds. For the texts "a" and "b" equality is false, so eq (false !=
        // true) rejects the match and notEq (false != false) lets it go on.
        if ((*text == *otherText) != (predicate.kind == Predicate::Kind::eq)) return false;
        break;
      }
      case Predicate::Kind::match:
      case Predicate::Kind::notMatch: {
        if (!predicate.regex) return false;
        const bool found = predicate.regex->firstMatch(*text).has_value();
        if (found != (predicate.kind == Predicate::Kind::match)) return false;
        break;
      }
      case Predicate::Kind::anyOf: {
        const bool found = std::any_of(predicate.arguments.begin(), predicate.arguments.end(),
                                       [&](const Argument& argument) {
                                         // Only string arguments count as alternatives; a capture
                                         // among them is passed over.
                                         return !argument.captureId && argument.text == *text;
                                       });
        if (!found) return false;
        break;
      }
    }
  }
  return true;
}

}  // namespace kestrow::highlighting
