#pragma once

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/rendered/instance/NoteRenderInstance.h"
#include "app/rendered/instance/RenderInstancePorts.h"
#include "app/sync/ParsedNoteSource.h"
#include "app/vault/DisplayPreferenceStore.h"
#include "app/vault/ParsedNoteCache.h"
#include "platform/base/Stream.h"
#include "tests/app/rendered/instance/InstanceTestSupport.h"

namespace kestrow::rendered::test {

// The notes of a vault as the parsed-note cache reads them. Loads can be held back until the
// test releases them, to see what an instance shows while a parse is on its way.
class NoteShelf {
 public:
  NoteShelf() = default;
  NoteShelf(const NoteShelf&) = delete;
  NoteShelf& operator=(const NoteShelf&) = delete;

  std::map<kf::Text, kf::Text> texts;
  bool holdLoads = false;
  int loads = 0;
  vault::DisplayPreferenceStore preferences{std::nullopt};
  std::shared_ptr<vault::ParsedNoteCache> cache = vault::ParsedNoteCache::create(
      16, [this](kf::Text path) { return load(std::move(path)); },
      [](const kf::Text&) { return std::optional<kf::Date>(noteDate); });

  // Puts the note's current parse into the cache (a load then finds it fresh).
  void cacheNote(const kf::Text& path, kf::Text text) {
    texts[path] = std::move(text);
    cache->store(parsedNote(texts[path]), path);
  }
  void releaseLoads() {
    for (auto& sender : std::exchange(held_, {})) sender.send(true);
  }
  [[nodiscard]] size_t heldLoads() const { return held_.size(); }

  [[nodiscard]] RenderDependencies deps() {
    return {.parsedNoteCache = cache.get(),
            .freshNote = [cache = cache](kf::TextView path) { return cache->freshNote(path); },
            .freshGeneration =
                [cache = cache](kf::TextView path) { return cache->freshGeneration(path); },
            .displayPreferenceStore = &preferences};
  }

  static constexpr kf::Date noteDate{.secondsSinceReference = 100};
  static constexpr kf::Date parseDate{.secondsSinceReference = 200};

 private:
  static sync::ParsedNote parsedNote(kf::TextView text) {
    sync::ParsedNote note;
    note.document = parse(text).document;
    note.mtime = noteDate;
    note.parsedAt = parseDate;
    return note;
  }

  kf::Task<kf::Expected<sync::ParsedNote, kf::FileReadError>> load(kf::Text path) {
    ++loads;
    if (holdLoads) {
      const std::weak_ptr<int> alive = alive_;
      auto [released, sender] = kf::makeStream<bool>();
      held_.push_back(std::move(sender));
      (void)co_await released.next();
      // A shelf gone with the test lets its held loads fail.
      if (alive.expired()) co_return tl::unexpected(kf::FsError{.code = ECANCELED});
    }
    const auto found = texts.find(path);
    if (found == texts.end()) {
      co_return tl::unexpected(kf::FsError{.code = ENOENT, .message = "missing"});
    }
    co_return parsedNote(found->second);
  }

  std::vector<kf::StreamSender<bool>> held_;
  std::shared_ptr<int> alive_ = std::make_shared<int>();
};

// The rendered pane as the instance sees it: a scroll view at `top`, rows drawn when the test
// says so.
class FakePane final : public RenderedPaneHooks {
 public:
  bool hasScrollView() const override { return scrollView; }
  bool hasListLayout() const override { return false; }
  LiveScrollEvents* liveScrollEvents() override { return scrollView ? &scrollEvents : nullptr; }
  LiveResizeEvents* liveResizeEvents() override { return scrollView ? &resizeEvents : nullptr; }
  std::optional<WindowID> windowOfScrollView() const override { return 1; }
  std::optional<double> visibleTop() const override {
    return scrollView ? std::optional<double>(top) : std::nullopt;
  }
  void whenRowsDrawn(std::function<void()> callback) override {
    rowsDrawnCallbacks.push_back(std::move(callback));
  }
  bool hasDrawnRows() const override { return rowsDrawn; }
  void setLayoutProviders(LayoutProviders) override {}
  void setOnLegacyWheel(std::function<void()>) override {}
  void applyHeldBackFits() override {}
  void resumePrewarm() override {}
  void freezeLayoutWidth() override {}
  void endLiveResize() override {}
  void refreshEnvironment() override {}
  RowsRemeasured remeasureRows(const std::set<int64_t>&) override { return RowsRemeasured::asked; }

  // Draws a frame with the note's rows: runs the callbacks asked for so far.
  void drawRows() {
    rowsDrawn = true;
    for (auto& callback : std::exchange(rowsDrawnCallbacks, {})) callback();
  }

  bool scrollView = true;
  double top = 0;
  LiveScrollEvents scrollEvents;
  LiveResizeEvents resizeEvents;
  bool rowsDrawn = false;
  std::vector<std::function<void()>> rowsDrawnCallbacks;
};

}  // namespace kestrow::rendered::test
