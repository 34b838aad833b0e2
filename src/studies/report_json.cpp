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

std::string Format(const char* format, double v) {
  char text[64];
  FormatClassic(text, sizeof text, format, v);
  return text;
}

std::string G(double v) {
  return Format("%.6g", v);
}

}  // namespace micropinch::report_json
