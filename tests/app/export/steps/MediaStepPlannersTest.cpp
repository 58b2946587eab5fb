#include <fstream>

#include <gtest/gtest.h>

#include "app/export/steps/URLSchemeExportManager.h"
#include "platform/base/Log.h"
#include "platform/base/Uuid.h"

namespace kestrow::exporting {
namespace {

namespace fs = std::filesystem;
using Manager = URLSchemeExportManager;

class MediaStepPlannersTest : public ::testing::Test {
 protected:
  MediaStepPlannersTest()
      : root_(fs::temp_directory_path() / ("kestrow-steps-" + kf::Uuid::random().string())) {
    fs::create_directories(root_ / "kestrow-media");
  }
  ~MediaStepPlannersTest() override { fs::remove_all(root_); }

  // A file of `size` bytes in the media folder; its path.
  fs::path file(const std::string& name, uintmax_t size) {
    const fs::path path = root_ / "kestrow-media" / name;
    std::ofstream(path) << "x";
    fs::resize_file(path, size);
    return path;
  }
  kf::Text link(const fs::path& path) { return u"![](file://" + kf::toUtf16(path.string()) + u")"; }
  kf::Text note(const fs::path& path) { return u"Intro\n\n" + link(path) + u"\n\nOutro"; }
  std::vector<fs::path> roots() const { return {root_ / "kestrow-media"}; }

  fs::path root_;
};

MediaDrop dropped(kf::Text name, MediaDrop::Reason reason, kf::Text detail = {}) {
  return {.filename = std::move(name), .reason = reason, .detail = std::move(detail)};
}

TEST_F(MediaStepPlannersTest, cutsAnImageOutOfTheTextInEachVariant) {
  const fs::path image = file("x.png", 10000);
  const kf::Text text = note(image);
  const std::vector<ExportStep> interleaved = {TextStep{u"Intro"}, FileStep{image, u"x.png"},
                                               TextStep{u"Outro"}};
  EXPECT_EQ(Manager::inlineFileSteps(text, stepFileSizeLimit, roots()),
            (MediaStepPlan{.flag = true, .steps = interleaved}));
  EXPECT_EQ(Manager::splitImageSteps(text, INT64_MAX, roots()),
            (MediaStepPlan{.flag = true, .steps = interleaved}));
  // The removal leaves four line feeds, which collapse to three.
  EXPECT_EQ(Manager::attachmentSteps(text, stepFileSizeLimit, roots()),
            (MediaStepPlan{.flag = true,
                           .steps = {FileStep{image, u"x.png"}, TextStep{u"Intro\n\n\nOutro"}}}));
  // At the edges no empty text step is made.
  EXPECT_EQ(Manager::inlineFileSteps(link(image) + u"\n", stepFileSizeLimit, roots()).steps,
            (std::vector<ExportStep>{FileStep{image, u"x.png"}}));
}

TEST_F(MediaStepPlannersTest, leavesATextWithoutLocalMediaAlone) {
  const kf::Text text = u"A ![](file://host/x.png) and ![a]b](file:///x.png)\n\n\n\n";
  for (const MediaStepPlan& plan :
       {Manager::inlineFileSteps(text, 10, roots()), Manager::attachmentSteps(text, 10, roots()),
        Manager::splitImageSteps(text, 10, roots())}) {
    EXPECT_EQ(plan, (MediaStepPlan{.steps = {TextStep{text}}}));
  }
}

TEST_F(MediaStepPlannersTest, dropsAnOversizedFileWithItsSize) {
  const fs::path image = file("big.png", 5000000);
  const kf::Text text = note(image);
  const MediaDrop big = dropped(u"big.png", MediaDrop::Reason::oversized, u"4.8 MB");
  const kf::LogCapture log;
  EXPECT_EQ(Manager::attachmentSteps(text, stepFileSizeLimit, roots()),
            (MediaStepPlan{.steps = {TextStep{u"Intro\n\n\nOutro"}}, .drops = {big}}));
  EXPECT_EQ(Manager::inlineFileSteps(text, stepFileSizeLimit, roots()),
            (MediaStepPlan{
                .flag = true, .steps = {TextStep{u"Intro"}, TextStep{u"Outro"}}, .drops = {big}}));
  ASSERT_FALSE(log.messages().empty());
  EXPECT_EQ(log.messages()[0], "Skipping oversized file (<private> MB): <private>");
  // The Craft planner reports it as missing, as it does a file that is not there.
  const kf::Text withMissing = text + link(root_ / "kestrow-media" / "gone.png");
  EXPECT_EQ(Manager::splitImageSteps(withMissing, stepFileSizeLimit, roots()).drops,
            (std::vector<MediaDrop>{dropped(u"big.png", MediaDrop::Reason::missingFile),
                                    dropped(u"gone.png", MediaDrop::Reason::missingFile)}));
}

TEST_F(MediaStepPlannersTest, takesFileKindsByVariant) {
  const fs::path movie = file("clip.mov", 100);
  const fs::path upper = file("PHOTO.JPG", 100);
  const kf::Text text = link(movie) + u"\n" + link(upper);
  EXPECT_EQ(Manager::inlineFileSteps(text, stepFileSizeLimit, roots()).steps,
            (std::vector<ExportStep>{FileStep{movie, u"clip.mov"}, FileStep{upper, u"PHOTO.JPG"}}));
  const std::vector<MediaDrop> movieDropped = {
      dropped(u"clip.mov", MediaDrop::Reason::unsupportedFormat)};
  EXPECT_EQ(Manager::attachmentSteps(text, stepFileSizeLimit, roots()),
            (MediaStepPlan{.flag = true,
                           .steps = {FileStep{upper, u"PHOTO.JPG"}, TextStep{u""}},
                           .drops = movieDropped}));
  EXPECT_EQ(Manager::splitImageSteps(text, stepFileSizeLimit, roots()),
            (MediaStepPlan{
                .flag = true, .steps = {FileStep{upper, u"PHOTO.JPG"}}, .drops = movieDropped}));
}

TEST_F(MediaStepPlannersTest, sendsNothingFromOutsideTheVaultAndReportsMissingFiles) {
  const kf::Text outside = u"![](file:///etc/passwd)";
  const std::vector<MediaDrop> noAccess = {dropped(u"passwd", MediaDrop::Reason::noFolderAccess)};
  EXPECT_EQ(Manager::inlineFileSteps(outside, stepFileSizeLimit, roots()),
            (MediaStepPlan{.flag = true, .drops = noAccess}));
  // An image outside is refused as well; any other kind is refused for its kind first.
  const fs::path outsideImage = root_ / "x.png";
  std::ofstream(outsideImage) << "x";
  EXPECT_EQ(Manager::splitImageSteps(link(outsideImage), stepFileSizeLimit, roots()).drops,
            (std::vector<MediaDrop>{dropped(u"x.png", MediaDrop::Reason::noFolderAccess)}));
  EXPECT_EQ(Manager::attachmentSteps(outside, stepFileSizeLimit, roots()).drops,
            (std::vector<MediaDrop>{dropped(u"passwd", MediaDrop::Reason::unsupportedFormat)}));

  const kf::Text missing = link(root_ / "kestrow-media" / "gone.png");
  const std::vector<MediaDrop> gone = {dropped(u"gone.png", MediaDrop::Reason::missingFile)};
  EXPECT_EQ(Manager::inlineFileSteps(missing, stepFileSizeLimit, roots()),
            (MediaStepPlan{.flag = true, .drops = gone}));
  EXPECT_EQ(Manager::attachmentSteps(missing, stepFileSizeLimit, roots()),
            (MediaStepPlan{.steps = {TextStep{u""}}, .drops = gone}));
}

}  // namespace
}  // namespace kestrow::exporting
