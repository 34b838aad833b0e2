#include "app/results_table.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capturing_text_sink.h"

namespace micropinch {

namespace {

// One row of the table as WriteTableRow writes it, without a line end.
std::string RowAt(double time) {
  PinchState s;
  s.trappingMark = ' ';
  s.anomalousMark = " -";
  s.time = time;
  CapturingTextSink sink;
  TextStream out(&sink);
  WriteTableRow(out, s, 1.0);
  return sink.Take();
}

TEST(ResultsTable, RowsAre77CharactersBefore10usAnd78After) {
  const std::string before = RowAt(9.9999e-6);
  const std::string after = RowAt(10e-6);
  EXPECT_EQ(before.size(), 77u) << before;
  EXPECT_EQ(after.size(), 78u) << after;
  EXPECT_EQ(before.substr(0, 11), "9.999900 0 ");
}

}  // namespace

}  // namespace micropinch
