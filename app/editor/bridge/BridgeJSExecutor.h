#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Json.h"

namespace kestrow::editor {

// The editor page as a place to evaluate JavaScript: implemented over the web view, faked in
// tests. Main thread only; `completion` runs later on the main thread, exactly once, with the
// value the script evaluated to (nullopt for undefined) or the page's error text.
class PageChannel {
 public:
  using EvaluationResult = kf::Expected<std::optional<kf::Json>, std::string>;
  using EvaluationCompletion = std::function<void(EvaluationResult)>;

  virtual ~PageChannel() = default;
  virtual void evaluate(const std::string& script, EvaluationCompletion completion) = 0;
};

struct BridgeJSExecutorError {
  enum class Code {
    argumentEncoding,       // the argument has no JSON form (a number that is not finite)
    webViewReleased,        // the page is gone
    argumentSerialization,  // the encoded argument is not UTF-8 text
    evaluationFailed,       // the page threw, lacks the method, or its value has no JSON form
    superseded,  // dropped from the ready queue by a later call that replaces it entirely
  };

  Code code = Code::webViewReleased;
  std::string message;  // the encoder's or the page's description, where there is one

  // The case name, with the message after a colon when there is one.
  [[nodiscard]] std::string describe() const;
  bool operator==(const BridgeJSExecutorError&) const = default;
};

using BridgeJSCallResult = kf::Expected<std::optional<kf::Json>, BridgeJSExecutorError>;
using BridgeJSCompletion = std::function<void(BridgeJSCallResult)>;

// How the outbound calls reach the page: "window." + invokePath + "." + feature + "(" + the
// argument's JSON + ");", or "(undefined)" without an argument.
class BridgeJSExecutor {
 public:
  virtual ~BridgeJSExecutor() = default;
  virtual void call(std::string invokePath, std::string feature, std::optional<kf::Json> args,
                    BridgeJSCompletion completion) = 0;
};

// Holds calls until the page reports that it is ready, then evaluates them in call order; after
// that every call is evaluated at once. Main thread only.
//
// A queued call of a method that replaces the whole document ("setDoc", "loadDocument") removes
// the earlier queued calls of the same method, whose completions get `superseded`: only the last
// text matters, and a page that never gets ready must not pile up whole texts.
class WebKitJSExecutor final : public BridgeJSExecutor {
 public:
  // Holds the page weakly: the executor neither keeps it alive nor fails before it is gone.
  explicit WebKitJSExecutor(std::weak_ptr<PageChannel> page);
  WebKitJSExecutor(const WebKitJSExecutor&) = delete;
  WebKitJSExecutor& operator=(const WebKitJSExecutor&) = delete;
  // Calls still queued are dropped without their completions.
  ~WebKitJSExecutor() override;

  void call(std::string invokePath, std::string feature, std::optional<kf::Json> args,
            BridgeJSCompletion completion) override;

  // The page reported ready: evaluates the queue in order. Only the first call does anything;
  // the flag is set before the drain, so a call made by a completion during it runs at once.
  void markReady();

  // Encodes and evaluates one call now, whether or not the page is ready.
  void evaluate(const std::string& invokePath, const std::string& feature,
                const std::optional<kf::Json>& args, BridgeJSCompletion completion);

  [[nodiscard]] bool isReady() const { return isReady_; }
  [[nodiscard]] size_t pendingCount() const { return pending_.size(); }

  // The script for one call, or the encoding failure (not logged here).
  [[nodiscard]] static kf::Expected<std::string, BridgeJSExecutorError> script(
      const std::string& invokePath, const std::string& feature,
      const std::optional<kf::Json>& args);

 private:
  struct PendingCall {
    std::string invokePath;
    std::string feature;
    std::optional<kf::Json> args;
    BridgeJSCompletion completion;
  };

  void dropSupersededCalls(const std::string& invokePath, const std::string& feature);

  std::weak_ptr<PageChannel> page_;
  bool isReady_ = false;
  std::vector<PendingCall> pending_;
};

}  // namespace kestrow::editor
