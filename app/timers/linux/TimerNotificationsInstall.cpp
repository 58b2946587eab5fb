/*
 * Wires the timer scheduler to the desktop: it supplies a factory for the notification centre,
 * connects the vault's note list, and registers the application action that notification buttons
 * activate. Outgoing requests pass through the presentation callback when they come due; answers
 * come back through onTimerResponse(), which checks them before the app delegate sees them. The
 * callbacks hold the environment weakly, so none of them keeps it alive.
 */
#include "app/timers/linux/TimerNotificationsInstall.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/AppEnvironment.h"
#include "app/timers/linux/LinuxTimerNotificationCenter.h"
#include "app/timers/notifications/TimerNotificationScheduler.h"
#include "app/vault/VaultStore.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCompare.h"

namespace kestrow::platform {

namespace {

// Handed to the "activate" signal as raw user data; the closure's destroy callback frees it.
struct ResponseContext {
  std::weak_ptr<shell::AppEnvironment> environment;
  std::function<void()> bringForward;
};

// The path is put into NFC before the lookup, so an "é" written as "e" plus a combining accent is
// looked up as the single character.
bool isListedNote(const shell::AppEnvironment& environment, const kf::Text& vaultPath) {
  return environment.vaultStore().byPath().contains(kf::nfc(vaultPath));
}

void onTimerResponse(GSimpleAction* /*action*/, GVariant* target, gpointer data) {
  const auto* context = static_cast<const ResponseContext*>(data);
  const auto response = timers::timerResponseFromActionTarget(target);
  if (!response) return;
  const auto delegate = shell::AppDelegate::shared();
  const auto environment = context->environment.lock();
  if (!delegate || !environment || !isListedNote(*environment, response->vaultPath)) return;
  // Of the possible answers, only these two call bringForward, and only after the delegate has
  // handled the response.
  const bool opens = response->actionIdentifier == timers::openActionIdentifier ||
                     response->actionIdentifier == shell::AppDelegate::defaultActionIdentifier;
  delegate->handleTimerNotificationResponse(*response);
  if (opens && context->bringForward) context->bringForward();
}

}  // namespace

std::shared_ptr<timers::TimerNotificationScheduler> installTimerNotifications(
    GApplication* application, const std::shared_ptr<shell::AppEnvironment>& environment,
    kf::Defaults& settings, TimerNotificationHooks hooks) {
  const std::weak_ptr<shell::AppEnvironment> weakEnvironment = environment;
  auto presentation = [weakEnvironment, activeNote = hooks.activeNoteVaultPath](
                          const timers::TimerNotificationRequest& request) {
    // A missing key and a value that is not a string both come out as nothing, so unexpected user
    // info does not throw here.
    const auto text = [&](const char* key) -> std::optional<std::string> {
      const auto found = request.content.userInfo.find(key);
      if (found == request.content.userInfo.end()) return std::nullopt;
      const auto* value = std::get_if<std::string>(&found->second);
      return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    std::optional<std::string> open;
    // The hook is asked only while the environment is alive; afterwards no note counts as open.
    if (activeNote && weakEnvironment.lock()) open = activeNote();
    return timers::timerPresentationOptions(text("kind"), text("vaultPath"), open);
  };
  auto centerFactory = [application,
                        presentation]() -> std::shared_ptr<timers::TimerNotificationCenter> {
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    // Used when the application has no bus connection of its own. Unlike the application's
    // borrowed pointer, this one is a reference to give back, which is done below once the centre
    // has taken its own.
    GDBusConnection* own =
        bus == nullptr ? g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr) : nullptr;
    auto center = LinuxTimerNotificationCenter::create(
        {.pendingFile = kf::applicationSupportFolder() /
                        std::string(timers::pendingTimerNotificationsFileName),
         .application = application,
         .bus = bus != nullptr ? bus : own,
         .clock = &kf::systemClock(),
         .alarm = std::make_unique<TimerfdWallClockAlarm>(),
         .presentation = presentation,
         .playSound = &playTimerCompletionSound});
    if (own != nullptr) g_object_unref(own);
    prepareTimerCompletionSound();
    return center;
  };
  auto scheduler = timers::TimerNotificationScheduler::create(
      settings, [] { return kf::Date::now(); }, std::move(centerFactory));
  scheduler->setListedNotes([weakEnvironment](const std::string& vaultPath) {
    const auto locked = weakEnvironment.lock();
    // With no environment left to ask, a note counts as listed here, whereas onTimerResponse()
    // drops the answer in the same case.
    return !locked || isListedNote(*locked, kf::toUtf16(vaultPath));
  });
  // Weak, so that this connection does not keep the scheduler alive after its owners let go.
  environment->vaultStore().notes().changed().connect([weak = std::weak_ptr(scheduler)] {
    if (const auto locked = weak.lock()) locked->noteListChanged();
  });
  environment->setTimerNotificationScheduler(scheduler);

  GSimpleAction* action =
      g_simple_action_new(LinuxTimerNotificationCenter::responseActionName, G_VARIANT_TYPE_VARDICT);
  // Lives as long as the action, which lives as long as the application.
  auto context = std::make_unique<ResponseContext>(
      ResponseContext{weakEnvironment, std::move(hooks.bringForward)});
  g_signal_connect_data(
      action, "activate", G_CALLBACK(&onTimerResponse), context.release(),
      [](gpointer data, GClosure*) {
        std::unique_ptr<ResponseContext>(static_cast<ResponseContext*>(data)).reset();
      },
      static_cast<GConnectFlags>(0));
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
  g_object_unref(action);

  // Comes last, so that the note filter, the change signal and the response action are in place
  // before the scheduler begins its work.
  scheduler->start();
  return scheduler;
}

}  // namespace kestrow::platform
