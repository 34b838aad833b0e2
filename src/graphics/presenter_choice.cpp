/*
 * Decides where pictures go and finds out whether a display answers. DisplayAvailable probes what
 * the environment names; ChoosePresenter does no probing of its own and takes that answer and its
 * problem text as options. It tries a window first, pairs it with PNG files when a directory is
 * given, and falls back to files alone, keeping the reason for the user's message.
 */
#include "graphics/presenter_choice.h"

#include <cstdlib>
#include <filesystem>

#include "graphics/png_presenter.h"
#if MICROPINCH_HAVE_WINDOW
#include "graphics/sdl_window.h"
#endif
#include "host/display_reach.h"

namespace micropinch {

namespace {

// The window and PNG files at once: keys come from the window.
class WindowAndFiles : public PicturePresenter {
 public:
  WindowAndFiles(std::unique_ptr<PicturePresenter> window, std::unique_ptr<PicturePresenter> files)
      : window_(std::move(window)), files_(std::move(files)) {}
  void GraphicsOpened(int width, int height) override {
    window_->GraphicsOpened(width, height);
    files_->GraphicsOpened(width, height);
  }
  void GraphicsClosed() override {
    window_->GraphicsClosed();
    files_->GraphicsClosed();
  }
  bool Present(const PictureView& picture, std::string* error) override {
    std::string windowError;
    // Both are tried whatever the first returns, so a failing window does not cost the file. If
    // both fail, the window's reason replaces the one from the files.
    const bool shown = window_->Present(picture, &windowError);
    const bool written = files_->Present(picture, error);
    if (!shown) *error = windowError;
    return shown && written;
  }
  void NamePicture(int repetition, int picture) override {
    window_->NamePicture(repetition, picture);
    files_->NamePicture(repetition, picture);
  }
  bool TakesKeys() const override { return window_->TakesKeys(); }
  std::optional<PcKey> PollKey() override { return window_->PollKey(); }
  void WaitForEvent(int timeoutMs) override { window_->WaitForEvent(timeoutMs); }

 private:
  std::unique_ptr<PicturePresenter> window_;
  std::unique_ptr<PicturePresenter> files_;
};

// SDL's picture window, or null with *error; none in a program built without SDL2.
std::unique_ptr<PicturePresenter> OpenSdlWindow(std::string* error) {
#if MICROPINCH_HAVE_WINDOW
  return SdlWindowPresenter::Create(error);
#else
  *error = "this program was built without SDL2";
  return nullptr;
#endif
}

// A variable set to an empty string counts as not set.
bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

bool DisplayAvailable(std::string* problem) {
  if (Named("SDL_VIDEODRIVER")) return true;  // the user's own choice
  std::string why, problems;
  if (Named("WAYLAND_DISPLAY")) {
    const std::string name = std::getenv("WAYLAND_DISPLAY");
    if (WaylandDisplayAnswers(name, &why)) return true;
    problems = "the Wayland display " + name + " does not answer (" + why + ")";
  }
  // Also tried when a Wayland display was named but did not answer, so both failures can end up in
  // one text, joined by a comma.
  if (Named("DISPLAY")) {
    const std::string name = std::getenv("DISPLAY");
    if (XDisplayAnswers(name, kDisplayAnswerLimitMs, &why)) return true;
    if (!problems.empty()) problems += ", ";
    problems += "the display " + name + " does not answer (" + why + ")";
  }
  // With neither variable set this stores an empty text, which ChoosePresenter turns into a plain
  // "No display".
  if (problem) *problem = problems;
  return false;
}

PresenterChoice ChoosePresenter(const PresenterOptions& options) {
  PresenterChoice choice;
  std::string why = "No display";
  if (!options.displayProblem.empty()) why += " (" + options.displayProblem + ")";
  std::unique_ptr<PicturePresenter> window;
  if (options.windowAllowed && options.displayAvailable) {
    std::string error;
    window = options.openWindow ? options.openWindow(&error) : OpenSdlWindow(&error);
    // Replaces the display text: from here on it is the window itself that failed.
    if (!window) why = "No picture window (" + error + ")";
  }
  if (window) {
    if (options.plotsDirectory.empty()) {
      choice.presenter = std::move(window);
    } else {
      choice.presenter = std::make_unique<WindowAndFiles>(
          std::move(window), std::make_unique<PngPresenter>(options.plotsDirectory));
    }
    return choice;
  }
  std::string directory = options.plotsDirectory;
  if (directory.empty()) {
    // Made whole and moved in: assigning the literal to the string draws a false
    // -Wrestrict from GCC 12's optimiser (a memcpy it imagines overlapping).
    std::error_code ec;
    // The overload with an error code does not throw; on failure the directory becomes "." and the
    // file paths stay relative.
    const std::filesystem::path current = std::filesystem::current_path(ec);
    directory = ec ? std::string(1, '.') : current.string();
  }
  auto files = std::make_unique<PngPresenter>(directory);
  // Silent only when a directory was given and no window was wanted, for then the files are just
  // what was asked for.
  if (options.plotsDirectory.empty() || options.windowAllowed) {
    choice.message = why + ": the pictures are written as PNG files " + files->Pattern();
  }
  choice.presenter = std::move(files);
  return choice;
}

}  // namespace micropinch
