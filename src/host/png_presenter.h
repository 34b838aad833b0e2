#pragma once

#include <string>

#include "host/presenter.h"

namespace micropinch {

// Writes each presented picture as DIR/picture-NN.png (NN = 01, 02, ... in the order
// shown, more digits past 99), making DIR on the first picture when it is missing.
class PngPresenter : public PicturePresenter {
 public:
  explicit PngPresenter(std::string directory) : directory_(std::move(directory)) {}
  void GraphicsOpened(int, int) override {}
  void GraphicsClosed() override {}
  bool Present(const PictureView& picture, std::string* error) override;

  // The path the next picture goes to.
  std::string NextPath() const;
  // How the file names look, for the message that says where the pictures go.
  std::string Pattern() const;

 private:
  std::string directory_;
  int written_ = 0;
};

}  // namespace micropinch
