#include "graphics/sdl_window.h"

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>

#include "graphics/framebuffer_device.h"

namespace micropinch {

namespace {

TEST(SdlWindow, ComfortableScaleFillsAtMostNineTenthsOfTheDesktop) {
  struct Case {
    int width, height, desktopWidth, desktopHeight, scale;
  } cases[] = {
      {640, 480, 1920, 1080, 2},  // 1280 x 960 fits under 1728 x 972
      {640, 480, 1600, 1200, 2}, {640, 480, 1366, 768, 1},  {640, 480, 3840, 2160, 4},
      {640, 350, 1920, 1080, 2}, {720, 348, 2560, 1440, 3}, {640, 480, 320, 200, 1},
      {640, 480, 0, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComfortableScale(c.width, c.height, c.desktopWidth, c.desktopHeight), c.scale)
        << c.width << "x" << c.height << " on " << c.desktopWidth << "x" << c.desktopHeight;
  }
}

// Waits, pumping the window's events, until ready() holds; false when it never does.
bool Eventually(const std::function<bool()>& ready) {
  for (int i = 0; i < 500; ++i) {
    SDL_PumpEvents();
    if (ready()) return true;
    SDL_Delay(10);
  }
  return ready();
}

// Opens the real window on the X server that xvfb-run starts (tests/e2e/picture_window.sh
// sets MICROPINCH_XVFB); skipped elsewhere so that a test run never puts a window on a
// developer's desktop.
class XvfbWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("MICROPINCH_XVFB"))
      GTEST_SKIP() << "runs under xvfb-run only, in the test e2e.picture_window";
    // One hold on SDL's video for the whole test program keeps the X libraries that
    // SDL loads in memory, so that the leak checker can name what they keep.
    static const bool held = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    ASSERT_TRUE(held) << SDL_GetError();
    std::string error;
    window_ = SdlWindowPresenter::Create(&error);
    ASSERT_TRUE(window_) << error;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_->window(), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    x11Window_ = info.info.x11.window;
  }
  void TearDown() override {
    if (display_) XCloseDisplay(display_);
  }
  bool Mapped() {
    XWindowAttributes a;
    XGetWindowAttributes(display_, x11Window_, &a);
    return a.map_state == IsViewable;
  }
  // A key event sent to the window, as a program such as xdotool sends it.
  void SendKeyEvent(KeySym symbol, bool press) {
    XKeyEvent e{};
    e.type = press ? KeyPress : KeyRelease;
    e.display = display_;
    e.window = x11Window_;
    e.root = DefaultRootWindow(display_);
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(display_, symbol);
    XSendEvent(display_, x11Window_, True, press ? KeyPressMask : KeyReleaseMask,
               reinterpret_cast<XEvent*>(&e));
    XFlush(display_);
  }
  void SendKey(KeySym symbol) {
    SendKeyEvent(symbol, true);
    SendKeyEvent(symbol, false);
  }
  // The keys the window delivers up to an Esc sent after everything else, without it.
  // X delivers events in order, so whatever came before the Esc has come.
  std::vector<PcKey> KeysBeforeEsc() {
    SendKey(XK_Escape);
    std::vector<PcKey> keys;
    bool esc = false;
    Eventually([&] {
      while (auto k = window_->PollKey()) {
        if (k->character == 27) esc = true;
        if (!esc) keys.push_back(*k);
      }
      return esc;
    });
    EXPECT_TRUE(esc) << "the Esc never came";
    return keys;
  }
  // Waits until SDL has taken the event that put the key down.
  bool SeenDown(SDL_Scancode code) {
    return Eventually([&] {
      window_->PollKey();
      return SDL_GetKeyboardState(nullptr)[code] != 0;
    });
  }

  std::unique_ptr<SdlWindowPresenter> window_;
  Display* display_ = nullptr;
  Window x11Window_ = 0;
};

// A picture with every colour, thin and thick lines in the four styles and stroked
// text, so that a wrong palette entry, a lost row or a shifted column shows.
void DrawColourCard(GraphicsDevice& device) {
  const int maxX = device.GetMaxX(), maxY = device.GetMaxY();
  for (int colour = 0; colour < 16; ++colour) {
    device.SetColor(colour);
    for (int row = 0; row < 20; ++row) device.Line(colour * 40, row, colour * 40 + 39, row);
  }
  for (int style = 0; style < 4; ++style) {
    device.SetColor(15 - style);
    device.SetLineStyle(style, 0xFFFF,
                        style % 2 ? line_style::kThickWidth : line_style::kNormalWidth);
    device.Line(0, 40 + 30 * style, maxX, maxY - 30 * style);
  }
  device.SetLineStyle(line_style::kSolid, 0xFFFF, line_style::kNormalWidth);
  device.SetColor(14);
  device.Rectangle(0, 0, maxX, maxY);
  device.SetTextStyle(text_font::kTriplex, text_font::kHorizontal, 4);
  device.OutTextXY(100, 300, "micropinch");
}

TEST_F(XvfbWindow, ShowsTheVisualPageMagnifiedPixelForPixel) {
  FramebufferDevice device;
  device.SetPresenter(window_.get());
  int driver = 0, mode = 0;
  device.InitGraph(driver, mode, "");
  DrawColourCard(device);
  const PictureView picture = device.VisualPicture();
  std::string error;
  ASSERT_TRUE(window_->Present(picture, &error)) << error;
  ASSERT_TRUE(Eventually([&] { return Mapped(); }));
  // The Xvfb screen of the e2e script is 1600 x 1200: twice the VGA's size fits.
  const int s = window_->scale();
  EXPECT_EQ(s, 2);
  int w = 0, h = 0;
  SDL_GetWindowSize(window_->window(), &w, &h);
  EXPECT_EQ(w, 640 * s);
  EXPECT_EQ(h, 480 * s);

  // The screenshot: every window pixel is the colour of the device pixel under it.
  auto mismatches = [&] {
    window_->Present(picture, &error);  // the X server may have dropped an early frame
    XImage* shot = XGetImage(display_, x11Window_, 0, 0, static_cast<unsigned>(w),
                             static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!shot) return -1;
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const unsigned long p = XGetPixel(shot, x, y);
        const Rgb want = picture.colours[picture.At(x / s, y / s) & 15u];
        const Rgb got{static_cast<uint8_t>((p >> 16) & 0xFF), static_cast<uint8_t>((p >> 8) & 0xFF),
                      static_cast<uint8_t>(p & 0xFF)};
        wrong += !(got == want);
      }
    }
    XDestroyImage(shot);
    return wrong;
  };
  ASSERT_TRUE(Eventually([&] { return mismatches() == 0; })) << mismatches() << " pixels differ";

  device.CloseGraph();
  EXPECT_TRUE(SDL_GetWindowFlags(window_->window()) & SDL_WINDOW_HIDDEN);
  EXPECT_TRUE(Eventually([&] { return !Mapped(); }));
}

TEST_F(XvfbWindow, KeysPressedInTheWindowArriveAsPcKeys) {
  window_->GraphicsOpened(640, 480);
  ASSERT_TRUE(Eventually([&] { return Mapped(); }));
  SendKey(XK_Up);
  SendKey(XK_F10);
  SendKey(XK_Return);
  const std::vector<PcKey> keys = KeysBeforeEsc();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].scan, scan::kUp);
  EXPECT_EQ(keys[1].scan, scan::kF10);
  EXPECT_EQ(keys[2].character, 13);
  window_->GraphicsClosed();
  EXPECT_FALSE(window_->TakesKeys());
}

// A key held down repeats; the pictures move on by one key however long it is held.
TEST_F(XvfbWindow, AHeldKeyCountsOnceWhenItIsReleased) {
  window_->GraphicsOpened(640, 480);
  ASSERT_TRUE(Eventually([&] { return Mapped(); }));
  for (int i = 0; i < 4; ++i) SendKeyEvent(XK_n, true);  // the first press and 3 repeats
  ASSERT_TRUE(SeenDown(SDL_SCANCODE_N));
  EXPECT_FALSE(window_->PollKey()) << "a key counts once it is up";
  SendKeyEvent(XK_n, false);
  SendKey(XK_Down);
  const std::vector<PcKey> keys = KeysBeforeEsc();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].character, 'n');
  EXPECT_EQ(keys[1].scan, scan::kDown);
  window_->GraphicsClosed();
}

// Two repetitions of pictures: the key that ends the first is still down when the
// window hides, its key-down still queued in SDL, and it is released while the window
// is hidden. None of it is a key of the second repetition. (The whole session, with
// the keys that xdotool sends, is tests/e2e/picture_window_session.bash.)
TEST_F(XvfbWindow, AKeyDownAsTheWindowHidesIsNoKeyOfItsNextShowing) {
  window_->GraphicsOpened(640, 480);
  ASSERT_TRUE(Eventually([&] { return Mapped(); }));
  SendKey(XK_a);
  ASSERT_EQ(KeysBeforeEsc().size(), 1u);
  SendKeyEvent(XK_n, true);  // the last picture's key, taken by SDL but not yet polled
  ASSERT_TRUE(Eventually([&] {
    SDL_PumpEvents();
    return SDL_GetKeyboardState(nullptr)[SDL_SCANCODE_N] != 0;
  }));
  window_->GraphicsClosed();
  ASSERT_TRUE(Eventually([&] { return !Mapped(); }));
  SendKeyEvent(XK_n, false);  // released while hidden

  window_->GraphicsOpened(640, 480);
  ASSERT_TRUE(Eventually([&] { return Mapped(); }));
  SendKey(XK_b);
  const std::vector<PcKey> keys = KeysBeforeEsc();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].character, 'b');
  window_->GraphicsClosed();
}

}  // namespace

}  // namespace micropinch
