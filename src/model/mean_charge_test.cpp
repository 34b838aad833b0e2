#include "model/mean_charge.h"

#include <gtest/gtest.h>

#include <ostream>

namespace micropinch {

namespace {

// Component temperatures as the initial conditions make them: tNe = 0.00065 Z^4,
// tLi = 9.66 tNe below Z = 15 and 4.2 tNe from 15 on.
double NeLike(double z) {
  return 0.00065 * z * z * z * z;
}
double LiLike(double z) {
  return (z < 15 ? 9.66 : 4.2) * NeLike(z);
}

TEST(MeanCharge, HydrogenKeepsAFloorOfOneFifthUpTo1point25eV) {
  EXPECT_EQ(MeanCharge(1.0, NeLike(1), LiLike(1), 1.0), 0.2);
  EXPECT_EQ(MeanCharge(1.25, NeLike(1), LiLike(1), 1.0), 0.2);
  EXPECT_DOUBLE_EQ(MeanCharge(2.0, NeLike(1), LiLike(1), 1.0), 0.5);
  EXPECT_DOUBLE_EQ(MeanCharge(100.0, NeLike(1), LiLike(1), 1.0), 0.99);
}

TEST(MeanCharge, LightElementsBelowNeonLoseAllButOneOverT) {
  EXPECT_DOUBLE_EQ(MeanCharge(4.0, NeLike(6), LiLike(6), 6.0), 5.75);  // carbon at 4 eV
  EXPECT_EQ(MeanCharge(0.1, NeLike(6), LiLike(6), 6.0), 0.2);
}

TEST(MeanCharge, NeonKeepsEveryElectronBelowItsNeLikeTemperature) {
  EXPECT_EQ(MeanCharge(1.0, 6.5, 62.79, 10.0), 0.0);
  EXPECT_EQ(MeanCharge(6.4, 6.5, 62.79, 10.0), 0.0);
  EXPECT_GT(MeanCharge(6.6, 6.5, 62.79, 10.0), 0.0);
}

// Iron: tNe = 297.0344 eV, tLi = 1247.54448 eV; one point inside each piece, by hand.
TEST(MeanCharge, IronInsideEachPiece) {
  const double tNe = 297.0344, tLi = 1247.54448;
  EXPECT_DOUBLE_EQ(MeanCharge(tNe / 4, tNe, tLi, 26), 8.0);  // sqrt(1/4) * 16
  // Linear from 16 at tNe to 23 at tLi: midway 19.5.
  EXPECT_NEAR(MeanCharge(0.5 * (tNe + tLi), tNe, tLi, 26), 19.5, 1e-12);
  EXPECT_DOUBLE_EQ(MeanCharge(2 * tLi, tNe, tLi, 26), 23.5);   // 0.5 * 2 + 26 - 3.5
  EXPECT_DOUBLE_EQ(MeanCharge(10 * tLi, tNe, tLi, 26), 25.5);  // 26 - 5/10
}

struct Join {
  double z;
  double at;      // multiple of the piece's temperature
  bool ofLiLike;  // the multiple is of tLi (else of tNe)
  double charge;  // the mean charge there: Z - bound electrons
};

void PrintTo(const Join& c, std::ostream* os) {
  *os << "Z=" << c.z << " at " << c.at << (c.ofLiLike ? " tLi" : " tNe");
}

class MeanChargeJoins : public ::testing::TestWithParam<Join> {};

// Just below and just above each join the charge is that of 10, 3 and 1 bound electrons.
TEST_P(MeanChargeJoins, PiecesMeetWithoutAJump) {
  const Join& j = GetParam();
  const double tNe = NeLike(j.z), tLi = LiLike(j.z);
  const double t = j.at * (j.ofLiLike ? tLi : tNe);
  const double below = MeanCharge(t * (1 - 1e-9), tNe, tLi, j.z);
  const double at = MeanCharge(t, tNe, tLi, j.z);
  const double above = MeanCharge(t * (1 + 1e-9), tNe, tLi, j.z);
  EXPECT_NEAR(below, j.charge, 1e-6);
  EXPECT_NEAR(at, j.charge, 1e-6);
  EXPECT_NEAR(above, j.charge, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Elements, MeanChargeJoins,
                         ::testing::Values(Join{12, 1, false, 2}, Join{12, 1, true, 9},
                                           Join{12, 5, true, 11}, Join{14.9, 1, true, 11.9},
                                           Join{15, 1, false, 5}, Join{15, 1, true, 12},
                                           Join{26, 1, false, 16}, Join{26, 1, true, 23},
                                           Join{26, 5, true, 25}, Join{54, 5, true, 53}));

}  // namespace

}  // namespace micropinch
