/*
 * Builds JavaScript calls to the page's methods, holds them until the page is ready and reports
 * each outcome through a completion. `call` either queues or goes straight to `evaluate`, and
 * `markReady` drains the queue through the same `evaluate`. That method locks the page, has
 * `script` build the text and hands it to the page channel. The `isReady_` flag goes from false to
 * true once and decides which way a call takes.
 */
#include "app/editor/bridge/BridgeJSExecutor.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "platform/base/JsonWriter.h"
#include "platform/base/Log.h"

namespace kestrow::editor {
namespace {

const kf::Logger& log() {
  static const kf::Logger logger("BridgeJSExecutor");
  return logger;
}

// Page methods whose argument replaces the whole document: a later queued call makes every
// earlier queued call of the same method pointless.
constexpr std::array<std::string_view, 2> wholeDocumentMethods = {"setDoc", "loadDocument"};

// Both parts must match: a "setDoc" under a path other than "editor" is queued like an ordinary
// call.
bool replacesWholeDocument(std::string_view invokePath, std::string_view feature) {
  return invokePath == "editor" &&
         std::find(wholeDocumentMethods.begin(), wholeDocumentMethods.end(), feature) !=
             wholeDocumentMethods.end();
}

// Callers may pass an empty completion, and calling an empty `std::function` would throw.
void complete(const BridgeJSCompletion& completion, BridgeJSCallResult result) {
  if (completion) completion(std::move(result));
}

}  // namespace

// An `evaluationFailed` error with the message "boom" reads "evaluationFailed: boom"; without a
// message the name stands alone.
std::string BridgeJSExecutorError::describe() const {
  std::string name;
  switch (code) {
    case Code::argumentEncoding:
      name = "argumentEncoding";
      break;
    case Code::webViewReleased:
      name = "webViewReleased";
      break;
    case Code::argumentSerialization:
      name = "argumentSerialization";
      break;
    case Code::evaluationFailed:
      name = "evaluationFailed";
      break;
    case Code::superseded:
      name = "superseded";
      break;
  }
  return message.empty() ? name : name + ": " + message;
}

WebKitJSExecutor::WebKitJSExecutor(std::weak_ptr<PageChannel> page) : page_(std::move(page)) {}

WebKitJSExecutor::~WebKitJSExecutor() = default;

void WebKitJSExecutor::call(std::string invokePath, std::string feature,
                            std::optional<kf::Json> args, BridgeJSCompletion completion) {
  if (isReady_) {
    evaluate(invokePath, feature, args, std::move(completion));
    return;
  }
  // Must come before the `push_back`: the filter compares path and method only, so it would remove
  // the new call as well.
  if (replacesWholeDocument(invokePath, feature)) dropSupersededCalls(invokePath, feature);
  pending_.push_back(PendingCall{.invokePath = std::move(invokePath),
                                 .feature = std::move(feature),
                                 .args = std::move(args),
                                 .completion = std::move(completion)});
}

// Takes out only calls of the very same method. With setDoc and loadDocument queued, a new setDoc
// removes the first setDoc and leaves loadDocument in its place.
void WebKitJSExecutor::dropSupersededCalls(const std::string& invokePath,
                                           const std::string& feature) {
  std::vector<BridgeJSCompletion> dropped;
  std::erase_if(pending_, [&](PendingCall& queued) {
    if (queued.invokePath != invokePath || queued.feature != feature) return false;
    // The completion is moved out only of an entry that is about to be erased, so the calls that
    // stay keep theirs.
    if (queued.completion) dropped.push_back(std::move(queued.completion));
    return true;
  });
  // Completions run after the queue is consistent again: one may well make another call.
  for (const BridgeJSCompletion& completion : dropped) {
    completion(
        kf::unexpected(BridgeJSExecutorError{.code = BridgeJSExecutorError::Code::superseded}));
  }
}

void WebKitJSExecutor::markReady() {
  if (isReady_) return;
  isReady_ = true;
  // The queue is moved to a local first, so the loop walks a vector that no completion can change
  // by making another call.
  std::vector<PendingCall> taken = std::exchange(pending_, {});
  for (PendingCall& queued : taken) {
    evaluate(queued.invokePath, queued.feature, queued.args, std::move(queued.completion));
  }
}

// A path of "editor", the method "setDoc" and the text "hi" give `window.editor.setDoc("hi");`.
// Path and method are inserted as written, so they must already form a valid JavaScript property
// path.
kf::Expected<std::string, BridgeJSExecutorError> WebKitJSExecutor::script(
    const std::string& invokePath, const std::string& feature,
    const std::optional<kf::Json>& args) {
  std::string argument = "undefined";
  if (args) {
    auto encoded = kf::writeJson(*args);
    if (!encoded) {
      // The two encoder failures get different codes because `evaluate` logs one and not the
      // other.
      if (encoded.error() == kf::JsonWriteError::invalidUtf8) {
        return kf::unexpected(
            BridgeJSExecutorError{.code = BridgeJSExecutorError::Code::argumentSerialization});
      }
      return kf::unexpected(
          BridgeJSExecutorError{.code = BridgeJSExecutorError::Code::argumentEncoding,
                                .message = "a number is not finite, so it has no JSON form"});
    }
    argument = std::move(*encoded);
  }
  // JSON text is a JavaScript expression: it is embedded as it stands.
  std::string out;
  // The fixed pieces "window.", ".", "(" and ");" take 11 characters, so the string is built
  // without growing again.
  out.reserve(invokePath.size() + feature.size() + argument.size() + 12);
  out += "window.";
  out += invokePath;
  out += '.';
  out += feature;
  out += '(';
  out += argument;
  out += ");";
  return out;
}

// When the page is gone or the argument cannot be encoded, the completion runs before this
// returns. Otherwise it runs later, from the page's callback.
void WebKitJSExecutor::evaluate(const std::string& invokePath, const std::string& feature,
                                const std::optional<kf::Json>& args,
                                BridgeJSCompletion completion) {
  // The strong reference keeps the page alive until its `evaluate` has been called.
  std::shared_ptr<PageChannel> page = page_.lock();
  if (!page) {
    complete(completion, kf::unexpected(BridgeJSExecutorError{
                             .code = BridgeJSExecutorError::Code::webViewReleased}));
    return;
  }
  auto text = script(invokePath, feature, args);
  if (!text) {
    if (text.error().code == BridgeJSExecutorError::Code::argumentEncoding) {
      log().error("Args encode failed for {}.{}: {}", kf::pub(invokePath), kf::pub(feature),
                  kf::pub(text.error().message));
    }
    complete(completion, kf::unexpected(std::move(text.error())));
    return;
  }
  // The label is a string of its own because the callback runs after the referenced path and
  // method may be gone. The callback does not capture `this` either, so it can still run once the
  // executor is destroyed.
  std::string label = invokePath + "." + feature;
  page->evaluate(*text, [label = std::move(label),
                         completion = std::move(completion)](PageChannel::EvaluationResult result) {
    if (!result) {
      // Logging comes before the error text is moved into the result.
      log().error("evaluateJavaScript failed for {}: {}", kf::pub(label), result.error());
      complete(completion, kf::unexpected(BridgeJSExecutorError{
                               .code = BridgeJSExecutorError::Code::evaluationFailed,
                               .message = std::move(result.error())}));
      return;
    }
    // A script that evaluates to undefined is a success too, and passes on an empty optional.
    complete(completion, std::move(*result));
  });
}

}  // namespace kestrow::editor
