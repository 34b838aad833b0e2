#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "studies/current_fit.h"

namespace micropinch {

// The pieces that the fit's report and the shots' report write alike.
namespace report_json {

using Json = nlohmann::ordered_json;

// The number, or null where it is not finite (JSON has no NaN).
Json Number(double v);

// {peak_current_A, peak_time_us, dip_time_us, dip_current_A}, the dip's null without one.
Json Features(const CurrentFeatures& f);

// {name, unit, start, lower, upper, value, uncertainty (null: not determined), at_bound}
// of a fitted parameter.
Json Parameter(const FittedParameter& p);

// printf's `format` of v as in the C locale, whatever the program's locale.
std::string Format(const char* format, double v);

// "%.6g" of v, as Format gives it.
std::string G(double v);

}  // namespace report_json

}  // namespace micropinch
