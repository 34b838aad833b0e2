#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studies/scan_grid.h"

namespace micropinch {

// The grid of the given --vary texts ("P=1,2", "U=10:20:3"); a text or grid the parser
// refuses fails the test.
inline ScanGrid GridOf(const std::vector<std::string>& texts) {
  std::vector<ScanAxis> axes;
  std::string error;
  for (const std::string& text : texts) {
    ScanAxis axis;
    EXPECT_TRUE(ParseScanAxis(text, &axis, &error)) << error;
    axes.push_back(axis);
  }
  ScanGrid grid;
  EXPECT_TRUE(ScanGrid::Make(axes, &grid, &error)) << error;
  return grid;
}

}  // namespace micropinch
