#include "params/parameter_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "console/text_stream.h"
#include "model/pinch_state.h"
#include "params/parameter_listing.h"

namespace micropinch {

namespace {

class LinesSink : public TextSink {
 public:
  void Write(std::string_view text) override { current += text; }
  void EndLine() override {
    lines.push_back(current);
    current.clear();
  }
  std::vector<std::string> lines;
  std::string current;
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The label row and the value row of a page's listing.
std::vector<std::string> Listing(int page, const PinchParameters& p) {
  LinesSink sink;
  TextStream out(&sink);
  PinchState state;
  if (page == 1) ListMixtureParameters(out, p);
  if (page == 2) ListSetupParameters(out, p);
  if (page == 3) ListProgramParameters(out, p, state);
  return {sink.lines.at(0), sink.lines.at(1)};
}

// The names of the table's items of a page that store something.
std::vector<std::string> NamesOf(int page) {
  std::vector<std::string> names;
  for (const ParameterItem& item : kMenuItems[page - 1]) {
    if (item.store != ItemStore::kNothing) names.push_back(item.name);
  }
  return names;
}

TEST(ParameterItems, NamesAreTheLabelsOfTheListings) {
  for (int page = 1; page <= 3; ++page) {
    std::vector<std::string> labels;
    for (std::string word : Words(Listing(page, PinchParameters{})[0])) {
      // "P(torr)", "Rdist,cm", "Out(123)": the name is what comes before the unit.
      labels.push_back(word.substr(0, word.find_first_of("(,")));
    }
    EXPECT_EQ(labels, NamesOf(page)) << "page " << page;
  }
}

TEST(ParameterItems, AValueStoredByNameShowsInItsColumnOfTheListing) {
  struct Case {
    int page;
    std::vector<double> values;  // one per named item, in menu order, in the menu's unit
    std::vector<double> shown;   // what the listing shows in those columns
  };
  const Case cases[] = {
      // ksi2 is stored last, so ksi1 shows one minus it.
      {1, {26, 56, 1, 0.25, 3, 10, 20, 2, 0.125}, {26, 56, 1, 0.875, 3, 10, 20, 2, 0.125}},
      {2, {1.5, 2.5, 0.125, 7, 8, 9, 3, 11, 12}, {1.5, 2.5, 0.125, 7, 8, 9, 3, 11, 12}},
      {3, {0.5, 0.25, 1.5, 200, 500, 600, 6000}, {0.5, 0.25, 1.5, 200, 500, 600, 6000}},
  };
  for (const Case& c : cases) {
    PinchParameters p;
    const std::vector<std::string> names = NamesOf(c.page);
    ASSERT_EQ(names.size(), c.values.size());
    for (size_t i = 0; i < names.size(); ++i) {
      const ParameterItem* item = FindParameterItem(names[i]);
      ASSERT_NE(item, nullptr) << names[i];
      std::string problem;
      ASSERT_TRUE(StoreItem(p, *item, c.values[i], &problem)) << names[i] << ": " << problem;
    }
    const std::vector<std::string> shown = Words(Listing(c.page, p)[1]);
    ASSERT_EQ(shown.size(), c.shown.size()) << "page " << c.page;
    for (size_t i = 0; i < shown.size(); ++i)
      EXPECT_DOUBLE_EQ(std::stod(shown[i]), c.shown[i]) << "page " << c.page << " " << names[i];
  }
}

TEST(ParameterItems, NamesAreFoundExactlyAsTheMenuSpellsThem) {
  EXPECT_NE(FindParameterItem("ksi2"), nullptr);
  EXPECT_NE(FindParameterItem("T1low"), nullptr);
  for (const char* name : {"", "p", "KSI2", "t1low", "P ", "Q", "time"})
    EXPECT_EQ(FindParameterItem(name), nullptr) << "'" << name << "'";
}

TEST(ParameterItems, ValuesInTheMenusUnits) {
  PinchParameters p;
  std::string problem;
  ASSERT_TRUE(StoreItem(p, *FindParameterItem("t0"), 1.5, &problem));
  EXPECT_DOUBLE_EQ(p.t0, 1.5e-6);  // held in seconds
  EXPECT_DOUBLE_EQ(ItemValue(p, *FindParameterItem("t0")), 1.5);
  EXPECT_STREQ(FindParameterItem("t0")->unit, "us");
  EXPECT_STREQ(FindParameterItem("C")->unit, "uF");
  EXPECT_STREQ(FindParameterItem("ksi1")->unit, "");
}

// A record gives t0 as the shortest decimal in us that the menu stores as the t0 held:
// entered again it makes the same setup, bit for bit.
TEST(ParameterItems, RecordValueOfT0IsTheShortestDecimalThatStoresBack) {
  const ParameterItem& t0 = *FindParameterItem("t0");
  const struct {
    double seconds;       // as a setup file may hold it
    double microseconds;  // the record's value
  } cases[] = {
      {2e-7, 0.2},        // 2e-7 * 1e6 is 0.19999999999999998
      {1e-6 * 0.2, 0.2},  // as the menu stores 0.2
      {1.5e-6, 1.5},     {0.0, 0.0}, {1e-6 * 0.123456789, 0.123456789}, {3.3e-7, 0.33},
  };
  for (const auto& c : cases) {
    PinchParameters p;
    p.t0 = c.seconds;
    const double value = ItemRecordValue(p, t0);
    EXPECT_EQ(value, c.microseconds) << c.seconds;
    PinchParameters again;
    ASSERT_TRUE(StoreItem(again, t0, value, nullptr));
    EXPECT_EQ(again.t0, p.t0) << c.seconds;
  }
  // A t0 that no decimal stores back exactly: the value the menu shows.
  PinchParameters odd;
  odd.t0 = std::nextafter(2e-7, 1.0);
  const double value = ItemRecordValue(odd, t0);
  PinchParameters again;
  ASSERT_TRUE(StoreItem(again, t0, value, nullptr));
  EXPECT_TRUE(again.t0 == odd.t0 || value == ItemValue(odd, t0)) << value;
  // Other items are their values.
  PinchParameters p;
  p.U = 0.1 + 0.2;
  EXPECT_EQ(ItemRecordValue(p, *FindParameterItem("U")), p.U);
}

TEST(ParameterItems, IntegerFieldsTakeTheNearestAndRefuseWhatTheyCannotHold) {
  PinchParameters p;
  const ParameterItem& im = *FindParameterItem("im");
  std::string problem;
  ASSERT_TRUE(StoreItem(p, im, 2.5, &problem));
  EXPECT_EQ(p.im, 2);  // ties to even, as the menu
  ASSERT_TRUE(StoreItem(p, im, 32767, &problem));
  EXPECT_EQ(p.im, 32767);
  EXPECT_FALSE(StoreItem(p, im, 32768, &problem));
  EXPECT_EQ(p.im, 32767);
  EXPECT_NE(problem.find("whole number"), std::string::npos);
}

}  // namespace

}  // namespace micropinch
