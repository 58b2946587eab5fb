#pragma once

#include <functional>
#include <memory>

#include "core/resolution/tree/DocumentResolverState.h"
#include "core/resolution/tree/ResolveHandoff.h"
#include "platform/base/Exec.h"

// Runs resolves of one note away from the main thread. Only the newest resolve matters: starting
// one cancels the one in flight, whose result is then never delivered, so an editor that
// resolves on every keystroke finishes only the last. The input is a value prepared on the main
// thread and the result comes back to the main thread, where the caller finishes it against the
// tree.
namespace kestrow::resolution {

class BackgroundResolver {
 public:
  // Receives the run's result on the main thread.
  using Completion = std::function<void(OffMainResolveResult)>;

  // Borrows `handoff`, which must outlive every job it was given.
  explicit BackgroundResolver(ResolveHandoff& handoff = ResolveHandoff::standard());
  // Cancels the resolve in flight.
  ~BackgroundResolver();
  BackgroundResolver(const BackgroundResolver&) = delete;
  BackgroundResolver& operator=(const BackgroundResolver&) = delete;

  // Cancels the resolve in flight and runs `input` in the background; `completion` gets its
  // result unless this resolve is cancelled first. `released` (what the caller no longer needs,
  // such as the rest of a state the input was taken from) is let go by the job once it has run,
  // so that its destruction stays off the main thread. Main thread.
  void start(OffMainResolveInput input, Completion completion,
             std::shared_ptr<const void> released = nullptr);
  // Cancels the resolve in flight: its completion will not be called. Main thread.
  void cancel();

 private:
  ResolveHandoff& handoff_;
  kf::CancellationToken current_;
};

}  // namespace kestrow::resolution
