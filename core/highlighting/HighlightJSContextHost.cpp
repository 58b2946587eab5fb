#include "core/highlighting/HighlightJSContextHost.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>

#include "core/highlighting/HighlightJSWorkerProcess.h"
#include "platform/base/Exec.h"
#include "platform/base/MainLoop.h"
#include "platform/base/Paths.h"

namespace kestrow::highlighting {

namespace {

using SteadyClock = std::chrono::steady_clock;

// No successful request yet: nothing to tear down.
constexpr int64_t distantPast = std::numeric_limits<int64_t>::min();

std::filesystem::path defaultWorkerProgram() {
  const auto resources = kf::resourcesFolder().lexically_normal();
  auto share =
      resources.has_filename() ? resources.parent_path() : resources.parent_path().parent_path();
  return share.parent_path() / "libexec" / "kestrow" / "kestrow-hljs-worker";
}

bool isOkReply(const ChannelMessage& reply) { return !reply.empty() && reply[0] == "ok"; }

}  // namespace

// One worker and the requests made of it, one at a time: the channel lock is the serial queue
// of every request, the worker's context lives and dies with the process.
class HighlightJSContextHost::Engine {
 public:
  enum class Outcome { answered, timedOut, failed };
  struct Result {
    Outcome outcome = Outcome::failed;
    ChannelMessage reply;
  };

  Engine(const HighlightJSHostOptions& options, std::atomic<int64_t>& launches)
      : options_(options), launches_(launches) {}

  // Sends `message` and reads the answer, all before `deadline` (waiting for an earlier
  // request to finish included). Starts the worker first when none runs.
  Result call(const ChannelMessage& message, SteadyClock::time_point deadline) {
    std::unique_lock channel(channel_, std::defer_lock);
    if (!channel.try_lock_until(deadline)) return {.outcome = Outcome::timedOut};
    const int fd = ensureProcess();
    if (fd < 0) return {};
    if (const auto status = writeChannelMessage(fd, message, deadline);
        status != ChannelStatus::ok) {
      return fail(status);
    }
    auto read = readChannelMessage(fd, deadline);
    if (read.status != ChannelStatus::ok) return fail(read.status);
    return {.outcome = Outcome::answered, .reply = std::move(read.message)};
  }

  // Kills the worker and keeps the engine from starting another. Any thread.
  void abandon() {
    std::lock_guard guard(processLock_);
    abandoned_ = true;
    if (process_) process_->kill();
  }

  // Ends the worker when it has been idle for `interval`; otherwise (or while a request runs)
  // gives the main-loop time at which to look again.
  std::optional<int64_t> tearDownIfIdle(int64_t now, int64_t interval) {
    std::unique_lock channel(channel_, std::try_to_lock);
    if (!channel) return now + interval;
    const int64_t last = lastUseAt.load();
    if (last == distantPast) return std::nullopt;
    if (now - last >= interval) {
      dropProcess();
      return std::nullopt;
    }
    return last + interval;
  }

  [[nodiscard]] bool hasProcess() const {
    std::lock_guard guard(processLock_);
    return process_ != nullptr;
  }

  // Main-loop time of the last successful request.
  std::atomic<int64_t> lastUseAt{distantPast};

 private:
  // Under the channel lock. The worker's end of the socket, or -1.
  int ensureProcess() {
    {
      std::lock_guard guard(processLock_);
      if (abandoned_) return -1;
      if (process_) return process_->fd();
    }
    const auto folder = options_.scriptFolder.empty() ? kf::resourcesFolder() / "HighlightJS"
                                                      : options_.scriptFolder;
    const auto program =
        options_.workerProgram.empty() ? defaultWorkerProgram() : options_.workerProgram;
    auto launched = HighlightJSWorkerProcess::launch(program, {folder.string()});
    if (!launched) return -1;
    launches_.fetch_add(1);
    std::lock_guard guard(processLock_);
    // Abandoned while starting: the new worker goes at once (its destructor kills it).
    if (abandoned_) return -1;
    process_ = std::move(launched);
    return process_->fd();
  }

  Result fail(ChannelStatus status) {
    if (status == ChannelStatus::timedOut) return {.outcome = Outcome::timedOut};
    // A worker that closed, crashed or sent garbage is replaced on the next request.
    dropProcess();
    return {};
  }

  void dropProcess() {
    std::unique_ptr<HighlightJSWorkerProcess> gone;
    {
      std::lock_guard guard(processLock_);
      gone = std::move(process_);
    }
    // Killed and reaped here, outside the lock.
  }

  const HighlightJSHostOptions& options_;
  std::atomic<int64_t>& launches_;
  std::timed_mutex channel_;
  mutable std::mutex processLock_;
  std::unique_ptr<HighlightJSWorkerProcess> process_;
  bool abandoned_ = false;
};

// The idle-teardown timer; main thread only, apart from `checkRequested`.
struct HighlightJSContextHost::TeardownTimer {
  std::atomic<bool> checkRequested{false};
  kf::MainTimer timer;
};

HighlightJSContextHost::HighlightJSContextHost()
    : HighlightJSContextHost(HighlightJSHostOptions{}) {}

HighlightJSContextHost::HighlightJSContextHost(HighlightJSHostOptions options)
    : options_(std::move(options)), teardown_(std::make_shared<TeardownTimer>()) {}

HighlightJSContextHost::~HighlightJSContextHost() {
  std::shared_ptr<Engine> engine;
  {
    std::lock_guard guard(lock_);
    engine = std::move(current_);
  }
  if (engine) engine->abandon();
}

HighlightJSContextHost& HighlightJSContextHost::shared() {
  // Never destroyed: its workers end with the process (they are killed when their parent dies).
  static HighlightJSContextHost& instance = *std::make_unique<HighlightJSContextHost>().release();
  return instance;
}

std::optional<ChannelMessage> HighlightJSContextHost::request(const ChannelMessage& message) {
  std::shared_ptr<Engine> engine;
  double timeout = 0;
  {
    std::lock_guard guard(lock_);
    if (wedgedCount_ > 2) return std::nullopt;
    if (!current_) current_ = std::make_shared<Engine>(options_, launches_);
    engine = current_;
    timeout = watchdogTimeout_;
  }
  const auto deadline =
      SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                               std::chrono::duration<double>(std::max(timeout, 0.0)));
  auto result = engine->call(message, deadline);
  if (result.outcome == Engine::Outcome::timedOut) {
    {
      std::lock_guard guard(lock_);
      // An engine abandoned by an earlier time-out is not counted twice.
      if (current_ == engine) {
        current_.reset();
        ++wedgedCount_;
      }
    }
    engine->abandon();
    return std::nullopt;
  }
  if (result.outcome != Engine::Outcome::answered || !isOkReply(result.reply)) {
    return std::nullopt;
  }
  recordUse(*engine);
  return std::move(result.reply);
}

void HighlightJSContextHost::recordUse(Engine& engine) {
  engine.lastUseAt.store(kf::mainLoopNow());
  // One pending check is enough: it reads the latest use when it runs.
  if (teardown_->checkRequested.exchange(true)) return;
  kf::postToMain([weak = std::weak_ptr<TeardownTimer>(teardown_), this] {
    const auto timer = weak.lock();
    if (!timer) return;
    timer->checkRequested.store(false);
    tearDownIfIdle();
  });
}

void HighlightJSContextHost::tearDownIfIdle() {
  std::shared_ptr<Engine> engine;
  double interval = 0;
  {
    std::lock_guard guard(lock_);
    engine = current_;
    interval = idleTeardownInterval_;
  }
  if (!engine) return;
  const auto next = engine->tearDownIfIdle(kf::mainLoopNow(), kf::mainLoopDuration(interval));
  if (!next) {
    teardown_->timer.cancel();
    return;
  }
  teardown_->timer = kf::MainTimer(*next, [this] { tearDownIfIdle(); });
}

std::optional<std::string> HighlightJSContextHost::highlight(kf::TextView code,
                                                             kf::TextView languageID) {
  auto reply = request({"highlight", kf::toUtf8(code), kf::toUtf8(languageID)});
  if (!reply || reply->size() < 2) return std::nullopt;
  return std::move((*reply)[1]);
}

std::optional<HighlightJSDetection> HighlightJSContextHost::highlightAuto(kf::TextView code) {
  const auto reply = request({"auto", kf::toUtf8(code)});
  if (!reply || reply->size() < 3 || (*reply)[1].empty()) return std::nullopt;
  double relevance = 0;
  if ((*reply)[2].size() == sizeof relevance) {
    std::memcpy(&relevance, (*reply)[2].data(), sizeof relevance);
  }
  return HighlightJSDetection{.language = kf::toUtf16((*reply)[1]), .relevance = relevance};
}

std::optional<int64_t> HighlightJSContextHost::languageFilesEvaluated() {
  const auto reply = request({"languageFiles"});
  if (!reply || reply->size() < 2 || (*reply)[1].size() != sizeof(int64_t)) return std::nullopt;
  int64_t count = 0;
  std::memcpy(&count, (*reply)[1].data(), sizeof count);
  return count;
}

int64_t HighlightJSContextHost::wedgedCount() const {
  std::lock_guard guard(lock_);
  return wedgedCount_;
}

double HighlightJSContextHost::idleTeardownInterval() const {
  std::lock_guard guard(lock_);
  return idleTeardownInterval_;
}

void HighlightJSContextHost::setIdleTeardownInterval(double seconds) {
  std::lock_guard guard(lock_);
  idleTeardownInterval_ = seconds;
}

double HighlightJSContextHost::watchdogTimeout() const {
  std::lock_guard guard(lock_);
  return watchdogTimeout_;
}

void HighlightJSContextHost::setWatchdogTimeout(double seconds) {
  std::lock_guard guard(lock_);
  watchdogTimeout_ = seconds;
}

bool HighlightJSContextHost::hasRunningWorker() const {
  std::shared_ptr<Engine> engine;
  {
    std::lock_guard guard(lock_);
    engine = current_;
  }
  return engine && engine->hasProcess();
}

int64_t HighlightJSContextHost::workerLaunchCount() const { return launches_.load(); }

}  // namespace kestrow::highlighting
