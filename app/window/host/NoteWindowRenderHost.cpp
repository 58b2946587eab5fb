/*
 * Presents the rendered-note host to the window and the editor in their own types. Activating a
 * note stores the services in use, and the notes are given plain pointers into them, so this
 * object also decides how long replaced services stay alive. Live notes are wrapped in ports for
 * the editor, cached per note and pruned as the set of live notes changes. Calls aimed at the
 * active note do nothing or give an empty answer when there is none, and scroll commands go to a
 * motion object looked up at each call.
 */
#include "app/window/host/NoteWindowRenderHost.h"

#include <algorithm>
#include <utility>

#include "app/rendered/exports/ExportSections.h"
#include "app/rendered/exports/RenderedHTML.h"
#include "app/rendered/exports/RenderedMarkdown.h"
#include "app/rendered/host/HostSettingsFollower.h"
#include "app/rendered/instance/EditorRenderInstancePort.h"
#include "app/rendered/motion/NoteScrollMotion.h"
#include "app/rendered/tables/TableCellPorts.h"
#include "app/vault/NoteLinkIndex.h"
#include "app/vault/ParsedNoteCache.h"
#include "app/vault/VaultManager.h"

namespace kestrow::window {

rendered::NoteRenderInstance::ScrollRestore renderedScrollRestore(const ScrollRestore& restore) {
  if (const auto* anchor = std::get_if<ScrollAnchor>(&restore)) {
    return rendered::NoteRenderInstance::ScrollAnchor{.lineNumber = anchor->lineNumber,
                                                      .offset = anchor->offsetWithinAnchor};
  }
  return rendered::NoteRenderInstance::ScrollTop{};
}

// The cache, link index and vault manager are handed out as plain pointers, so the caller must
// keep `deps` or a copy of it alive while a note may use them. Without a cache the two fresh-note
// functions stay unset.
rendered::RenderDependencies renderDependencies(const shell::Dependencies& deps) {
  rendered::RenderDependencies result;
  result.parsedNoteCache = deps.parsedNoteCache.get();
  if (deps.parsedNoteCache) {
    // The functions hold the cache weakly: they do not prolong its life, and once it is gone they
    // answer null or `nullopt`. Locking keeps it alive for the length of one call.
    std::weak_ptr<vault::ParsedNoteCache> weakCache = deps.parsedNoteCache;
    result.freshNote = [weakCache](kf::TextView path) -> std::shared_ptr<const sync::ParsedNote> {
      const auto cache = weakCache.lock();
      return cache ? cache->freshNote(path) : nullptr;
    };
    result.freshGeneration = [weakCache](kf::TextView path) -> std::optional<uint64_t> {
      const auto cache = weakCache.lock();
      return cache ? cache->freshGeneration(path) : std::nullopt;
    };
  }
  result.displayPreferenceStore = deps.displayPreferenceStore;
  result.noteLinkIndex = deps.noteLinkIndex.get();
  result.vaultManager = deps.vaultManager.get();
  return result;
}

NoteWindowRenderHost::NoteWindowRenderHost(int64_t capacity) : host_(capacity) {
  aliveChanged_ = host_.aliveInstances.changed().connect([this] { prunePorts(); });
}

// Disconnected before the members are destroyed, so that a late change of the live notes cannot
// run `prunePorts` on a half-destroyed object.
NoteWindowRenderHost::~NoteWindowRenderHost() { aliveChanged_.disconnect(); }

std::shared_ptr<editor::NoteRenderInstance> NoteWindowRenderHost::portFor(
    const rendered::NoteRenderInstancePtr& instance) const {
  if (!instance) return nullptr;
  // Indexing adds an empty entry for a note seen for the first time, which is then filled. Later
  // calls find it, so the same note gives the same port whether reached through `aliveInstances`
  // or `activeRenderInstance`.
  auto& port = ports_[instance.get()];
  if (!port) port = std::make_shared<rendered::EditorRenderInstancePort>(instance);
  return port;
}

void NoteWindowRenderHost::prunePorts() {
  const auto& alive = host_.aliveInstances.get();
  // Entries are keyed by the note's address, which is compared here and not dereferenced. One left
  // behind could be mistaken for a new note allocated at the same address, which would then be
  // given the old port.
  std::erase_if(ports_, [&](const auto& entry) {
    return std::none_of(alive.begin(), alive.end(),
                        [&](const auto& instance) { return instance.get() == entry.first; });
  });
}

std::vector<std::shared_ptr<editor::NoteRenderInstance>> NoteWindowRenderHost::aliveInstances()
    const {
  std::vector<std::shared_ptr<editor::NoteRenderInstance>> result;
  for (const auto& instance : host_.aliveInstances.get()) result.push_back(portFor(instance));
  return result;
}

std::shared_ptr<editor::NoteRenderInstance> NoteWindowRenderHost::activeRenderInstance() const {
  return portFor(host_.activeRenderInstance());
}

std::optional<kf::Text> NoteWindowRenderHost::activeVaultPath() const {
  return host_.activeVaultPath.get();
}

void NoteWindowRenderHost::setVaultSettings(const vault::VaultSettings& settings) {
  host_.setVaultSettings(settings);
}

void NoteWindowRenderHost::reloadActiveFromVault() {
  // The file changed under the note: chunk it afresh even where the items look the same.
  if (const auto active = host_.activeRenderInstance()) active->reloadFromVault(true);
}

kf::Task<void> NoteWindowRenderHost::reloadActiveFromVaultNow() {
  // The note holds itself across the read; nothing of this host is used after it.
  if (const auto active = host_.activeRenderInstance()) co_await active->reloadFromVaultNow();
}

void NoteWindowRenderHost::reloadActiveFromParsedNote() {
  if (const auto active = host_.activeRenderInstance()) active->reloadFromVault(false);
}

void NoteWindowRenderHost::mediaChanged(const std::filesystem::path& path) {
  const auto active = host_.activeRenderInstance();
  // Only the file name is looked up, so a change to `images/cat.png` is checked as `cat.png`,
  // whatever its folder. A match raises the counter, say from 4 to 5, and the changed value is the
  // signal to refresh.
  if (!active || !active->referencesMedia(kf::toUtf16(path.filename().string()))) return;
  active->mediaRefreshGeneration.set(active->mediaRefreshGeneration.get() + 1);
}

void NoteWindowRenderHost::dropInactiveInstances() { host_.dropInactiveInstances(); }

void NoteWindowRenderHost::refreshActiveMedia() {
  const auto active = host_.activeRenderInstance();
  if (active) active->mediaRefreshGeneration.set(active->mediaRefreshGeneration.get() + 1);
}

void NoteWindowRenderHost::activateRenderInstance(const kf::Text& vaultPath,
                                                  const shell::Dependencies& deps,
                                                  const std::optional<ScrollRestore>& restore) {
  // Retired services are let go here, at the next activation after their last note is gone, not at
  // the moment it goes.
  std::erase_if(retired_, [](const RetiredServices& retired) {
    return std::ranges::all_of(retired.notes, [](const auto& note) { return note.expired(); });
  });
  // Another vault's services (the vault changed): the live notes show the old vault's files, so
  // every one is released, after its scroll position was saved, and the note is built afresh
  // even when the new vault has one at the same path. A released note may still be held (by the
  // pane, until it follows) with a load under way that reads the old services through plain
  // pointers: those stay until no such note is left.
  if (deps_ && *deps_ != deps) {
    // The notes must be recorded before the unload empties the list. They are held weakly, so the
    // record keeps the old services alive but not the notes. If two notes were live and the pane
    // still holds one, the services stay; once that one has gone too, the sweep above drops them.
    RetiredServices retired{.deps = *deps_, .notes = {}};
    for (const auto& instance : host_.aliveInstances.get()) retired.notes.push_back(instance);
    host_.unloadAllInstances();
    if (!retired.notes.empty()) retired_.push_back(std::move(retired));
  }
  // Stored before the call below, so that the plain pointers given to the note come from services
  // this object keeps alive.
  deps_ = deps;
  // Stays empty when the caller gave no restore, which is different from an explicit restore to
  // the top.
  std::optional<rendered::NoteRenderInstance::ScrollRestore> renderedRestore;
  if (restore) renderedRestore = renderedScrollRestore(*restore);
  host_.activateRenderInstance(vaultPath, renderDependencies(*deps_), std::move(renderedRestore));
}

void NoteWindowRenderHost::setSessionState(std::weak_ptr<editor::NoteSessionState> sessionState) {
  host_.setSessionState(std::move(sessionState));
}

void NoteWindowRenderHost::setNoteModel(std::weak_ptr<editor::NoteModel> noteModel) {
  host_.setNoteModel(std::move(noteModel));
}

void NoteWindowRenderHost::seedScrollRestore(const ScrollRestore& restore) {
  if (const auto active = host_.activeRenderInstance()) {
    active->seedScrollRestore(renderedScrollRestore(restore));
  }
}

void NoteWindowRenderHost::captureScrollPositionNow() {
  if (const auto active = host_.activeRenderInstance()) {
    // The position is captured right below, so a delayed capture still waiting would only repeat
    // the work later.
    active->captureDebouncer.cancel();
    active->captureScrollAnchor();
  }
}

std::shared_ptr<const document::DocumentNode> NoteWindowRenderHost::activeDocument() const {
  const auto active = host_.activeRenderInstance();
  return active ? active->lastDocument : nullptr;
}

markup::MetadataValues NoteWindowRenderHost::activeUserMetadata() const {
  const auto active = host_.activeRenderInstance();
  return active ? active->userMetadata.get() : markup::MetadataValues::empty();
}

rendered::NoteScrollMotion* NoteWindowRenderHost::motion() const {
  return scrollMotion ? scrollMotion() : nullptr;
}

void NoteWindowRenderHost::hotkeyScroll(double delta) {
  if (auto* motion = this->motion()) motion->hotkeyScroll(delta);
}

void NoteWindowRenderHost::beginHoldScroll(int64_t direction) {
  // Only the sign counts: -5 becomes -1 and 3 becomes 1, while 0 counts as forward.
  if (auto* motion = this->motion()) motion->hotkeyHoldGlide(direction < 0 ? -1 : 1);
}

void NoteWindowRenderHost::endHoldScroll() {
  if (auto* motion = this->motion()) motion->scrollKeyReleased();
}

std::optional<std::filesystem::path> NoteWindowRenderHost::vaultURL() const {
  // Before the first activation there are no services to ask.
  if (!deps_ || !deps_->vaultManager) return std::nullopt;
  return deps_->vaultManager->vaultURL();
}

rendered::RenderedExportContext NoteWindowRenderHost::exportContext() const {
  return {.settings = rendered::ExportSettings::current(),
          .vaultURL = vaultURL(),
          .services = {.tableCells = &rendered::tables::ExportedTableCells::shared()}};
}

std::optional<std::string> NoteWindowRenderHost::renderedMarkdown() const {
  const auto active = host_.activeRenderInstance();
  if (!active) return std::nullopt;
  return kf::toUtf8(rendered::renderedMarkdown(*active, {}, exportContext()));
}

std::optional<std::string> NoteWindowRenderHost::renderedHTML() const {
  const auto active = host_.activeRenderInstance();
  if (!active) return std::nullopt;
  return kf::toUtf8(rendered::renderedHTML(
      *active, interchange::FootnoteLoweringPolicy::passthrough(), exportContext()));
}

ExportRenderer NoteWindowRenderHost::activeExportRenderer() const {
  const auto active = host_.activeRenderInstance();
  if (!active) return {};
  // The renderer holds the note weakly, so keeping it does not keep the note alive. The settings
  // and vault location are fixed when it is made, whereas the note's content is read at each call.
  return [weak = std::weak_ptr<rendered::NoteRenderInstance>(active), context = exportContext()](
             const rendered::RenderedMarkdownRequest& request) -> std::optional<ExportRendering> {
    // The lock holds the note through all the parts below; if the note is gone there is no
    // rendering.
    const auto instance = weak.lock();
    if (!instance) return std::nullopt;
    return ExportRendering{
        .markdown = rendered::renderedMarkdown(*instance, request, context),
        .html = rendered::renderedHTML(*instance, request.footnotePolicy, context),
        .sections = rendered::exportSections(*instance, request.footnotePolicy,
                                             context.settings.prefixMapping),
        .findDirectives = instance->findDirectives.get(),
        .vaultURL = context.vaultURL};
  };
}

void NoteWindowRenderHost::setActiveSectionsCollapsed(bool collapsed) {
  if (const auto active = host_.activeRenderInstance()) active->setAllSectionsCollapsed(collapsed);
}

void NoteWindowRenderHost::restartActiveTimers(editor::NoteSessionState& sessionState) {
  if (const auto active = host_.activeRenderInstance()) active->restartTimers(sessionState);
}

void NoteWindowRenderHost::reresolveActiveNoteLinks() {
  if (const auto active = host_.activeRenderInstance()) active->refreshNoteLinks();
}

void NoteWindowRenderHost::noteDidRename(const kf::Text& oldPath, const kf::Text& newPath) {
  // Ports are keyed by note and not by path, so a rename needs no change to them.
  host_.noteDidRename(oldPath, newPath);
}

}  // namespace kestrow::window
