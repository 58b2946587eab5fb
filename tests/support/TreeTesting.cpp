/*
 * Finds the first difference between two document trees and names it by its path, leaving out
 * identifiers that differ from build to build. One Comparison is passed through all the steps and
 * holds the only result: top-level children come first, then the section index, then the values of
 * the whole document. Once a difference is recorded, later checks change nothing. Counts are
 * compared before elements, and the loops stop on failure, so neither tree is indexed past its
 * end.
 */
#include "tests/support/TreeTesting.h"

#include <functional>

namespace kestrow::document::testing {

namespace {

class Comparison {
 public:
  template <class T>
  void field(const std::string& where, const T& a, const T& b) {
    // Only the first mismatch is kept, and an empty string means agreement, so a label must never
    // be empty. The arguments are evaluated even after a failure, so callers must guard any access
    // that is valid only while the trees still match.
    if (difference_.empty() && !(a == b)) difference_ = where;
  }
  [[nodiscard]] bool failed() const { return !difference_.empty(); }
  [[nodiscard]] const std::string& difference() const { return difference_; }

 private:
  std::string difference_;
};

void compareItems(Comparison& c, const std::string& at, const ItemNode& a, const ItemNode& b) {
  c.field(at + " type", a.type(), b.type());
  c.field(at + " content", a.content(), b.content());
  c.field(at + " range", a.range(), b.range());
  c.field(at + " indentLevel", a.indentLevel(), b.indentLevel());
  c.field(at + " isEscaped", a.isEscaped(), b.isEscaped());
  c.field(at + " calloutId", a.calloutId(), b.calloutId());
  c.field(at + " typeData", a.typeData(), b.typeData());
  c.field(at + " references", a.references(), b.references());
  c.field(at + " isStructural", a.isStructural(), b.isStructural());
  c.field(at + " completionTarget", a.completionTarget(), b.completionTarget());
  c.field(at + " directiveScope", a.directiveScope(), b.directiveScope());
  c.field(at + " ownLanguageHint", a.ownLanguageHint(), b.ownLanguageHint());
  c.field(at + " sectionHeading", a.cachedSectionHeading(), b.cachedSectionHeading());
  c.field(at + " sectionHeadingLine", a.cachedSectionHeadingLine(), b.cachedSectionHeadingLine());
  c.field(at + " parentBlockGroupId", a.parentBlockGroupId(), b.parentBlockGroupId());
  c.field(at + " parentBlockName", a.parentBlockName(), b.parentBlockName());
  c.field(at + " parentBlockLanguageHint", a.parentBlockLanguageHint(),
          b.parentBlockLanguageHint());
  // Block identifiers differ between the trees, so only the presence of a parent is compared;
  // compareBlocks checks which block it names.
  c.field(at + " has parent block", a.parentBlockId().has_value(), b.parentBlockId().has_value());
  c.field(at + " parsedPhases", a.parsedPhases(), b.parsedPhases());
  c.field(at + " parsedInstant", a.parsedInstant(), b.parsedInstant());
  c.field(at + " sourceLine", a.sourceLine(), b.sourceLine());
  c.field(at + " sourceBlankLinesBefore", a.sourceBlankLinesBefore(), b.sourceBlankLinesBefore());
}

void compareBlocks(Comparison& c, const std::string& at, const BlockNode& a, const BlockNode& b) {
  c.field(at + " block type", a.type(), b.type());
  c.field(at + " block name", a.name(), b.name());
  c.field(at + " block hint", a.languageHint(), b.languageHint());
  c.field(at + " block callout", a.calloutId(), b.calloutId());
  c.field(at + " open", a.openDelimiter(), b.openDelimiter());
  c.field(at + " close", a.closeDelimiter(), b.closeDelimiter());
  c.field(at + " block range", a.range(), b.range());
  c.field(at + " groupId", a.groupId(), b.groupId());
  c.field(at + " source open", a.sourceOpenLine(), b.sourceOpenLine());
  c.field(at + " source close", a.sourceCloseLine(), b.sourceCloseLine());
  c.field(at + " blanks before", a.sourceBlankLinesBefore(), b.sourceBlankLinesBefore());
  c.field(at + " blanks before close", a.sourceBlankLinesBeforeClose(),
          b.sourceBlankLinesBeforeClose());
  c.field(at + " inner count", a.innerItems().size(), b.innerItems().size());
  // A differing inner count has already set the failure, which keeps this loop from reading past
  // the shorter list.
  for (std::size_t k = 0; !c.failed() && k < a.innerItems().size(); ++k) {
    compareItems(c, at + " inner " + std::to_string(k), *a.innerItems()[k], *b.innerItems()[k]);
    // Checks the first tree against itself: each inner item must name the block that holds it. The
    // second tree's identifiers are not examined.
    c.field(at + " inner parent id", a.innerItems()[k]->parentBlockId(),
            std::optional<NodeID>(a.id()));
  }
}

// Section entries by everything but their identifiers, which must name the item on their line.
void compareSections(Comparison& c, const DocumentNode& a, const DocumentNode& b) {
  const auto& ea = a.sectionIndex().entries;
  const auto& eb = b.sectionIndex().entries;
  c.field("section count", ea.size(), eb.size());
  for (std::size_t k = 0; !c.failed() && k < ea.size(); ++k) {
    const std::string at = "section " + std::to_string(k);
    c.field(at + " line", ea[k].line, eb[k].line);
    c.field(at + " kind", ea[k].kind, eb[k].kind);
    c.field(at + " text", ea[k].text, eb[k].text);
    // Stays empty when no top-level item starts on the entry's line, and then the entry must have
    // no node either. Blocks are passed over, and if several items start on the line the last one
    // counts.
    std::optional<NodeID> itemOnLine;
    for (const Node& node : a.children()) {
      if (node.item() != nullptr && node.startLine() == ea[k].line) itemOnLine = node.id();
    }
    c.field(at + " node", ea[k].nodeID, itemOnLine);
  }
}

}  // namespace

// The result reads like a path: "child 3 inner 0 content" means that the first item inside the
// fourth child, a block, differs in its content.
std::string treeDifference(const DocumentNode& a, const DocumentNode& b) {
  Comparison c;
  c.field("child count", a.children().size(), b.children().size());
  for (std::size_t k = 0; !c.failed() && k < a.children().size(); ++k) {
    const Node& na = a.children()[k];
    const Node& nb = b.children()[k];
    const std::string at = "child " + std::to_string(k);
    c.field(at + " kind", na.item() != nullptr, nb.item() != nullptr);
    // Without this exit an item paired with a block would lead to a null dereference below, since
    // a node is treated as a block when item() is null.
    if (c.failed()) break;
    if (na.item() != nullptr) {
      compareItems(c, at, *na.item(), *nb.item());
    } else {
      compareBlocks(c, at, *na.block(), *nb.block());
    }
  }
  // Runs even after a failure, where its checks have no effect and its loop does not start, so the
  // earlier difference is the one returned.
  compareSections(c, a, b);
  c.field("trailingBlankLines", a.trailingBlankLines(), b.trailingBlankLines());
  c.field("sourceTrailingBlankLines", a.sourceTrailingBlankLines(), b.sourceTrailingBlankLines());
  c.field("sectionMetadata", a.sectionMetadata(), b.sectionMetadata());
  return c.difference();
}

}  // namespace kestrow::document::testing
