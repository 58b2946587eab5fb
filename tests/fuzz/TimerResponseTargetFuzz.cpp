// Arbitrary bytes as the target of "app.timer-response", which any program on the session bus
// may send: in GVariant text form or serialized as a{sv}. Reading it never fails; an accepted
// target carries the fields a target built from them carries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <glib.h>

#include "app/timers/notifications/TimerNotificationDelegate.h"
#include "tests/fuzz/FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kestrow::timers;
  kestrow::fuzz::FuzzInput input(data, size);
  const bool asText = input.flag();
  const std::string_view rest = input.remainingBytes();
  GVariant* target = nullptr;
  if (asText) {
    const std::string text(rest);
    target = g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, nullptr);
  } else {
    GBytes* bytes = g_bytes_new(rest.data(), rest.size());
    target = g_variant_new_from_bytes(G_VARIANT_TYPE_VARDICT, bytes, FALSE);
    g_bytes_unref(bytes);
  }
  if (target == nullptr) return 0;
  g_variant_ref_sink(target);
  const auto response = timerResponseFromActionTarget(target);
  g_variant_unref(target);
  if (!response) return 0;
  kestrow::fuzz::check(response->kind == "timer" || response->kind == "alarm",
                       "only timers and alarms are answered");
  const NotificationUserInfo info{{"vaultPath", kf::toUtf8(response->vaultPath)},
                                  {"line", response->lineNumber},
                                  {"content", response->content},
                                  {"kind", response->kind}};
  GVariant* rebuilt =
      g_variant_ref_sink(timerResponseActionTarget(info, response->actionIdentifier));
  const auto again = timerResponseFromActionTarget(rebuilt);
  g_variant_unref(rebuilt);
  kestrow::fuzz::check(again == response, "a target built from an answer gives that answer");
  return 0;
}
