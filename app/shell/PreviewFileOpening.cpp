/*
 * Connects opened files and URLs to the container's automation service. Construction installs two
 * callbacks there: one prepares a file, registers its session and returns the encoded token; the
 * other decodes such a token and opens its window. The registry is the link between them, so the
 * token is all that passes through the service.
 */
#include "app/shell/PreviewFileOpening.h"

#include <utility>

#include "app/automation/NoteAutomationService.h"
#include "app/shell/AppEnvironment.h"

namespace kestrow::shell {

PreviewFileOpening::PreviewFileOpening(Services services) : services_(std::move(services)) {
  const auto& automation = services_.environment.noteAutomationService();
  if (!automation) return;
  // Captures `this`, so the destructor has to clear it before the object goes.
  automation->setPreviewSessionMaker(
      [this](const std::filesystem::path& file) -> kf::Expected<std::string, std::string> {
        return registerPreview(file).map(
            [](const PreviewSessionToken& token) { return token.encoded(); });
      });
  if (services_.openPreviewWindow) {
    // Holds its own copy of the opener and does not touch `this`; text that decodes to no token
    // opens nothing.
    automation->setOpenPreviewWindow([open = services_.openPreviewWindow](const std::string& text) {
      if (const auto token = PreviewSessionToken::decode(text)) open(*token);
    });
  }
}

PreviewFileOpening::~PreviewFileOpening() {
  if (const auto& automation = services_.environment.noteAutomationService()) {
    automation->setPreviewSessionMaker({});
  }
}

void PreviewFileOpening::handle(const std::string& url) {
  if (services_.handleUrl) {
    services_.handleUrl(url);
    return;
  }
  logger_.error("Could not parse URL: {}", url);
}

void PreviewFileOpening::openFiles(const std::vector<std::filesystem::path>& files) {
  if (const auto& automation = services_.environment.noteAutomationService()) {
    automation->handleOpenedFiles(files);
  }
}

kf::Expected<PreviewSessionToken, std::string> PreviewFileOpening::registerPreview(
    const std::filesystem::path& file) {
  AppEnvironment& environment = services_.environment;
  auto session = PreviewSession::prepare(file, environment.currentPrefixMapping(),
                                         environment.parseSettings(), services_.settings);
  if (!session) return kf::unexpected(session.error().message);
  const PreviewSessionToken token = PreviewSessionToken::make();
  // Stored before the token is handed out, so whoever receives the token can already find the
  // session. A failed preparation returns earlier and leaves the registry unchanged.
  services_.registry.registerSession(token, std::move(*session));
  return token;
}

}  // namespace kestrow::shell
