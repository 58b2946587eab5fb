#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "app/editor/bridge/InboundMessage.h"
#include "platform/base/Expected.h"

namespace kestrow::editor {

class EditorOutbound;

// Runs a task once after a delay on the main thread. `schedule` returns the function that
// cancels the task; cancelling after it ran, or twice, does nothing.
class StateRequestTimer {
 public:
  using Cancel = std::function<void()>;
  virtual ~StateRequestTimer() = default;
  [[nodiscard]] virtual Cancel schedule(std::chrono::milliseconds delay,
                                        std::function<void()> task) = 0;
};

// The timer on the GLib main context of the calling thread.
class MainLoopStateRequestTimer final : public StateRequestTimer {
 public:
  [[nodiscard]] Cancel schedule(std::chrono::milliseconds delay,
                                std::function<void()> task) override;
};

struct EditorStateRequestError {
  enum class Code { timedOut };
  Code code = Code::timedOut;
  bool operator==(const EditorStateRequestError&) const = default;
};

// Matches the page's "editorStateResult" answers to "queryEditorState" requests by their
// identifier. An answer nobody waits for is kept for a requester that registers later (at most
// `earlyResolvedLimit` of them, the oldest dropped first, since a page may answer identifiers
// nobody asked for); a second answer for a kept identifier discards both. Main thread only.
class EditorStateRequestCoordinator {
 public:
  using Answer = kf::Expected<EditorStateResultPayload, EditorStateRequestError>;
  using Continuation = std::function<void(Answer)>;

  static constexpr size_t earlyResolvedLimit = 256;
  static constexpr std::chrono::milliseconds defaultTimeout{2000};

  // Borrows both; they must outlive the coordinator.
  EditorStateRequestCoordinator(EditorOutbound& outbound, StateRequestTimer& timer);
  EditorStateRequestCoordinator(const EditorStateRequestCoordinator&) = delete;
  EditorStateRequestCoordinator& operator=(const EditorStateRequestCoordinator&) = delete;
  // Cancels the timeouts; requesters still waiting are never resumed.
  ~EditorStateRequestCoordinator();

  // Takes one answer from the inbound loop.
  void resolve(EditorStateResultPayload payload);

  // Asks the page for one kind of state under a fresh identifier (returned). `continuation`
  // runs once: with the answer, or with `timedOut` when none came within `timeout`. An answer
  // already kept under the identifier is taken at once, without asking the page.
  std::string request(EditorStateKind kind, std::optional<double> lineFrom,
                      std::optional<double> lineTo, Continuation continuation,
                      std::chrono::milliseconds timeout = defaultTimeout);

  [[nodiscard]] bool isWaiting(const std::string& requestId) const;
  [[nodiscard]] bool hasEarlyAnswer(const std::string& requestId) const;
  [[nodiscard]] size_t entryCount() const { return entries_.size(); }
  [[nodiscard]] uint64_t nextRequestID() const { return nextRequestID_; }

 private:
  struct Waiting {
    Continuation continuation;
  };
  struct EarlyResolved {
    EditorStateResultPayload payload;
  };
  using Entry = std::variant<Waiting, EarlyResolved>;

  void keepEarly(EditorStateResultPayload payload);
  void forgetEarly(const std::string& requestId);
  void expire(const std::string& requestId);

  EditorOutbound& outbound_;
  StateRequestTimer& timer_;
  std::map<std::string, Entry> entries_;
  uint64_t nextRequestID_ = 1;
  std::map<std::string, StateRequestTimer::Cancel> timeoutTasks_;
  std::deque<std::string> earlyOrder_;  // identifiers of kept answers, oldest first
};

}  // namespace kestrow::editor
