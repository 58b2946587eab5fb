#include "core/resolution/tree/BackgroundResolve.h"

#include <memory>
#include <utility>

#include "core/resolution/tree/ResolvePipeline.h"

namespace kestrow::resolution {

namespace {

class StandardHandoff final : public ResolveHandoff {
 public:
  void runInBackground(std::function<void()> job) override {
    kf::Executor::shared().submit(kf::TaskPriority::userInitiated, std::move(job));
  }
  void runOnMain(std::function<void()> job) override { kf::postToMain(std::move(job)); }
};

}  // namespace

ResolveHandoff& ResolveHandoff::standard() {
  static StandardHandoff handoff;
  return handoff;
}

BackgroundResolver::BackgroundResolver(ResolveHandoff& handoff) : handoff_(handoff) {}

BackgroundResolver::~BackgroundResolver() { current_.cancel(); }

void BackgroundResolver::start(OffMainResolveInput input, Completion completion,
                               std::shared_ptr<const void> released) {
  kf::assertMain();
  current_.cancel();
  current_ = kf::CancellationToken();
  // The jobs hold the token, the handoff and the completion, never this object: a resolver
  // destroyed while its run is in flight has cancelled the token, and the result is dropped.
  auto job = [token = current_, &handoff = handoff_,
              input = std::make_shared<OffMainResolveInput>(std::move(input)),
              completion = std::move(completion), released = std::move(released)]() mutable {
    std::optional<OffMainResolveResult> result =
        resolveOffMain(std::move(*input), [&token] { return token.isCancelled(); });
    released.reset();
    if (!result) return;
    handoff.runOnMain(
        [token, completion, result = std::make_shared<OffMainResolveResult>(std::move(*result))] {
          // Cancelling happens on the main thread too, so nothing can cancel between this test and
          // the call.
          if (token.isCancelled()) return;
          completion(std::move(*result));
        });
  };
  handoff_.runInBackground(std::move(job));
}

void BackgroundResolver::cancel() {
  kf::assertMain();
  current_.cancel();
}

}  // namespace kestrow::resolution
