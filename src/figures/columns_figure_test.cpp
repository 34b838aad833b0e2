/*
 * Tests the CSV reader and the figure built from its tables. The reader is checked on small
 * literal texts, the figure first by its fields and then by the pixels of a PNG written to a
 * temporary directory. RunTable supplies the figure tests with a run whose values are simple
 * enough to work out the expected units and ends by hand.
 */
#include "figures/columns_figure.h"

#include <gtest/gtest.h>

#include <cmath>

#include "figures/draw_figure.h"
#include "support/figure_pixels.h"
#include "support/temp_directory.h"

namespace micropinch {

namespace {

// The text mixes both line endings, a comma inside quotes, doubled quotes and an empty field. Its
// last line has no newline and too few fields, and must be left out without an error, leaving
// three rows.
TEST(CsvTable, ReadsQuotedFieldsTextAsNaNAndLeavesATornLastLine) {
  CsvTable t;
  std::string error;
  ASSERT_TRUE(
      ParseCsvTable("index,stop,peak_current_A\r\n0,\"cannot run: P, L\",\n"
                    "1,CUR < 0,1.5e5\n2,\"a \"\"q\"\"\",7\n3,torn",
                    "s.csv", &t, &error))
      << error;
  EXPECT_EQ(t.names, (std::vector<std::string>{"index", "stop", "peak_current_A"}));
  ASSERT_EQ(t.rows(), 3u);
  // Indexed by column first, then row: this is the empty field after the quoted text.
  EXPECT_TRUE(std::isnan(t.columns[2][0]));
  EXPECT_TRUE(std::isnan(t.columns[1][1]));
  EXPECT_EQ(t.columns[2][1], 1.5e5);
  EXPECT_EQ(t.columns[2][2], 7);
  EXPECT_EQ(t.Find("stop"), 1);
  EXPECT_EQ(t.Find("nope"), -1);
}

TEST(CsvTable, NamesTheLineOfAWrongNumberOfFields) {
  CsvTable t;
  std::string error;
  EXPECT_FALSE(ParseCsvTable("a,b\n1,2\n3\n", "run.csv", &t, &error));
  EXPECT_EQ(error, "run.csv:3: 1 fields, the header has 2");
  EXPECT_FALSE(ParseCsvTable("", "run.csv", &t, &error));
  EXPECT_EQ(error, "run.csv: no header line");
}

// 101 rows from 1.5 to 1.6 us, with the current rising from 150000 to 160000 A and the density
// from 1e17 to 1.01e19.
CsvTable RunTable() {
  CsvTable t;
  std::string error;
  std::string text = "time_us,radius_cm,current_A,Ne_per_cm3\n";
  for (int i = 0; i <= 100; ++i) {
    const double t = 1.5 + 0.001 * i;
    text += std::to_string(t) + "," + std::to_string(1 - 0.009 * i) + "," +
            std::to_string(150000 + 100 * i) + "," + std::to_string(1e17 * (1 + i)) + "\n";
  }
  EXPECT_TRUE(ParseCsvTable(text, "run.csv", &t, &error)) << error;
  return t;
}

TEST(ColumnsFigure, APanelForEachColumnSharingTheTimeAxis) {
  Figure f;
  std::string error;
  ASSERT_TRUE(ColumnsFigure(RunTable(), {"radius_cm", "current_A", "Ne_per_cm3"}, "dir/run.csv", &f,
                            &error))
      << error;
  EXPECT_EQ(f.title, "run.csv: radius, current, Ne");
  ASSERT_EQ(f.panels.size(), 3u);
  EXPECT_EQ(f.panels[0].y.title, "radius (cm)");
  EXPECT_EQ(f.panels[1].y.title, "current (kA)");
  // The largest density, 1.01e19, sets the power of ten in the unit.
  EXPECT_EQ(f.panels[2].y.title, "Ne (10\u00b9\u2079 cm\u207b\u00b3)");
  // Upper panels leave the time labels to the last one.
  EXPECT_TRUE(f.panels[0].x.labels.empty());
  EXPECT_EQ(f.panels[2].x.title, "time (\u00b5s)");
  // The time axis has no margin, so it ends exactly at the first and last row.
  EXPECT_DOUBLE_EQ(f.panels[2].x.low, 1.5);
  EXPECT_DOUBLE_EQ(f.panels[2].x.high, 1.6);
  // The last current, 160000 A, in the kA of its axis.
  EXPECT_DOUBLE_EQ(f.panels[1].lines[0].y.back(), 160);
  EXPECT_NE(f.panels[0].lines[0].colour, f.panels[1].lines[0].colour);
}

TEST(ColumnsFigure, AnUnknownColumnIsNamedWithTheOnesThereAre) {
  Figure f;
  std::string error;
  // "radius" is only the start of "radius_cm"; a column must be asked for by its full name. The
  // valid column before it does not rescue the call.
  EXPECT_FALSE(ColumnsFigure(RunTable(), {"current_A", "radius"}, "run.csv", &f, &error));
  EXPECT_EQ(error,
            "no column radius in run.csv; its columns: time_us, radius_cm, current_A, Ne_per_cm3");
  // Built by hand, since a table lacking the time column is refused before its rows matter.
  CsvTable noTime;
  noTime.names = {"index"};
  noTime.columns.resize(1);
  EXPECT_FALSE(ColumnsFigure(noTime, {"index"}, "scan.csv", &f, &error));
  EXPECT_NE(error.find("has no column time_us"), std::string::npos);
}

// Drawn: each column's colour in its own panel, where its values are.
TEST(ColumnsFigure, DrawnEachCurveInItsPanel) {
  Figure f;
  std::string error;
  ASSERT_TRUE(ColumnsFigure(RunTable(), {"radius_cm", "current_A"}, "run.csv", &f, &error));
  TempDirectory dir("columns-figure");
  ASSERT_TRUE(WriteFigure(f, dir.File("run.png"), &error)) << error;
  const RgbPng image = ReadRgbPng(dir.File("run.png"));
  ASSERT_TRUE(image.ok);
  EXPECT_EQ(PixelsOnTheBorder(image), 0);
  for (size_t k = 0; k < 2; ++k) {
    const FigurePanel& p = f.panels[k];
    const FigureLine& line = p.lines[0];
    // Points near both ends and in the middle, so a curve shifted or scaled wrongly would miss at
    // least one of them.
    for (size_t i : {10, 50, 90}) {
      EXPECT_TRUE(ColourNear(image, PixelOf(f, p, line.x[i], line.y[i]), line.colour, 2))
          << "panel " << k << " point " << i;
    }
    // The other panel's colour is not here.
    const FigureColour other = f.panels[1 - k].lines[0].colour;
    // Opposite corners of the panel, from low x and high y to high x and low y; the inset of 2
    // pixels keeps the count inside the frame.
    const FigurePixel a = PixelOf(f, p, p.x.low, p.y.high), b = PixelOf(f, p, p.x.high, p.y.low);
    EXPECT_EQ(CountColour(image, other, a.x + 2, a.y + 2, b.x - 2, b.y - 2, 30), 0);
  }
}

}  // namespace
}  // namespace micropinch
