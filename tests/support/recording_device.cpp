/*
 * Each override here appends a record to the public calls list and then forwards the same
 * arguments to the wrapped device, so the log keeps the order in which the calls came. Log builds
 * the records, except in DrawPoly, which has points to store. Tests read the list directly, filter
 * it with Only, or compare it as text through Lines and ToString.
 */
#include "support/recording_device.h"

#include <algorithm>

namespace micropinch {

// Joins the integers, then the points, then the text with commas; a point's own x and y are parted
// by a space. DrawPoly with the points 1,2 and 3,4 gives DrawPoly(2,1 2,3 4).
std::string RecordingDevice::Call::ToString() const {
  std::string s = name + "(";
  bool first = true;
  // The flag is shared by all three groups, so a comma appears only between items, whichever
  // groups are empty.
  auto separate = [&] {
    if (!first) s += ",";
    first = false;
  };
  for (int a : args) {
    separate();
    s += std::to_string(a);
  }
  for (const PolyPoint& p : points) {
    separate();
    s += std::to_string(p.x) + " " + std::to_string(p.y);
  }
  // Empty text is left out, but an OutTextXY of an empty string still shows its "" argument.
  if (!text.empty() || name == "OutTextXY") {
    separate();
    s += "\"" + text + "\"";
  }
  return s + ")";
}

std::vector<std::string> RecordingDevice::Lines() const {
  std::vector<std::string> lines;
  for (const Call& c : calls) lines.push_back(c.ToString());
  return lines;
}

// Returns copies in log order, so the result outlives a later Clear.
std::vector<RecordingDevice::Call> RecordingDevice::Only(
    const std::vector<std::string>& names) const {
  std::vector<Call> picked;
  for (const Call& c : calls)
    if (std::find(names.begin(), names.end(), c.name) != names.end()) picked.push_back(c);
  return picked;
}

// The text is copied because the caller's view may not last as long as the log.
void RecordingDevice::Log(std::string name, std::vector<int> args, std::string_view text) {
  calls.push_back(Call{std::move(name), std::move(args), std::string(text), {}});
}

void RecordingDevice::InitGraph(int& driver, int& mode, std::string_view path) {
  // Logged before forwarding: driver and mode are references that the device can change, and the
  // log keeps the values passed in.
  Log("InitGraph", {driver, mode}, path);
  device_.InitGraph(driver, mode, path);
}
void RecordingDevice::SetGraphMode(int mode) {
  Log("SetGraphMode", {mode});
  device_.SetGraphMode(mode);
}
void RecordingDevice::CloseGraph() {
  Log("CloseGraph", {});
  device_.CloseGraph();
}
void RecordingDevice::SetViewPort(int x1, int y1, int x2, int y2, int clip) {
  Log("SetViewPort", {x1, y1, x2, y2, clip});
  device_.SetViewPort(x1, y1, x2, y2, clip);
}
void RecordingDevice::ClearViewPort() {
  Log("ClearViewPort", {});
  device_.ClearViewPort();
}
void RecordingDevice::Line(int x1, int y1, int x2, int y2) {
  Log("Line", {x1, y1, x2, y2});
  device_.Line(x1, y1, x2, y2);
}
void RecordingDevice::Rectangle(int x1, int y1, int x2, int y2) {
  Log("Rectangle", {x1, y1, x2, y2});
  device_.Rectangle(x1, y1, x2, y2);
}
void RecordingDevice::DrawPoly(int count, const PolyPoint* points) {
  Call call{"DrawPoly", {count}, "", {}};
  // A negative count copies no points, yet is logged and forwarded as given.
  call.points.assign(points, points + std::max(count, 0));
  calls.push_back(std::move(call));
  device_.DrawPoly(count, points);
}
void RecordingDevice::SetLineStyle(int style, uint16_t pattern, int thickness) {
  Log("SetLineStyle", {style, pattern, thickness});
  device_.SetLineStyle(style, pattern, thickness);
}
void RecordingDevice::SetFillStyle(int pattern, int colour) {
  Log("SetFillStyle", {pattern, colour});
  device_.SetFillStyle(pattern, colour);
}
void RecordingDevice::SetFillPattern(const FillPattern& pattern, int colour) {
  // Only the colour is logged, so calls that differ just in their pattern look alike in the log.
  Log("SetFillPattern", {colour});
  device_.SetFillPattern(pattern, colour);
}
void RecordingDevice::SetAllPalette(const Palette& palette) {
  // Only the size is logged, not the palette's colours.
  Log("SetAllPalette", {palette.size});
  device_.SetAllPalette(palette);
}
void RecordingDevice::SetColor(int colour) {
  Log("SetColor", {colour});
  device_.SetColor(colour);
}
void RecordingDevice::SetBkColor(int colour) {
  Log("SetBkColor", {colour});
  device_.SetBkColor(colour);
}
void RecordingDevice::SetWriteMode(int mode) {
  Log("SetWriteMode", {mode});
  device_.SetWriteMode(mode);
}
void RecordingDevice::SetActivePage(int page) {
  Log("SetActivePage", {page});
  device_.SetActivePage(page);
}
void RecordingDevice::SetVisualPage(int page) {
  Log("SetVisualPage", {page});
  device_.SetVisualPage(page);
}
void RecordingDevice::SetTextStyle(int font, int direction, int charSize) {
  Log("SetTextStyle", {font, direction, charSize});
  device_.SetTextStyle(font, direction, charSize);
}
void RecordingDevice::SetTextJustify(int horizontal, int vertical) {
  Log("SetTextJustify", {horizontal, vertical});
  device_.SetTextJustify(horizontal, vertical);
}
void RecordingDevice::OutTextXY(int x, int y, std::string_view text) {
  Log("OutTextXY", {x, y}, text);
  device_.OutTextXY(x, y, text);
}

}  // namespace micropinch
