/*
 * Plays the system's notification service in memory, so tests can run code that awaits it and then
 * read what it did. Each override first awaits `hold`, then reads or edits the public fields,
 * which a test may also fill beforehand. Authorization is part of that state: a request for it can
 * settle an undetermined status, and later status queries return the outcome. While completions
 * are held, one stream is the gate for all operations, and one value sent lets one waiter go on.
 */
#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/timers/notifications/TimerNotificationCenter.h"
#include "platform/base/Stream.h"

namespace kestrow::timers {

// The notification centre in memory: it keeps the pending requests and counts every call. With
// `holdCompletions` set, each operation waits until the test calls `completeOne`, so a test can
// act while the scheduler awaits.
class FakeTimerNotificationCenter final : public TimerNotificationCenter {
 public:
  FakeTimerNotificationCenter(TimerNotificationAuthorization status, bool result)
      : authorizationStatusValue(status), authorizationResult(result) {}

  TimerNotificationAuthorization authorizationStatusValue;
  // Answers `requestAuthorization` and also picks the new status when the old one is undetermined.
  bool authorizationResult;
  // When set, it wins over `authorizationResult` and leaves the status as it was.
  std::optional<TimerNotificationError> authorizationError;
  // Identifiers whose add fails.
  std::vector<std::string> failingIdentifiers;
  std::map<std::string, TimerNotificationRequest> pendingByIdentifier;
  int addCount = 0;
  int pendingRequestsCount = 0;
  std::vector<std::vector<std::string>> removedIdentifierBatches;
  int removeAllCount = 0;
  std::vector<unsigned> requestedAuthorizationOptions;
  std::vector<TimerNotificationCategory> categories;

  bool holdCompletions = false;
  int waitingCount() const { return waiting_; }
  // The value sent has no meaning, only its arrival counts. `waitingCount` falls once the waiter
  // has resumed.
  void completeOne() { gate_.second.send(0); }

  kf::Task<kf::Expected<void, TimerNotificationError>> add(
      TimerNotificationRequest request) override {
    co_await hold();
    // Counted before the refusal check, so a refused add counts too, but an add still held does
    // not.
    ++addCount;
    if (std::find(failingIdentifiers.begin(), failingIdentifiers.end(), request.identifier) !=
        failingIdentifiers.end()) {
      co_return kf::unexpected(TimerNotificationError{"refused"});
    }
    // Adding under a pending identifier replaces the old request.
    pendingByIdentifier.insert_or_assign(request.identifier, std::move(request));
    co_return kf::Expected<void, TimerNotificationError>{};
  }
  kf::Task<void> removePendingNotificationRequests(std::vector<std::string> identifiers) override {
    co_await hold();
    // An empty batch is not recorded, so each entry in `removedIdentifierBatches` names at least
    // one identifier.
    if (identifiers.empty()) co_return;
    for (const auto& identifier : identifiers) pendingByIdentifier.erase(identifier);
    removedIdentifierBatches.push_back(std::move(identifiers));
  }
  kf::Task<void> removeAllPendingNotificationRequests() override {
    co_await hold();
    ++removeAllCount;
    pendingByIdentifier.clear();
  }
  kf::Task<std::vector<TimerNotificationRequest>> pendingNotificationRequests() override {
    co_await hold();
    ++pendingRequestsCount;
    std::vector<TimerNotificationRequest> list;
    // The map keeps them sorted by identifier.
    for (const auto& [identifier, request] : pendingByIdentifier) list.push_back(request);
    co_return list;
  }
  kf::Task<TimerNotificationAuthorization> authorizationStatus() override {
    co_await hold();
    co_return authorizationStatusValue;
  }
  kf::Task<kf::Expected<bool, TimerNotificationError>> requestAuthorization(
      unsigned options) override {
    co_await hold();
    // Recorded ahead of the error check, so failed requests show up as well.
    requestedAuthorizationOptions.push_back(options);
    if (authorizationError) co_return kf::unexpected(*authorizationError);
    if (authorizationStatusValue == TimerNotificationAuthorization::notDetermined) {
      authorizationStatusValue = authorizationResult ? TimerNotificationAuthorization::authorized
                                                     : TimerNotificationAuthorization::denied;
    }
    co_return authorizationResult;
  }
  kf::Task<void> setNotificationCategories(
      std::vector<TimerNotificationCategory> newCategories) override {
    co_await hold();
    categories = std::move(newCategories);
  }

 private:
  // The flag is read on entry alone: clearing it later does not release an operation that already
  // waits.
  kf::Task<void> hold() {
    if (!holdCompletions) co_return;
    ++waiting_;
    (void)co_await gate_.first.next();
    --waiting_;
  }

  std::pair<kf::Stream<int>, kf::StreamSender<int>> gate_ = kf::makeStream<int>();
  int waiting_ = 0;
};

}  // namespace kestrow::timers
