/*
 * Turns a session token into a render instance and, on request, into a vault note. Loading keeps
 * the model's own session value, so removing the registry's entry later does not empty what the
 * window shows. Import works from that value, and the hover check shares nothing with either but
 * the thread. Each of these steps asserts the main thread.
 */
#include "app/rendered/preview/PreviewContentModel.h"

#include <utility>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/shell/NoteFileImporting.h"
#include "platform/base/MainThread.h"

namespace kestrow::rendered {

std::shared_ptr<PreviewContentModel> PreviewContentModel::create(shell::PreviewSessionToken token,
                                                                 Services services) {
  // The constructor is private, out of reach of `make_shared`; shared ownership is what lets
  // `weak_from_this` work in the hover check.
  return std::shared_ptr<PreviewContentModel>(
      new PreviewContentModel(std::move(token), std::move(services)));
}

PreviewContentModel::PreviewContentModel(shell::PreviewSessionToken token, Services services)
    : token_(std::move(token)), services_(std::move(services)) {}

PreviewContentModel::~PreviewContentModel() {
  if (titleBarShowTask_) titleBarShowTask_.cancel();
}

void PreviewContentModel::loadPreviewSession() {
  kf::assertMain();
  // A repeated call keeps the first session and instance; after a failed lookup `session_` is
  // still empty, so a later call tries again.
  if (session_) return;
  if (services_.registry == nullptr) return;
  std::optional<shell::PreviewSession> found = services_.registry->session(token_);
  if (!found) return;
  session_ = std::move(found);
  auto instance = std::make_shared<NoteRenderInstance>();
  if (services_.configureInstance) services_.configureInstance(*instance);
  instance->applyDisplayPreference(session_->displayPreference, session_->items);
  previewInstance_ = std::move(instance);
  // Emitted last, because listeners read both the session and the instance.
  sessionLoaded.emit();
}

void PreviewContentModel::releasePreviewSession() {
  kf::assertMain();
  if (services_.registry != nullptr) services_.registry->removeSession(token_);
}

void PreviewContentModel::importPreview() {
  kf::assertMain();
  shell::NoteFileImporting* automation = services_.automation ? services_.automation() : nullptr;
  if (automation == nullptr) {
    // The random id makes two failures with the same message compare unequal.
    importError.set(ImportFailure{.id = kf::Uuid::random(), .message = notInitializedMessage});
    return;
  }
  // The toolbar only shows in the live state.
  if (!session_) return;
  auto imported = automation->importExternalFile(session_->prepared, session_->title);
  if (!imported) {
    importError.set(ImportFailure{.id = kf::Uuid::random(), .message = imported.error().message});
    return;
  }
  automation->openInMainWindow(*imported);
  // Reached on success alone: a failed import returned above, leaving the session registered for
  // another try.
  releasePreviewSession();
  if (services_.dismiss) services_.dismiss();
}

void PreviewContentModel::updateTitleBarHover(
    const std::optional<window::TitleBarPointer>& pointer) {
  kf::assertMain();
  const bool inZone = pointer && window::isInTitleBarHoverZone(*pointer, titleBarHoverZoneWidth,
                                                               titleBarHoverZoneHeight);
  window::followTitleBarHover(weak_from_this(), inZone, titleBarHoverDelay, isTitleBarHovering,
                              titleBarShowTask_);
}

}  // namespace kestrow::rendered
