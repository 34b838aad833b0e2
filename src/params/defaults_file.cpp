/*
 * Converts a parameter set to an image of fixed 8-byte records and back. The table kRecords drives
 * both directions: LoadDefaults decodes each whole record into the field at its position, and
 * DefaultsFileBytes encodes the fields in the same order for SaveDefaults. A bad value met while
 * loading becomes a warning and the next record is still read. NearestInt16 decides what an
 * integer field accepts, here and in StoreItem.
 */
#include "params/defaults_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/file_replace.h"
#include "model/classic_format.h"
#include "params/record_codec.h"

namespace micropinch {

namespace {

enum class Kind { kReal, kInteger, kReserved };

// Only the member pointer that kind selects is set; the others are null, so switch on kind before
// applying one.
struct RecordField {
  const char* name;
  Kind kind;
  double PinchParameters::*real;
  int16_t PinchParameters::*integer;
  std::array<uint8_t, 8> PinchParameters::*reserved;
};

constexpr RecordField Real(const char* name, double PinchParameters::*f) {
  return {name, Kind::kReal, f, nullptr, nullptr};
}
constexpr RecordField Integer(const char* name, int16_t PinchParameters::*f) {
  return {name, Kind::kInteger, nullptr, f, nullptr};
}
constexpr RecordField Reserved(const char* name, std::array<uint8_t, 8> PinchParameters::*f) {
  return {name, Kind::kReserved, nullptr, nullptr, f};
}

using P = PinchParameters;
// The position of a row is the file format: mb1 at index 4 is record 5, at byte 32. Moving a row
// changes what existing files mean, and leaving one out still compiles, with a last entry of null
// pointers.
constexpr RecordField kRecords[kDefaultsRecords] = {
    Real("Z1nuc", &P::Z1nuc),
    Real("Z2nuc", &P::Z2nuc),
    Real("A1", &P::A1),
    Real("A2", &P::A2),
    Integer("mb1", &P::mb1),
    Integer("mb2", &P::mb2),
    Real("ksi1", &P::ksi1),
    Real("ksi2", &P::ksi2),
    Real("ALF", &P::ALF),
    Real("C", &P::C),
    Real("P", &P::P),
    Real("U", &P::U),
    Integer("im", &P::im),
    Real("H", &P::H),
    Real("L", &P::L),
    Real("R", &P::R),
    Integer("Out", &P::Out),
    Real("Bz", &P::Bz),
    Reserved("record 19", &P::reserved19),
    Reserved("record 20", &P::reserved20),
    Real("T1low", &P::T1low),
    Real("T1up", &P::T1up),
    Real("T2low", &P::T2low),
    Real("T2up", &P::T2up),
    Real("Rdist", &P::Rdist),
    Real("t0", &P::t0),
    Real("Rs", &P::Rs),
};

std::string Describe(double value) {
  char text[40];
  FormatClassic(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

bool NearestInt16(double value, int16_t* result) {
  // NaN would pass the range test below, since both comparisons are false for it.
  if (!std::isfinite(value)) return false;
  double n = std::nearbyint(value);  // the default rounding: nearest, ties to even
  // Tested after rounding: 32767.4 becomes 32767 and fits, while 32767.5 ties to 32768 and is
  // refused. Casting an out-of-range value would be undefined.
  if (n < -32768.0 || n > 32767.0) return false;
  *result = static_cast<int16_t>(n);
  return true;
}

DefaultsLoad LoadDefaults(const std::string& fileName, PinchParameters& params) {
  DefaultsLoad load;
  // Read with the C library: a file stream would first set up the C++ locales, which
  // costs a batch run more than reading and checking all the records.
  std::array<uint8_t, 8 * kDefaultsRecords> bytes{};
  size_t got = 0;
  // Cleared so that an earlier call's error is not reported for this file; if it stays 0 on
  // failure, EIO is used.
  errno = 0;
  std::FILE* in = std::fopen(fileName.c_str(), "rb");
  if (in) {
    got = std::fread(bytes.data(), 1, bytes.size(), in);
    // A name that opens but cannot be read (a folder) is no setup either.
    load.opened = !std::ferror(in);
    // Bytes delivered before a read error are dropped, so no record is decoded from them.
    if (!load.opened) got = 0;
  }
  if (!load.opened) {
    load.errorNumber = errno != 0 ? errno : EIO;
    load.error = std::strerror(load.errorNumber);
  }
  // Closed after errno has been used above, because fclose may change it.
  if (in) std::fclose(in);
  // A part-record at the end is not read.
  for (int i = 0; i < static_cast<int>(got / 8); ++i) {
    Record r{};
    std::copy_n(bytes.begin() + 8 * i, r.size(), r.begin());
    ++load.recordsRead;
    const RecordField& f = kRecords[i];
    const auto where = [&] {
      return std::string(fileName) + ": record " + std::to_string(i + 1) + " (" + f.name + ")";
    };
    switch (f.kind) {
      case Kind::kReserved:
        params.*f.reserved = r;
        break;
      case Kind::kReal: {
        double v = DecodeDouble(r);
        if (std::isfinite(v)) {
          params.*f.real = v;
        } else {
          params.*f.real = 0;
          load.warnings.push_back(where() + " holds " + Describe(v) + ", not a number; " + f.name +
                                  " set to 0.");
        }
        break;
      }
      case Kind::kInteger: {
        double v = DecodeDouble(r);
        int16_t n = 0;
        if (NearestInt16(v, &n)) {
          params.*f.integer = n;
        } else {
          params.*f.integer = 0;
          load.warnings.push_back(where() + " holds " + Describe(v) +
                                  ", which is no whole number from -32768 to 32767; " + f.name +
                                  " set to 0.");
        }
        break;
      }
    }
  }
  // This also runs when the file could not be read, as recordsRead is then 0.
  if (load.recordsRead < kDefaultsRecords) params.Rs = 0.0;
  return load;
}

std::string DefaultsFileBytes(const PinchParameters& params) {
  std::string bytes;
  bytes.reserve(8 * kDefaultsRecords);
  for (const RecordField& f : kRecords) {
    Record r{};
    switch (f.kind) {
      case Kind::kReal:
        r = EncodeDouble(params.*f.real);
        break;
      case Kind::kInteger:
        // A double holds each 16-bit integer exactly, so loading gives the same number back.
        r = EncodeDouble(static_cast<double>(params.*f.integer));
        break;
      case Kind::kReserved:
        r = params.*f.reserved;
        break;
    }
    bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  return bytes;
}

std::string SaveDefaultsFailure(const std::string& fileName, const std::string& reason) {
  return "Cannot save the defaults to " + fileName + ": " + reason + ".";
}

bool SaveDefaults(const std::string& fileName, const PinchParameters& params, std::string* error) {
  std::string reason;
  if (!ReplaceFileContents(fileName, DefaultsFileBytes(params), &reason)) {
    *error = SaveDefaultsFailure(fileName, reason);
    return false;
  }
  return true;
}

}  // namespace micropinch
