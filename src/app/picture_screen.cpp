/*
 * Puts off the choice of a presenter until a picture needs one, and joins the device, the
 * presenter and the key source. Device and key source hold the forwarding presenter from the
 * start.
 */
#include "app/picture_screen.h"

namespace micropinch {

void PictureScreen::ChosenOnFirstUse::Choose() {
  // The choice is made once; later calls keep the same presenter and note.
  if (chosen) return;
  PresenterChoice choice = ChoosePresenter(options);
  chosen = std::move(choice.presenter);
  note = std::move(choice.message);
}

void PictureScreen::ChosenOnFirstUse::GraphicsOpened(int width, int height) {
  Choose();
  chosen->GraphicsOpened(width, height);
}

void PictureScreen::ChosenOnFirstUse::NamePicture(int repetition, int picture) {
  Choose();
  chosen->NamePicture(repetition, picture);
}

bool PictureScreen::ChosenOnFirstUse::Present(const PictureView& picture, std::string* error) {
  Choose();
  return chosen->Present(picture, error);
}

PictureScreen::PictureScreen(KeySource& terminalKeys, PresenterOptions options,
                             std::string systemFontDir)
    : device_(graphics_driver::kVga, std::move(systemFontDir)),
      keys_(terminalKeys, device_, presenter_, [this](const std::string& error) {
        // `report_` is looked up when an error comes, so it may be set after construction; until
        // then errors are dropped.
        if (report_) report_(error);
      }) {
  presenter_.options = std::move(options);
  device_.SetPresenter(&presenter_);
}

bool PictureScreen::PresentNow(std::string* error) {
  return presenter_.Present(device_.VisualPicture(), error);
}

}  // namespace micropinch
