/*
 * Turns a set of plot limits into one flat string of encoded doubles and back. Storing and loading
 * walk the same table of member pointers, so the table's order alone decides which limit sits at
 * which offset. Reordering it would make existing files load into the wrong limits.
 */
#include "plots/scale_values_file.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "host/file_read.h"
#include "host/file_replace.h"
#include "params/record_codec.h"

namespace micropinch {

namespace {

// The limits in the file's record order.
using Limit = double RangePair::*;
// Two member pointers applied in turn, first the quantity's pair and then one end of it, give a
// double that can be read or assigned.
struct RecordLimit {
  RangePair PlotRanges::*pair;
  Limit limit;
};

constexpr Limit kLower = &RangePair::lower, kUpper = &RangePair::upper;
// Too few entries would still compile and leave null member pointers at the end, so change the
// table and kScaleValueRecords together.
constexpr std::array<RecordLimit, kScaleValueRecords> kRecords{{
    {&PlotRanges::time, kUpper},    {&PlotRanges::time, kLower},   {&PlotRanges::timedif, kUpper},
    {&PlotRanges::timedif, kLower}, {&PlotRanges::Radius, kUpper}, {&PlotRanges::Radius, kLower},
    {&PlotRanges::Te, kLower},      {&PlotRanges::Te, kUpper},     {&PlotRanges::Ne, kLower},
    {&PlotRanges::Ne, kUpper},      {&PlotRanges::Ni, kLower},     {&PlotRanges::Ni, kUpper},
    {&PlotRanges::Cur, kLower},     {&PlotRanges::Cur, kUpper},    {&PlotRanges::Qloss, kLower},
    {&PlotRanges::Qloss, kUpper},   {&PlotRanges::Qin, kLower},    {&PlotRanges::Qin, kUpper},
    {&PlotRanges::Qtot, kLower},    {&PlotRanges::Qtot, kUpper},   {&PlotRanges::nedt, kLower},
    {&PlotRanges::nedt, kUpper},    {&PlotRanges::Ca, kLower},     {&PlotRanges::Ca, kUpper},
    {&PlotRanges::beta, kLower},    {&PlotRanges::beta, kUpper},   {&PlotRanges::tau, kLower},
    {&PlotRanges::tau, kUpper},
}};

}  // namespace

bool StoreScaleValues(const std::string& fileName, const PlotRanges& ranges, std::string* reason) {
  std::string bytes;
  bytes.reserve(8 * kScaleValueRecords);
  for (const RecordLimit& r : kRecords) {
    const Record record = EncodeDouble(ranges.*r.pair.*r.limit);
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return ReplaceFileContents(fileName, bytes, reason);
}

ScaleValuesLoad LoadScaleValues(const std::string& fileName, PlotRanges& ranges) {
  ScaleValuesLoad load;
  std::string bytes;
  if (!ReadFileContents(fileName, &bytes, &load.reason)) return load;
  load.opened = true;
  size_t at = 0;
  for (const RecordLimit& r : kRecords) {
    Record record{};
    // The offset never passes the size, so this unsigned subtraction cannot wrap. With 20 bytes,
    // two records are read and the 4 left over end the loop.
    if (bytes.size() - at < record.size()) break;
    std::memcpy(record.data(), bytes.data() + at, record.size());
    at += record.size();
    ranges.*r.pair.*r.limit = DecodeDouble(record);
    ++load.recordsRead;
  }
  // A short file also returns with opened true; only recordsRead below 28 tells it apart.
  return load;
}

}  // namespace micropinch
