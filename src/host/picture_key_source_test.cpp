/*
 * Checks how PictureKeySource joins the keys of a terminal and a picture window, and when it
 * presents the picture. KeyRig connects a FramebufferDevice to a fake terminal and a fake window;
 * the window logs what it is told, and the tests compare that log and the order of the keys. When
 * both queues are empty, the window's third wait types a key at the terminal, so that a waiting
 * test comes to an end.
 */
#include "host/picture_key_source.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace micropinch {

namespace {

// Keys typed at the terminal, taken in order.
class FakeTerminal : public KeySource {
 public:
  std::deque<PcKey> keys;
  bool KeyReady() override { return !keys.empty(); }
  std::optional<PcKey> WaitKey() override {
    if (keys.empty()) return std::nullopt;
    PcKey k = keys.front();
    keys.pop_front();
    return k;
  }
};

// A window: writes down what it is told and hands out the keys pressed in it.
class FakeWindow : public PicturePresenter {
 public:
  std::vector<std::string> log;
  std::deque<PcKey> keys;
  bool shown = false;
  std::string failure;  // non-empty: presenting fails with it
  // Counts the waits over the window's whole life: only the third types a key, so a rig supplies
  // one idle wait, not two.
  int waits = 0;

  void GraphicsOpened(int width, int height) override {
    shown = true;
    log.push_back("open " + std::to_string(width) + "x" + std::to_string(height));
  }
  void GraphicsClosed() override {
    shown = false;
    log.push_back("close");
  }
  bool Present(const PictureView& picture, std::string* error) override {
    // Logs the colour of the top left pixel, the one DrawDot sets, so that an entry tells which
    // drawing was presented.
    log.push_back("present " + std::to_string(picture.At(0, 0)));
    *error = failure;
    return failure.empty();
  }
  bool TakesKeys() const override { return shown; }
  std::optional<PcKey> PollKey() override {
    if (keys.empty()) return std::nullopt;
    PcKey k = keys.front();
    keys.pop_front();
    return k;
  }
  void WaitForEvent(int) override {
    // Nothing arrives in the window while the test waits: a terminal key does.
    if (++waits == 3) terminalAfterWaits->keys.push_back(PcKey{'t', 0});
  }
  FakeTerminal* terminalAfterWaits = nullptr;
};

struct KeyRig {
  FramebufferDevice device;
  FakeTerminal terminal;
  FakeWindow window;
  std::vector<std::string> errors;
  // Declared last because it refers to the members above: it is built after them and destroyed
  // before them.
  PictureKeySource keys{terminal, device, window,
                        [this](const std::string& e) { errors.push_back(e); }};
  KeyRig() {
    device.SetPresenter(&window);
    window.terminalAfterWaits = &terminal;
  }
  void OpenGraphics() {
    int driver = 0, mode = 0;
    device.InitGraph(driver, mode, "");
  }
  void DrawDot(int colour) {
    device.SetColor(colour);
    device.Line(0, 0, 0, 0);
  }
  char Key() {
    auto k = keys.WaitKey();
    // '?' stands for ended input. A key without a character would come out as character 0, so a
    // test that needs the scan code calls WaitKey itself.
    return k ? static_cast<char>(k->character) : '?';
  }
};

TEST(PictureKeySource, TheDeviceTellsThePresenterWhenGraphicsStartsAndEnds) {
  KeyRig rig;
  rig.OpenGraphics();
  // A change of mode is told as a second open, with no close in between.
  rig.device.SetGraphMode(1);
  rig.device.CloseGraph();
  EXPECT_EQ(rig.window.log, (std::vector<std::string>{"open 640x480", "open 640x350", "close"}));
}

TEST(PictureKeySource, InTextModeKeysComeFromTheTerminalAndNothingIsPresented) {
  KeyRig rig;
  rig.terminal.keys = {PcKey{'a', 0}, PcKey{0, scan::kF1}};
  EXPECT_EQ(rig.Key(), 'a');
  auto f1 = rig.keys.WaitKey();
  ASSERT_TRUE(f1);
  EXPECT_EQ(f1->scan, scan::kF1);
  EXPECT_TRUE(rig.window.log.empty());
  EXPECT_FALSE(rig.keys.WaitKey());  // the terminal's input has ended
}

TEST(PictureKeySource, WaitingAfterDrawingPresentsThePictureOnce) {
  KeyRig rig;
  rig.OpenGraphics();
  rig.DrawDot(5);
  rig.window.keys = {PcKey{'x', 0}, PcKey{'y', 0}, PcKey{'z', 0}};
  EXPECT_EQ(rig.Key(), 'x');
  EXPECT_EQ(rig.Key(), 'y');  // nothing drawn in between: not presented again
  rig.DrawDot(9);
  EXPECT_EQ(rig.Key(), 'z');
  EXPECT_EQ(rig.window.log, (std::vector<std::string>{"open 640x480", "present 5", "present 9"}));
}

TEST(PictureKeySource, TerminalKeysWorkWhileTheWindowIsShown) {
  KeyRig rig;
  rig.OpenGraphics();
  EXPECT_EQ(rig.Key(), 't');  // arrives at the terminal while the window stays quiet
  rig.terminal.keys = {PcKey{'u', 0}};
  rig.window.keys = {PcKey{'w', 0}};
  EXPECT_EQ(rig.Key(), 'w');  // the window is asked first
  EXPECT_EQ(rig.Key(), 'u');
}

TEST(PictureKeySource, KeyReadySeesWindowKeysWithoutLosingThem) {
  KeyRig rig;
  rig.OpenGraphics();
  EXPECT_FALSE(rig.keys.KeyReady());
  rig.window.keys = {PcKey{'k', 0}};
  EXPECT_TRUE(rig.keys.KeyReady());
  // PollKey removes the key from the fake window, so a source that polls to answer KeyReady has to
  // keep that key; this second call and the read after it check that it does.
  EXPECT_TRUE(rig.keys.KeyReady());
  EXPECT_EQ(rig.Key(), 'k');
}

TEST(PictureKeySource, APresenterFailureIsReportedOncePerMessage) {
  KeyRig rig;
  rig.OpenGraphics();
  rig.window.failure = "disk full";
  rig.window.keys = {PcKey{'1', 0}, PcKey{'2', 0}, PcKey{'3', 0}};
  rig.DrawDot(1);
  rig.Key();
  // This presentation fails with the same text as the one before and adds no report; the third
  // fails with a new text and does, so three failures give two reports.
  rig.DrawDot(2);
  rig.Key();
  rig.window.failure = "gone";
  rig.DrawDot(3);
  rig.Key();
  EXPECT_EQ(rig.errors, (std::vector<std::string>{"disk full", "gone"}));
}

TEST(PictureKeySource, AfterCloseGraphKeysComeFromTheTerminalAgain) {
  KeyRig rig;
  rig.OpenGraphics();
  rig.DrawDot(4);
  // The dot was drawn but no key was waited for before graphics closed, so the log holds no
  // "present 4".
  rig.device.CloseGraph();
  rig.terminal.keys = {PcKey{'n', 0}};
  EXPECT_EQ(rig.Key(), 'n');
  EXPECT_EQ(rig.window.log, (std::vector<std::string>{"open 640x480", "close"}));
}

}  // namespace

}  // namespace micropinch
