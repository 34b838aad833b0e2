/*
 * Checks the figure built from a parameter scan, from the axes and cells in memory to the pixels
 * of the written image. GridOf parses axis texts into a grid, TableOf makes a matching result
 * table whose peak current follows from the index, and ScanFigure turns both into a Figure or an
 * error text. The value expected at a place is thus worked out from its index alone: in kA it is
 * index + 1. One varied parameter gives a line, two a colour map, three a map for each value of
 * the third; refused scans and a drawn image come last.
 */
#include "figures/scan_figure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "figures/draw_figure.h"
#include "support/figure_pixels.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// Uses EXPECT and not ASSERT because gtest's ASSERT macros need a function that returns void.
// After a bad axis text it goes on, with the failure and its error text recorded.
ScanGrid GridOf(const std::vector<std::string>& varies) {
  std::vector<ScanAxis> axes;
  std::string error;
  for (const std::string& v : varies) {
    ScanAxis axis;
    EXPECT_TRUE(ParseScanAxis(v, &axis, &error)) << error;
    axes.push_back(axis);
  }
  ScanGrid grid;
  EXPECT_TRUE(ScanGrid::Make(axes, &grid, &error)) << error;
  return grid;
}

// A scan's file read back: index and peak_current_A = 1000 * (index + 1), but for the
// indices in `missing` (setups the model could not run: empty fields).
CsvTable TableOf(const ScanGrid& grid, const std::vector<uint64_t>& missing = {}) {
  CsvTable t;
  t.names = {"index", "peak_current_A", "min_radius_cm"};
  t.columns.resize(3);
  for (uint64_t i = 0; i < grid.size(); ++i) {
    const bool gone = std::find(missing.begin(), missing.end(), i) != missing.end();
    t.columns[0].push_back(static_cast<double>(i));
    // Index 0 holds 1000 A and index 11 holds 12000 A; a missing setup holds NaN.
    t.columns[1].push_back(gone ? NAN : 1000.0 * static_cast<double>(i + 1));
    t.columns[2].push_back(0.01);
  }
  return t;
}

TEST(ScanFigure, OneParameterIsALineOnItsScale) {
  const ScanGrid grid = GridOf({"P=0.5:20:12:log"});
  Figure f;
  std::string error;
  ASSERT_TRUE(ScanFigure(grid, TableOf(grid), "peak_current_A", "out/scan.csv", &f, &error))
      << error;
  EXPECT_EQ(f.title, "scan.csv: peak current over P");
  ASSERT_EQ(f.panels.size(), 1u);
  const FigurePanel& p = f.panels[0];
  EXPECT_TRUE(p.x.logarithmic);
  EXPECT_EQ(p.x.title, "P (torr)");
  EXPECT_EQ(p.y.title, "peak current (kA)");
  ASSERT_EQ(p.lines.size(), 1u);
  EXPECT_EQ(p.lines[0].x, grid.axes()[0].values);
  EXPECT_DOUBLE_EQ(p.lines[0].y.back(), 12);  // 12000 A in kA
  EXPECT_FALSE(f.colourBar.shown);
  // A linear range gets a linear axis.
  const ScanGrid linear = GridOf({"P=1:3:5"});
  // The same Figure is filled again, so panels[0] must now be the linear one and not the panel
  // left from the first call.
  ASSERT_TRUE(ScanFigure(linear, TableOf(linear), "peak_current_A", "s.csv", &f, &error));
  EXPECT_FALSE(f.panels[0].x.logarithmic);
}

TEST(ScanFigure, TwoParametersAreAMapWithAColourBarAndGreyGaps) {
  const ScanGrid grid = GridOf({"P=1:10:4:log", "L=20:50:3"});
  Figure f;
  std::string error;
  // Index 5 is P[1], L[2] (the first parameter varies slowest).
  ASSERT_TRUE(ScanFigure(grid, TableOf(grid, {5}), "peak_current_A", "s.csv", &f, &error));
  ASSERT_EQ(f.panels.size(), 1u);
  const FigureCells& c = f.panels[0].cells;
  EXPECT_TRUE(f.panels[0].x.logarithmic);
  EXPECT_FALSE(f.panels[0].y.logarithmic);
  // 4 values have 5 edges and 3 values have 4, since neighbouring cells share an edge.
  ASSERT_EQ(c.xEdges.size(), 5u);
  ASSERT_EQ(c.yEdges.size(), 4u);
  // Edges halfway between the values: in the logarithm across, linear up.
  EXPECT_NEAR(c.xEdges[1], std::sqrt(grid.axes()[0].values[0] * grid.axes()[0].values[1]), 1e-12);
  // L takes 20, 35 and 50, and 27.5 lies halfway between the first two.
  EXPECT_NEAR(c.yEdges[1], 27.5, 1e-12);
  // Cells run along x first, so P[i], L[j] is at j * 4 + i, while the scan's index is i * 3 + j.
  // Index 5 gives i = 1, j = 2 and so cell 9.
  EXPECT_TRUE(std::isnan(c.values[2 * 4 + 1]));
  EXPECT_DOUBLE_EQ(c.values[1 * 4 + 2], 8);  // index 2 * 3 + 1 = 7: 8000 A
  EXPECT_TRUE(f.colourBar.shown);
  EXPECT_EQ(f.colourBar.axis.title, "peak current (kA)");
  // The scale has to take in the whole range of the table, 1 kA at index 0 to 12 kA at index 11.
  EXPECT_LE(f.colourBar.axis.low, 1);
  EXPECT_GE(f.colourBar.axis.high, 12);
  ASSERT_EQ(f.legend.entries.size(), 1u);
  EXPECT_EQ(f.legend.entries[0].text, "no value");
}

TEST(ScanFigure, AThirdParameterGivesAPanelForEachOfItsValues) {
  const ScanGrid grid = GridOf({"P=1:3:3", "L=20:40:3", "U=10,15,20"});
  Figure f;
  std::string error;
  ASSERT_TRUE(ScanFigure(grid, TableOf(grid), "peak_current_A", "s.csv", &f, &error));
  ASSERT_EQ(f.panels.size(), 3u);
  EXPECT_EQ(f.panels[1].title, "U = 15 kV");
  // Panel 2 holds U = 20: index (i * 3 + j) * 3 + 2.
  EXPECT_DOUBLE_EQ(f.panels[2].cells.values[0], 3);
  // P[2], L[1], U[2] is index 23, which holds 24 kA.
  EXPECT_DOUBLE_EQ(f.panels[2].cells.values[1 * 3 + 2], ((2 * 3 + 1) * 3 + 2 + 1));
}

TEST(ScanFigure, RefusesWhatItCannotShow) {
  std::string error;
  Figure f;
  const ScanGrid grid = GridOf({"P=1:3:3"});
  EXPECT_FALSE(ScanFigure(grid, TableOf(grid), "stop", "s.csv", &f, &error));
  EXPECT_NE(error.find("a scan's figure shows one of stop_code, rows,"), std::string::npos)
      << error;
  // All three setups are missing, so nothing is left to plot.
  EXPECT_FALSE(ScanFigure(grid, TableOf(grid, {0, 1, 2}), "peak_current_A", "s.csv", &f, &error));
  EXPECT_NE(error.find("no setup of the scan has a value of it"), std::string::npos) << error;
  const ScanGrid many = GridOf({"P=1:3:2", "L=20:40:2", "U=1:20:17"});
  EXPECT_FALSE(ScanFigure(many, TableOf(many), "peak_current_A", "s.csv", &f, &error));
  EXPECT_NE(error.find("at most 16 values of the third parameter, not 17"), std::string::npos);
}

// The map drawn: each cell's colour where the cell is, the missing one grey, and the
// colour bar from dark to light.
TEST(ScanFigure, DrawnEachCellHasItsColour) {
  const ScanGrid grid = GridOf({"P=1:10:4:log", "L=20:50:3"});
  Figure f;
  std::string error;
  ASSERT_TRUE(ScanFigure(grid, TableOf(grid, {5}), "peak_current_A", "s.csv", &f, &error));
  TempDirectory dir("scan-figure");
  ASSERT_TRUE(WriteFigure(f, dir.File("scan.png"), &error)) << error;
  const RgbPng image = ReadRgbPng(dir.File("scan.png"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(PixelsOnTheBorder(image), 0);
  const FigurePanel& p = f.panels[0];
  const FigureCells& c = p.cells;
  const auto& P = grid.axes()[0].values;
  const auto& L = grid.axes()[1].values;
  // The probe point stays inside its cell: P's edges lie a factor of about 1.47 from the values,
  // against 1.05, and L's lie 7.5 away, against 2.
  for (size_t i = 0; i < 4; ++i) {
    for (size_t j = 0; j < 3; ++j) {
      const double v = c.values[j * 4 + i];
      const FigureColour expected =
          std::isnan(v) ? kNoValueColour : ScaleColour((v - c.low) / (c.high - c.low));
      // Off the cell's centre, clear of the ticks' labels and the frame.
      const FigurePixel at = PixelOf(f, p, P[i] * 1.05, L[j] + 2);
      EXPECT_TRUE(ColourNear(image, at, expected, 1, 3)) << "cell " << i << ", " << j;
    }
  }
  const int barX = static_cast<int>((f.colourBar.left + f.colourBar.right) / 2 * f.width);
  // Figure fractions count up from the bottom and pixel rows down from the top, hence 1 - bottom.
  // The 3 pixels move the probe from the bar's end to its inside.
  const int barBottom = static_cast<int>((1 - f.colourBar.bottom) * f.height) - 3;
  const int barTop = static_cast<int>((1 - f.colourBar.top) * f.height) + 3;
  EXPECT_TRUE(ColourNear(image, {barX, barBottom}, ScaleColour(0), 2, 12));
  EXPECT_TRUE(ColourNear(image, {barX, barTop}, ScaleColour(1), 2, 12));
}

}  // namespace
}  // namespace micropinch
