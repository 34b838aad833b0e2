/*
 * Runs the mouse module against a fake driver that logs each call and byte write as text, such as
 * "fn7 71..568" or "byte6". The tests compare whole logs, so they fix the order of the steps as
 * well as their presence. Program end is played by running the termination handlers by hand, which
 * lets a test inspect the log and the record afterwards.
 */
#include "plotlib/mouse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/absent_mouse_driver.h"
#include "support/fake_mouse_driver.h"

namespace micropinch {

namespace {

struct MouseRig {
  FakeMouseDriver driver;
  TerminationHandlers handlers;
  // Declared last because it points at the two members above, which are thus constructed before it
  // and destroyed after it.
  MouseSupport mouse{&driver, &handlers};
  void Start() {
    MouseStartup(mouse);
    // Drops the reset call made by detection, so that expected logs begin with what the test
    // itself does.
    driver.log.clear();
  }
  void EndProgram() { handlers.RunAll(); }
};

TEST(Mouse, DetectionNeedsAVectorRealCodeAndTheResetAnswer) {
  struct Case {
    bool vectorNull;
    uint8_t firstByte;
    bool answersReset;
    bool present;
    size_t calls;
  } cases[] = {
      {true, 0x55, true, false, 0},    // null vector: the driver is not even called
      {false, 0xCF, true, false, 0},   // vector at a bare IRET
      {false, 0x55, false, false, 1},  // reset does not answer FFFFh
      {false, 0x55, true, true, 1},
  };
  for (const Case& c : cases) {
    FakeMouseDriver d;
    d.vectorNull = c.vectorNull;
    d.firstByte = c.firstByte;
    d.answersReset = c.answersReset;
    EXPECT_EQ(MouseDetect(d), c.present);
    EXPECT_EQ(d.log.size(), c.calls);
  }
}

TEST(Mouse, WithoutADriverNothingIsInstalledAndNothingHappens) {
  MouseRig rig;
  // Set before Start, since detection happens there and its result is kept for the rest of the
  // run.
  rig.driver.vectorNull = true;
  rig.Start();
  EXPECT_FALSE(rig.mouse.mousePresent);
  MouseSetXRange(rig.mouse, 0, 639);
  MouseSetYRange(rig.mouse, 0, 479);
  MouseGraphicsNotify(rig.mouse, 7, 0);
  MouseRestoreVideoMode(rig.mouse);
  rig.EndProgram();
  EXPECT_TRUE(rig.driver.log.empty());
  EXPECT_EQ(rig.driver.videoMode, 7);
  // Still the field's initial 0, as no handler was installed to give it an id.
  EXPECT_EQ(rig.mouse.exitHandler, 0);
}

TEST(Mouse, TheHostHasNoMouseDriver) {
  AbsentMouseDriver host;
  TerminationHandlers handlers;
  MouseSupport mouse{&host, &handlers};
  MouseStartup(mouse);
  EXPECT_FALSE(mouse.mousePresent);
}

TEST(Mouse, RangesGoToTheDriverInAbsolutePixels) {
  MouseRig rig;
  rig.Start();
  MouseSetXRange(rig.mouse, 71, 568);
  MouseSetYRange(rig.mouse, 46, 313);
  EXPECT_EQ(rig.driver.log, (std::vector<std::string>{"fn7 71..568", "fn8 46..313"}));
}

TEST(Mouse, ProgramEndHidesTheCursor) {
  MouseRig rig;
  rig.Start();
  rig.EndProgram();
  EXPECT_EQ(rig.driver.log, (std::vector<std::string>{"fn2"}));
}

TEST(Mouse, HerculesGraphicsSetsByteSixAndResetsTheDriver) {
  MouseRig rig;
  rig.Start();
  MouseGraphicsNotify(rig.mouse, 7, 0);
  EXPECT_EQ(rig.driver.videoMode, 6);
  MouseGraphicsNotify(rig.mouse, 7, 1);
  EXPECT_EQ(rig.driver.videoMode, 5);
  // The byte must precede each reset, because the driver takes its screen from the byte during the
  // reset.
  EXPECT_EQ(rig.driver.log, (std::vector<std::string>{"byte6", "fn0", "byte5", "fn0"}));
}

TEST(Mouse, ProgramEndWithHerculesGraphicsOpenRestoresTheByteBeforeHidingTheCursor) {
  MouseRig rig;
  rig.Start();
  MouseGraphicsNotify(rig.mouse, 7, 0);
  rig.driver.log.clear();
  rig.EndProgram();
  // The Hercules handler was installed after the exit handler yet runs first, so this also pins
  // down that handlers run in reverse order of installation.
  EXPECT_EQ(rig.driver.log, (std::vector<std::string>{"byte7", "fn2"}));
  EXPECT_FALSE(rig.mouse.herculesHookInstalled);
}

TEST(Mouse, SeveralWindowsKeepTheByteFoundBeforeTheFirstChange) {
  MouseRig rig;
  rig.Start();
  for (int window = 0; window < 4; ++window) MouseGraphicsNotify(rig.mouse, 7, 0);
  // After the first window the byte is 6; saving it again on windows two to four would leave 6
  // here instead of 7.
  EXPECT_EQ(rig.mouse.savedVideoMode, 7);
  MouseRestoreVideoMode(rig.mouse);
  EXPECT_EQ(rig.driver.videoMode, 7);
}

TEST(Mouse, ClosingGraphicsRemovesTheHerculesHandlerAndReopeningInstallsItAgain) {
  MouseRig rig;
  rig.Start();
  MouseGraphicsNotify(rig.mouse, 7, 0);
  MouseRestoreVideoMode(rig.mouse);
  // Restoring leaves the old id in the record, so it can still be read here to ask whether that
  // handler is gone.
  const auto first = rig.mouse.herculesHandler;
  EXPECT_FALSE(rig.handlers.Installed(first));
  MouseRestoreVideoMode(rig.mouse);  // a second restore finds nothing to do
  // A value other than the first 7 shows that reopening saves again: a stale save would log
  // "byte7" at program end.
  rig.driver.videoMode = 2;          // whatever the text mode is now
  MouseGraphicsNotify(rig.mouse, 7, 0);
  EXPECT_TRUE(rig.handlers.Installed(rig.mouse.herculesHandler));
  rig.driver.log.clear();
  rig.EndProgram();
  EXPECT_EQ(rig.driver.log, (std::vector<std::string>{"byte2", "fn2"}));
}

TEST(Mouse, OtherAdaptersNeverTouchTheByte) {
  // Driver 7, the Hercules adapter, is left out. For the others only the exit handler acts, hence
  // the lone "fn2" in the log.
  for (int driver : {1, 2, 3, 4, 5, 6, 8, 9, 10}) {
    MouseRig rig;
    rig.Start();
    MouseGraphicsNotify(rig.mouse, driver, 0);
    MouseGraphicsNotify(rig.mouse, driver, 1);
    MouseRestoreVideoMode(rig.mouse);
    rig.EndProgram();
    EXPECT_EQ(rig.driver.videoMode, 7) << driver;
    EXPECT_EQ(rig.driver.log, (std::vector<std::string>{"fn2"})) << driver;
  }
}

}  // namespace

}  // namespace micropinch
