#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/highlighting/HighlightJSChannel.h"
#include "platform/base/Text.h"

namespace kestrow::highlighting {

// What highlight.js's automatic detection chose.
struct HighlightJSDetection {
  kf::Text language;
  double relevance = 0;
  bool operator==(const HighlightJSDetection&) const = default;
};

struct HighlightJSHostOptions {
  // The worker executable; empty: "kestrow-hljs-worker" in <prefix>/libexec/kestrow, the prefix
  // being the one of the resources folder (<prefix>/share/kestrow).
  std::filesystem::path workerProgram;
  // The folder holding "highlight.min.js" and "languages/"; empty: "HighlightJS" in the
  // resources folder, read at each worker start.
  std::filesystem::path scriptFolder;
};

// Runs highlight.js for code blocks whose language has no tree-sitter grammar. The JavaScript
// context lives in a worker process (an `Engine`) that the host starts on first use and talks to
// over a socket, one request at a time; a caller waits at most `watchdogTimeout` seconds. A
// worker that misses the time-out is killed (a script cannot be interrupted inside its context)
// and counted as wedged; the next request starts a new one, and after three wedges highlight.js
// stays off for the rest of the process. A worker unused for `idleTeardownInterval` seconds is
// ended, which drops its context; the next request starts it again. Language files the main
// script lacks are evaluated by the worker on first use.
//
// Any thread may make requests; they block the caller. The idle teardown runs on the main loop
// (a host must be destroyed on the main thread).
class HighlightJSContextHost {
 public:
  HighlightJSContextHost();
  explicit HighlightJSContextHost(HighlightJSHostOptions options);
  ~HighlightJSContextHost();
  HighlightJSContextHost(const HighlightJSContextHost&) = delete;
  HighlightJSContextHost& operator=(const HighlightJSContextHost&) = delete;

  [[nodiscard]] static HighlightJSContextHost& shared();

  // The HTML highlight.js produces for the code in that language (UTF-8, entities escaped), or
  // none: highlight.js off, watchdog time-out, script or language not loadable.
  [[nodiscard]] std::optional<std::string> highlight(kf::TextView code, kf::TextView languageID);
  // highlight.js's automatic detection, or none (also when it names no language).
  [[nodiscard]] std::optional<HighlightJSDetection> highlightAuto(kf::TextView code);
  // How many language files the current worker's context has evaluated; none without a
  // worker's answer. For diagnostics and tests.
  [[nodiscard]] std::optional<int64_t> languageFilesEvaluated();

  [[nodiscard]] int64_t wedgedCount() const;
  [[nodiscard]] double idleTeardownInterval() const;
  void setIdleTeardownInterval(double seconds);
  [[nodiscard]] double watchdogTimeout() const;
  // Applies to requests that start afterwards.
  void setWatchdogTimeout(double seconds);

  // Whether the current engine has a worker running (a loaded context or one being loaded).
  [[nodiscard]] bool hasRunningWorker() const;
  // How many workers this host has started.
  [[nodiscard]] int64_t workerLaunchCount() const;

 private:
  class Engine;
  struct TeardownTimer;

  // Sends one request to the current engine under the watchdog; none when highlight.js is off,
  // the worker gave no "ok" answer, or the time-out passed.
  [[nodiscard]] std::optional<ChannelMessage> request(const ChannelMessage& message);
  void recordUse(Engine& engine);
  void tearDownIfIdle();

  HighlightJSHostOptions options_;
  mutable std::mutex lock_;
  std::shared_ptr<Engine> current_;
  int64_t wedgedCount_ = 0;
  double idleTeardownInterval_ = 60.0;
  double watchdogTimeout_ = 2.0;
  std::atomic<int64_t> launches_{0};
  std::shared_ptr<TeardownTimer> teardown_;
};

}  // namespace kestrow::highlighting
