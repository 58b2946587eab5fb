/*
 * Turns in-app link requests into values set on a navigator, and keeps that handler and the
 * desktop opener registered with the rendered code while a LinkRouting lives. The opener is
 * registered as a raw pointer, so the registration has to end before the opener does.
 */
#include "app/shell/ui/LinkRouting.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "app/rendered/settings/ExternalURL.h"
#include "app/rendered/settings/linux/GioExternalURLOpener.h"
#include "platform/base/MainThread.h"

namespace kestrow::shell::ui {

rendered::InAppNavigationHandler inAppLinkHandler(std::function<InAppNoteNavigator*()> navigator) {
  return [navigator = std::move(navigator)](const automation::InAppLinkAction& request) {
    kf::assertMain();
    InAppNoteNavigator* target = navigator ? navigator() : nullptr;
    if (target == nullptr) return;
    std::visit(
        [&]<class Kind>(const Kind& value) {
          // The other branch takes each remaining kind, so a new kind without a `target` member
          // fails to compile there.
          if constexpr (std::is_same_v<Kind, automation::InAppLinkAction::OpenNote>) {
            std::optional<kf::Text> fragment;
            if (value.fragment) fragment = kf::toUtf16(*value.fragment);
            target->pendingOpen.set(InAppNoteNavigator::OpenRequest{
                .vaultPath = kf::toUtf16(value.vaultPath), .fragment = std::move(fragment)});
          } else {
            target->pendingCreate.set(
                InAppNoteNavigator::CreateRequest{.target = kf::toUtf16(value.target)});
          }
        },
        request.value);
  };
}

LinkRouting::LinkRouting(GdkDisplay* display, std::function<InAppNoteNavigator*()> navigator)
    : opener_(std::make_unique<platform::GioExternalURLOpener>(display)) {
  kf::assertMain();
  rendered::setExternalURLOpener(opener_.get());
  rendered::setInAppNavigationHandler(inAppLinkHandler(std::move(navigator)));
}

LinkRouting::~LinkRouting() {
  kf::assertMain();
  rendered::setInAppNavigationHandler({});
  // An opener registered by someone else in the meantime stays; the handler above is cleared in
  // either case.
  if (rendered::externalURLOpener() == opener_.get()) rendered::setExternalURLOpener(nullptr);
}

}  // namespace kestrow::shell::ui
