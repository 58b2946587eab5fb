/*
 * Turns source text into highlight segments by parsing it with tree-sitter and running a compiled
 * query over the tree. highlight takes the grammar and query from the registry, parses the code
 * and walks the matches, while TreeSitterQuery filters each match by its text predicates and names
 * the token of each capture. A stage that cannot proceed yields an empty list. Parser, tree and
 * cursor belong to the single call, and their deleters free them on each return path.
 */
#include "core/highlighting/TreeSitterBackend.h"

#include <limits>
#include <memory>

#include <tree_sitter/api.h>

#include "core/highlighting/LanguageRegistry.h"

namespace kestrow::highlighting {

namespace {

struct ParserDeleter {
  void operator()(TSParser* parser) const { ts_parser_delete(parser); }
};
struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
struct CursorDeleter {
  void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};

}  // namespace

const TreeSitterBackend& TreeSitterBackend::shared() {
  static const TreeSitterBackend instance;
  return instance;
}

std::vector<CodeHighlightSegment> TreeSitterBackend::highlight(kf::TextView code,
                                                               const Plan& plan) const {
  if (plan.kind() != Plan::Kind::tree || code.empty()) return {};
  // Byte offsets are 32-bit and twice the code-unit offsets.
  if (code.size() > std::numeric_limits<uint32_t>::max() / 2) return {};
  LanguageRegistry& registry = registry_ != nullptr ? *registry_ : LanguageRegistry::shared();
  const auto configuration = registry.configuration(plan.language());
  if (!configuration || !configuration->highlights) return {};
  const TreeSitterQuery& query = *configuration->highlights;

  std::unique_ptr<TSParser, ParserDeleter> parser(ts_parser_new());
  // Fails when the grammar was generated for an ABI version the linked tree-sitter runtime does
  // not accept.
  if (!ts_parser_set_language(parser.get(), configuration->grammar)) return {};
  std::unique_ptr<TSTree, TreeDeleter> tree(ts_parser_parse_string_encoding(
      parser.get(), nullptr, reinterpret_cast<const char*>(code.data()),
      static_cast<uint32_t>(code.size() * 2), TSInputEncodingUTF16LE));
  if (!tree) return {};

  std::unique_ptr<TSQueryCursor, CursorDeleter> cursor(ts_query_cursor_new());
  ts_query_cursor_exec(cursor.get(), query.query(), ts_tree_root_node(tree.get()));
  std::vector<CodeHighlightSegment> segments;
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) {
    if (!query.matches(match, code)) continue;
    for (uint16_t i = 0; i < match.capture_count; ++i) {
      const auto token = query.tokenForCapture(match.captures[i].index);
      // A capture without a token gives no segment, but the match's other captures still do.
      if (!token) continue;
      // Halving turns byte offsets into code units: a node at bytes 8 to 14 becomes location 4,
      // length 3.
      const int64_t start = ts_node_start_byte(match.captures[i].node) / 2;
      const int64_t end = ts_node_end_byte(match.captures[i].node) / 2;
      segments.push_back(CodeHighlightSegment{.range = {.location = start, .length = end - start},
                                              .token = *token});
    }
  }
  return segments;
}

}  // namespace kestrow::highlighting
