#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/automation/links/URLSchemeRouter.h"
#include "app/shell/AutomationPolicy.h"
#include "platform/base/Expected.h"
#include "platform/base/Log.h"
#include "platform/base/Task.h"
#include "platform/base/Uuid.h"

namespace kestrow::automation {

class NoteAutomationService;

// Runs the "kestrow:" URLs other programs open: parses them, refuses what the automation
// settings do not allow, runs the action against the note automation service and answers
// through the caller's "x-success" or "x-error" reply address. URLs are handled one at a time,
// in the order they came. Main thread.
class URLActionHandler : public std::enable_shared_from_this<URLActionHandler> {
 public:
  using Parameters = std::map<std::string, std::string>;

  struct Outcome {
    // Present when the action ran without error (possibly with no parameters).
    std::optional<Parameters> result;
    // The reply that was built and opened.
    std::optional<std::string> callback;
    // "automation-disabled", "reads-disabled" or "writes-disabled" when refused.
    std::optional<std::string> reasonCode;
    // "unparseable", the refusal's message or the action's error message.
    std::optional<std::string> error;
    bool operator==(const Outcome&) const = default;
  };

  struct Services {
    // The notes the actions work on; borrowed, may be null (every note action then fails).
    NoteAutomationService* automation = nullptr;
    // The automation settings; borrowed.
    shell::AutomationPolicy* policy = nullptr;
    // A reply to a step of an export (the note's identifier, empty when none came).
    std::function<void(std::string_view identifier)> exportStepCallback;
    // A Shortcut's report of its run.
    std::function<void(const std::string& runId, const std::optional<std::string>& errorMessage,
                       bool cancelled)>
        completeShortcutRun;
    // Opens a reply address; the desktop's default handler when empty.
    std::function<void(const std::string& url)> callbackOpener;
    // Stores Ulysses' access token for the destination when this run asked for it; whether
    // it did. Nothing is stored while empty.
    std::function<bool(const kf::Uuid& destination, const std::string& token)> storeUlyssesToken;
  };

  explicit URLActionHandler(Services services);

  // Handles the URL after those already waiting.
  void enqueue(std::string url);
  [[nodiscard]] kf::Task<Outcome> handle(std::string url);

  // The refusal for `action` under the current settings; none when it may run.
  [[nodiscard]] std::optional<shell::AutomationDisabledError> privacyDenial(
      const URLAction& action) const;
  // The action's result parameters, or the message of what failed.
  [[nodiscard]] kf::Task<kf::Expected<Parameters, std::string>> perform(URLAction action);
  // `url` with one query item per parameter after its own; nothing when it is not a URL.
  [[nodiscard]] static std::optional<std::string> appendParams(std::string_view url,
                                                               const Parameters& parameters);

  [[nodiscard]] const std::optional<std::string>& lastBuiltCallback() const {
    return lastBuiltCallback_;
  }

 private:
  void openReply(const std::optional<std::string>& reply);
  [[nodiscard]] static std::optional<std::string> errorReply(
      const std::string& url, const std::string& message, const std::optional<std::string>& reason);

  Services services_;
  std::deque<std::string> queue_;
  bool draining_ = false;
  std::optional<std::string> lastBuiltCallback_;
  kf::Logger logger_{"URLAction"};
};

// The scheme, host and path of a URL, without its query or fragment, for log lines.
[[nodiscard]] std::string urlForLog(std::string_view url);

// Hands a reply address to the desktop's default application for its scheme.
void openCallbackWithDesktop(const std::string& url);

}  // namespace kestrow::automation
