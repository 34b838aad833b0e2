#pragma once

#include <string>

#include "graphics/presenter.h"

namespace micropinch {

// Writes each presented picture as a PNG file in DIR, making DIR on the first picture
// when it is missing: a picture named by NamePicture as DIR/plot-rRR-pPP.png (RR the
// repetition, PP the picture number, so a listing shows them in order), any other as
// DIR/picture-NN.png (NN = 01, 02, ... in the order shown, more digits past 99).
class PngPresenter : public PicturePresenter {
 public:
  explicit PngPresenter(std::string directory) : directory_(std::move(directory)) {}
  void GraphicsOpened(int, int) override {}
  void GraphicsClosed() override {}
  void NamePicture(int repetition, int picture) override;
  bool Present(const PictureView& picture, std::string* error) override;

  // The path the next picture goes to.
  std::string NextPath() const;
  // How the file names look, for the message that says where the pictures go.
  std::string Pattern() const;

 private:
  std::string directory_;
  int written_ = 0;
  std::string nextName_;  // from NamePicture, for the next picture only
};

}  // namespace micropinch
