/*
 * Runs PictureKeySource with a real framebuffer device, a fake window and scripted terminal keys.
 * Tests queue keys on either side, draw dots and wait for keys, then compare the keys received
 * with the window's log of open, present and close events.
 */
#include "graphics/picture_key_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_window.h"
#include "support/scripted_keys.h"

namespace micropinch {

namespace {

struct KeyRig {
  FramebufferDevice device;
  ScriptedKeys terminal;  // keys typed at the terminal
  FakeWindow window;
  std::vector<std::string> errors;
  // Declared last because it is built from the members above and its callback appends to errors.
  PictureKeySource keys{terminal, device, window,
                        [this](const std::string& e) { errors.push_back(e); }};
  KeyRig() {
    device.SetPresenter(&window);
    // Nothing arrives in the window while the test waits: a terminal key does.
    window.whileWaiting = [this](int waits) {
      // With no key on either side WaitKey would keep polling, so the third wait supplies a
      // terminal key to end it.
      if (waits == 3) terminal.Key('t');
    };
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
    return k ? static_cast<char>(k->character) : '?';
  }
};

TEST(PictureKeySource, TheDeviceTellsThePresenterWhenGraphicsStartsAndEnds) {
  KeyRig rig;
  rig.OpenGraphics();
  rig.device.SetGraphMode(1);
  rig.device.CloseGraph();
  EXPECT_EQ(rig.window.log, (std::vector<std::string>{"open 640x480", "open 640x350", "close"}));
}

TEST(PictureKeySource, InTextModeKeysComeFromTheTerminalAndNothingIsPresented) {
  KeyRig rig;
  rig.terminal.Key('a').Extended(scan::kF1);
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
  // Window keys are queued up front so that each wait returns on its first poll; the log then
  // depends only on what was drawn between waits.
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
  rig.terminal.Key('u');
  rig.window.keys = {PcKey{'w', 0}};
  // Both sides have a key ready here; 'u' stays queued at the terminal for the next wait.
  EXPECT_EQ(rig.Key(), 'w');  // the window is asked first
  EXPECT_EQ(rig.Key(), 'u');
}

TEST(PictureKeySource, KeyReadySeesWindowKeysWithoutLosingThem) {
  KeyRig rig;
  rig.OpenGraphics();
  EXPECT_FALSE(rig.keys.KeyReady());
  rig.window.keys = {PcKey{'k', 0}};
  EXPECT_TRUE(rig.keys.KeyReady());
  // The first successful call moved 'k' from the window into pending_, so this one answers from
  // there and WaitKey then hands it out.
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
  // Each wait needs a fresh dot, since an unchanged drawing is not presented and so could not fail
  // again. This second "disk full" equals the last message and stays unreported.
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
  // No key wait comes between the dot and the close, so the log holds no present entry.
  rig.device.CloseGraph();
  rig.terminal.Key('n');
  EXPECT_EQ(rig.Key(), 'n');
  EXPECT_EQ(rig.window.log, (std::vector<std::string>{"open 640x480", "close"}));
}

}  // namespace

}  // namespace micropinch
