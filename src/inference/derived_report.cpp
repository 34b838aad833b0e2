/*
 * Renders a fit's plasma quantities twice: as JSON text for the report's members and as an aligned
 * table for its summary. A result that was not computed leaves early; otherwise the JSON and the
 * table are built from the same list of quantities, the JSON at full precision and the table
 * rounded to a few digits. The sentence on the draws serves the table's heading and can also be
 * called alone.
 */
#include "inference/derived_report.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "model/classic_format.h"

namespace micropinch {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity, so a value that is not finite is written as null.
Json Number(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// Four significant digits: 123456 gives 1.235e+05.
std::string G(double v) {
  char text[64];
  FormatClassic(text, sizeof text, "%.4g", v);
  return text;
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text += std::string(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string DrawCountsText(const DrawCounts& c) {
  uint64_t other = 0;
  for (const auto& [reason, count] : c.otherStop) other += count;
  std::string text = std::to_string(c.draws) + " draws, " + std::to_string(c.used) +
                     " used: " + std::to_string(c.outsideBounds) + " outside the bounds, " +
                     std::to_string(c.refused) + " refused by the model, " + std::to_string(other) +
                     " stopped otherwise";
  // Counts of 3 and 2 for reasons a and b give "5 stopped otherwise (a 3, b 2)"; with a sum of 0
  // the list is left out.
  if (other > 0) {
    text += " (";
    for (size_t i = 0; i < c.otherStop.size(); ++i)
      text += (i ? ", " : "") + c.otherStop[i].first + " " + std::to_string(c.otherStop[i].second);
    text += ")";
  }
  return text;
}

FitReportExtras DerivedReportExtras(const DerivedResult& d) {
  FitReportExtras extras;
  if (!d.computed) {
    if (!d.skipped.empty()) extras.summary = "no plasma quantities: " + d.skipped + "\n";
    return extras;
  }
  Json list = Json::array();
  for (const DerivedQuantity& q : d.quantities) {
    // Each inner pair starts with a string, so the library reads the braces as one object, and the
    // ordered type keeps the keys in this order.
    list.push_back({{"name", q.name},
                    {"unit", q.unit},
                    {"value", Number(q.value)},
                    {"low68", Number(q.low68)},
                    {"high68", Number(q.high68)},
                    {"low95", Number(q.low95)},
                    {"high95", Number(q.high95)},
                    {"numerical", Number(q.numerical)}});
  }
  Json other = Json::object();
  for (const auto& [reason, count] : d.counts.otherStop) other[reason] = count;
  Json marginals = Json::object();
  for (size_t j = 0; j < d.plan.names.size(); ++j)
    marginals[d.plan.names[j]] = MarginalName(d.plan.marginal[j]);
  const Json draws = {{"draws", d.counts.draws},     {"used", d.counts.used},
                      {"refused", d.counts.refused}, {"outside_bounds", d.counts.outsideBounds},
                      {"other_stop", other},         {"seed", d.seed},
                      {"stop", d.stopReason},        {"marginals", marginals}};
  extras.members = {{"derived", list.dump()}, {"derived_draws", draws.dump()}};

  std::string& text = extras.summary;
  if (d.counts.draws == 0) {
    text += "the plasma of the fitted run (no draws: no intervals):\n";
  } else {
    text += "the plasma from the fit's uncertainty (" + DrawCountsText(d.counts) +
            "; intervals of the draws that stop as the fitted run, " + d.stopReason +
            ", with the numerical change on their ends):\n";
  }
  size_t width = 0;
  for (const DerivedQuantity& q : d.quantities) width = std::max(width, q.name.size());
  for (const DerivedQuantity& q : d.quantities) {
    // The blanks that pad the last column are cut again before the line is added.
    std::string line = "  " + Padded(q.name, width) + " " + Padded(G(q.value) + " " + q.unit, 18);
    // low68 alone decides for both intervals: when it is not finite, neither is printed.
    if (std::isfinite(q.low68)) {
      line += "  68 % " + Padded(G(q.low68) + " .. " + G(q.high68), 26) + "  95 % " +
              Padded(G(q.low95) + " .. " + G(q.high95), 26);
    }
    if (std::isfinite(q.numerical)) {
      char number[64];
      FormatClassic(number, sizeof number, "%+.2g", q.numerical);
      line += "  numerical " + std::string(number);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return extras;
}

}  // namespace micropinch
