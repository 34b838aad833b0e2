#pragma once

#include <string>
#include <vector>

#include "graphics/graphics_device.h"

namespace micropinch {

// A graphics device for tests that passes every call on to a real device and logs it,
// so that a test sees both what was drawn (the device's pixels) and in what order and
// with what arguments the calls came. Queries are passed on but not logged.
class RecordingDevice : public GraphicsDevice {
 public:
  struct Call {
    std::string name;
    std::vector<int> args;
    std::string text;               // OutTextXY, InitGraph's path
    std::vector<PolyPoint> points;  // DrawPoly
    std::string ToString() const;   // "Line(0,24,640,24)", "OutTextXY(10,20,"A")"
  };

  explicit RecordingDevice(GraphicsDevice& device) : device_(device) {}

  std::vector<Call> calls;
  // The logged calls as ToString lines, one per call.
  std::vector<std::string> Lines() const;
  // Only the calls of these names.
  std::vector<Call> Only(const std::vector<std::string>& names) const;
  void Clear() { calls.clear(); }

  void InitGraph(int& driver, int& mode, std::string_view path) override;
  int GetMaxMode() override { return device_.GetMaxMode(); }
  void SetGraphMode(int mode) override;
  void CloseGraph() override;
  int GetMaxX() override { return device_.GetMaxX(); }
  int GetMaxY() override { return device_.GetMaxY(); }
  int GetMaxColor() override { return device_.GetMaxColor(); }
  void SetViewPort(int x1, int y1, int x2, int y2, int clip) override;
  void ClearViewPort() override;
  void Line(int x1, int y1, int x2, int y2) override;
  void Rectangle(int x1, int y1, int x2, int y2) override;
  void DrawPoly(int count, const PolyPoint* points) override;
  void SetLineStyle(int style, uint16_t pattern, int thickness) override;
  LineSettings GetLineSettings() override { return device_.GetLineSettings(); }
  void SetFillStyle(int pattern, int colour) override;
  FillSettings GetFillSettings() override { return device_.GetFillSettings(); }
  void SetFillPattern(const FillPattern& pattern, int colour) override;
  FillPattern GetFillPattern() override { return device_.GetFillPattern(); }
  void SetAllPalette(const Palette& palette) override;
  Palette GetPalette() override { return device_.GetPalette(); }
  void SetColor(int colour) override;
  int GetColor() override { return device_.GetColor(); }
  void SetBkColor(int colour) override;
  int GetBkColor() override { return device_.GetBkColor(); }
  void SetWriteMode(int mode) override;
  void SetActivePage(int page) override;
  void SetVisualPage(int page) override;
  void SetTextStyle(int font, int direction, int charSize) override;
  TextSettings GetTextSettings() override { return device_.GetTextSettings(); }
  void SetTextJustify(int horizontal, int vertical) override;
  int TextWidth(std::string_view text) override { return device_.TextWidth(text); }
  int TextHeight(std::string_view text) override { return device_.TextHeight(text); }
  void OutTextXY(int x, int y, std::string_view text) override;

 private:
  void Log(std::string name, std::vector<int> args, std::string_view text = {});

  GraphicsDevice& device_;
};

}  // namespace micropinch
