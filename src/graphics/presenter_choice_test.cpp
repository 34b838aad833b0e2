/*
 * Checks the choice between window and files for combinations of display, plots directory and
 * permission for windows. A rig builds the options with an opener that hands out a fake window or
 * fails on request. The tests then look at the message, at how often a window was asked for, and
 * at what presenting a picture does to the fake window and the plots directory.
 */
#include "graphics/presenter_choice.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fake_window.h"
#include "support/png_read_back.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// The plots path is built from scratch, so scratch must stay declared before it. The window
// pointer is good only while the returned choice lives.
struct ChoiceRig {
  TempDirectory scratch{"plots"};
  std::filesystem::path plots = scratch.path / "plots";  // made by the PNG files' presenter
  FakeWindow* window = nullptr;  // the window opened last, owned by the choice
  int windowsOpened = 0;
  std::string windowError;  // non-empty: opening the window fails with it

  PresenterChoice Choose(bool display, bool withPlots, bool windowAllowed = true) {
    PresenterOptions o;
    o.displayAvailable = display;
    o.windowAllowed = windowAllowed;
    if (withPlots) o.plotsDirectory = plots.string();
    // Counts the attempt before it can fail, so a count of zero means that no window was asked
    // for.
    o.openWindow = [this](std::string* error) -> std::unique_ptr<PicturePresenter> {
      ++windowsOpened;
      if (!windowError.empty()) {
        *error = windowError;
        return nullptr;
      }
      auto opened = std::make_unique<FakeWindow>();
      window = opened.get();
      return opened;
    };
    return ChoosePresenter(o);
  }
  // Presents a 2 x 1 picture; true when it became the first PNG file of the plots folder.
  bool PresentWritesAFile(PicturePresenter& p) {
    // A second call would find the file left by the first, so this proves something only once per
    // rig.
    uint8_t pixels[2] = {3, 12};
    std::string error;
    EXPECT_TRUE(p.Present(PictureView{2, 1, pixels, {}}, &error)) << error;
    return ReadPngFile((plots / "picture-01.png").string()).ok;
  }
};

TEST(PresenterChoice, ADisplayGivesTheWindowAlone) {
  ChoiceRig rig;
  PresenterChoice c = rig.Choose(true, false);
  EXPECT_TRUE(c.message.empty());
  ASSERT_NE(rig.window, nullptr);
  EXPECT_EQ(c.presenter.get(), rig.window);  // the window itself, nothing around it
  c.presenter->GraphicsOpened(640, 480);
  EXPECT_TRUE(c.presenter->TakesKeys());
  std::string error;
  uint8_t pixel = 0;
  c.presenter->Present(PictureView{1, 1, &pixel, {}}, &error);
  EXPECT_EQ(rig.window->presents, 1);
}

TEST(PresenterChoice, ADisplayAndAPlotsFolderGiveTheWindowAndFiles) {
  ChoiceRig rig;
  PresenterChoice c = rig.Choose(true, true);
  EXPECT_TRUE(c.message.empty());
  ASSERT_NE(rig.window, nullptr);
  c.presenter->GraphicsOpened(640, 480);
  EXPECT_TRUE(c.presenter->TakesKeys());  // the window's keys come through
  EXPECT_TRUE(rig.PresentWritesAFile(*c.presenter));
  EXPECT_EQ(rig.window->presents, 1);
}

TEST(PresenterChoice, NoDisplayGivesFilesAndOneLineSayingWhere) {
  ChoiceRig rig;
  PresenterChoice c = rig.Choose(false, true);
  // Without a display the opener is not even called.
  EXPECT_EQ(rig.windowsOpened, 0);
  c.presenter->GraphicsOpened(640, 480);
  EXPECT_FALSE(c.presenter->TakesKeys());
  EXPECT_EQ(c.message, "No display: the pictures are written as PNG files " +
                           (rig.plots / "plot-rRR-pPP.png").string());
  EXPECT_TRUE(rig.PresentWritesAFile(*c.presenter));
}

TEST(PresenterChoice, WithoutAPlotsFolderFilesGoToTheCurrentDirectory) {
  ChoiceRig rig;
  // Only the message is checked: presenting here would write into the directory the tests run in.
  PresenterChoice c = rig.Choose(false, false);
  EXPECT_EQ(c.message, "No display: the pictures are written as PNG files " +
                           (std::filesystem::current_path() / "plot-rRR-pPP.png").string());
}

TEST(PresenterChoice, AWindowThatFailsToOpenFallsBackToFilesAndSaysWhy) {
  ChoiceRig rig;
  rig.windowError = "cannot open display :99";
  PresenterChoice c = rig.Choose(true, true);
  // One try and no second; its error text takes the place of "No display" in the message.
  EXPECT_EQ(rig.windowsOpened, 1);
  EXPECT_EQ(c.message,
            "No picture window (cannot open display :99): the pictures are written as "
            "PNG files " +
                (rig.plots / "plot-rRR-pPP.png").string());
  EXPECT_TRUE(rig.PresentWritesAFile(*c.presenter));
}

TEST(PresenterChoice, WhereNoWindowIsWantedThePlotsFolderNeedsNoMessage) {
  ChoiceRig rig;
  // A display is there, so it is the third argument alone that keeps the window away.
  PresenterChoice c = rig.Choose(true, true, false);
  EXPECT_EQ(rig.windowsOpened, 0);
  EXPECT_TRUE(c.message.empty());
  EXPECT_TRUE(rig.PresentWritesAFile(*c.presenter));
}

}  // namespace

}  // namespace micropinch
