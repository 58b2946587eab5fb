#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/editor/bridge/BridgeJSExecutor.h"

namespace kestrow::editor::testing {

// Records every script; answers each at once with `answer` (success without a value unless set).
class FakePage final : public PageChannel {
 public:
  void evaluate(const std::string& script, EvaluationCompletion completion) override {
    scripts.push_back(script);
    completion(answer);
  }

  std::vector<std::string> scripts;
  EvaluationResult answer = std::optional<kf::Json>();
};

}  // namespace kestrow::editor::testing
