/*
 * Tests the device chosen for a name, the files written through the plug-in and what a failed
 * write leaves behind. The writing tests draw the figure from Small into a TempDirectory and judge
 * the result by the file's first bytes, the old contents or the error text.
 */
#include "figures/draw_figure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_directory.h"

namespace micropinch {

namespace {

// One panel with one line; the ticks lie inside the axes' default ends 0 and 1 and have one label
// each, as FigureAxis asks.
Figure Small() {
  Figure f;
  f.width = 400;
  f.height = 300;
  f.title = "a line";
  FigurePanel p;
  p.x.ticks = {0, 0.5, 1};
  p.x.labels = {"0", "0.5", "1"};
  p.y = p.x;
  FigureLine line;
  line.x = {0, 1};
  line.y = {0, 1};
  line.colour = kModelColour;
  p.lines.push_back(line);
  f.panels.push_back(p);
  return f;
}

TEST(DrawFigure, TheKindOfFileByTheNamesExtension) {
  EXPECT_STREQ(FigureDevice("fit.png"), "pngcairo");
  // The dot in the directory's name is passed over, and the extension's case does not matter.
  EXPECT_STREQ(FigureDevice("dir.v2/Fit.SVG"), "svgcairo");
  EXPECT_STREQ(FigureDevice("a.b.pdf"), "pdfcairo");
  EXPECT_EQ(FigureDevice("fit.jpg"), nullptr);
  EXPECT_EQ(FigureDevice("png"), nullptr);
  EXPECT_EQ(FigureDevice("dir.png/fit"), nullptr);
  EXPECT_EQ(FigureNameProblem("--plot", "fit.jpg"),
            "--plot fit.jpg: give a name ending in .png, .svg or .pdf");
  EXPECT_EQ(FigureNameProblem("--plot", "fit.pdf"), "");
}

TEST(DrawFigure, WritesEachKindOfFile) {
  TempDirectory dir("draw-figure");
  std::string error;
  struct Case {
    const char* name;
    std::string begins;
  };
  for (const Case& c :
       {Case{"f.png", "\x89PNG\r\n"}, Case{"f.svg", "<?xml"}, Case{"f.pdf", "%PDF-"}}) {
    ASSERT_TRUE(WriteFigure(Small(), dir.File(c.name), &error)) << c.name << ": " << error;
    // Compares as many bytes as the kind's opening has, since the rest depends on the library.
    EXPECT_EQ(ReadWholeFile(dir.File(c.name)).substr(0, c.begins.size()), c.begins) << c.name;
  }
  EXPECT_NE(ReadWholeFile(dir.File("f.svg")).find("<svg"), std::string::npos);
  // No temporary file is left beside the figure.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 3);
}

TEST(DrawFigure, AFigureThatCannotBeWrittenLeavesTheOldFileAndSaysWhy) {
  TempDirectory dir("draw-figure");
  std::string error;
  EXPECT_FALSE(WriteFigure(Small(), dir.File("no-such-folder/f.png"), &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // An old figure stays whole when the new one cannot replace it.
  WriteWholeFile(dir.File("old.png"), "old figure");
  ::chmod(dir.path.c_str(), 0500);
  // The result is kept and checked after the directory's mode is put back, so the directory is
  // writable again whatever the checks find.
  const bool refused = !WriteFigure(Small(), dir.File("old.png"), &error);
  ::chmod(dir.path.c_str(), 0700);
  // Root may write into a directory whatever its mode, so the refusal is expected of other users
  // only.
  if (::geteuid() != 0) {
    EXPECT_TRUE(refused);
    EXPECT_EQ(ReadWholeFile(dir.File("old.png")), "old figure");
  }
  EXPECT_FALSE(WriteFigure(Small(), dir.File("f.gif"), &error));
  EXPECT_EQ(error, "the name ends in neither .png, .svg nor .pdf");
}

}  // namespace
}  // namespace micropinch
