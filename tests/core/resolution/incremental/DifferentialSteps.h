#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "core/document/DocumentNode.h"
#include "core/resolution/tree/ResolverEntryPoints.h"
#include "platform/base/Text.h"
#include "tests/core/resolution/ResolveLineView.h"
#include "tests/support/TreeTesting.h"

// The two steps every incremental differential test takes around the route it checks: the full
// resolve the engine falls back to when the edit was not applied in place, and the comparison
// with a full resolve of a fresh build of the same text.
namespace kestrow::resolution::testing {

// Rebuilds a tree the edit left dirty, resolves it in full and keeps the state for the next edit.
inline DocumentOutput resolveInFull(std::unique_ptr<DocumentNode>& document, const kf::Text& text,
                                    IncrementalResolveState& state,
                                    const ResolveSettings& settings) {
  if (document->isDirty()) document = document::testing::build(text, document.get());
  FinishedResolve full = resolve(*document, settings);
  state = std::move(full.state);
  return std::move(full.output);
}

inline void expectSameAsFreshResolve(const DocumentOutput& output, const DocumentNode& document,
                                     const kf::Text& text, const ResolveSettings& settings) {
  auto fresh = document::testing::build(text);
  const LineView mine = viewOf(output, document);
  const LineView full = viewOf(resolve(*fresh, settings).output, *fresh);
  ASSERT_EQ(mine, full) << describeDifference(mine, full);
}

}  // namespace kestrow::resolution::testing
