/*
 * Turns the current features and fitted parameters into JSON objects, and numbers into text
 * through FormatClassic; a missing dip or a non-finite uncertainty becomes null, so the keys stay
 * the same.
 */
#include "studies/report_json.h"

#include <cmath>

#include "model/classic_format.h"

namespace micropinch::report_json {

Json Number(double v) {
  return std::isfinite(v) ? Json(v) : Json(nullptr);
}

Json Features(const CurrentFeatures& f) {
  return Json{{"peak_current_A", f.peakCurrent},
              {"peak_time_us", f.peakTime},
              {"dip_time_us", f.hasDip ? Json(f.dipTime) : Json(nullptr)},
              {"dip_current_A", f.hasDip ? Json(f.dipCurrent) : Json(nullptr)}};
}

Json Parameter(const FittedParameter& p) {
  return Json{{"name", p.free.name},
              {"unit", p.free.Unit()},
              {"start", p.free.start},
              {"lower", p.free.lower},
              {"upper", p.free.upper},
              {"value", p.value},
              {"uncertainty", Number(p.uncertainty)},
              {"at_bound", p.atBound}};
}

std::string Format(const char* format, double v) {
  // The buffer is returned as a C string, so a format's result has to fit 63 characters and the
  // terminator.
  char text[64];
  FormatClassic(text, sizeof text, format, v);
  return text;
}

std::string G(double v) {
  return Format("%.6g", v);
}

}  // namespace micropinch::report_json
