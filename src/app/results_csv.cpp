#include "app/results_csv.h"

#include <string_view>

#include "console/number_format.h"

namespace micropinch {

namespace {

// Builds one line in a caller's buffer; the buffer holds the longest line with room to
// spare (17 fields of at most kShortestMaxLength characters).
class LineBuilder {
 public:
  LineBuilder(char* buffer, size_t size) : buffer_(buffer), size_(size) {}

  void Number(double value) {
    Separate();
    length_ += static_cast<size_t>(FormatShortest(buffer_ + length_, size_ - length_, value));
  }
  void Text(std::string_view text) {
    Separate();
    for (char c : text) buffer_[length_++] = c;
  }
  void End() { buffer_[length_++] = '\n'; }
  std::string_view View() const { return {buffer_, length_}; }

 private:
  void Separate() {
    if (length_ > 0) buffer_[length_++] = ',';
  }
  char* buffer_;
  size_t size_;
  size_t length_ = 0;
};

}  // namespace

const char* ResultsCsv::Header() {
  return "time_us,stage,trapping,radius_cm,Te_eV,Ne_per_cm3,Ni_per_cm,current_A,anomalous,"
         "bennett_ratio,inward_speed_cm_per_s,optical_depth,Qcoul_W_per_cm,Qan_W_per_cm,"
         "Qmag_W_per_cm,Qouf_W_per_cm,Qrad_W_per_cm";
}

ResultsCsv::~ResultsCsv() {
  if (open_) file_.Close(nullptr);
}

bool ResultsCsv::Begin(std::string* error) {
  if (!file_.Create(error)) return false;
  open_ = true;
  std::string header = Header();
  header += '\n';
  if (!file_.Write(header, error)) {
    file_.Close(nullptr);
    open_ = false;
    return false;
  }
  return true;
}

void ResultsCsv::Row(const PinchState& s, double bennettRatio) {
  if (!open_ || failed_) return;
  LineBuilder line(line_, sizeof line_);
  line.Number(s.time * 1e6);
  line.Text(s.stage == 0 ? "0" : "1");
  const char trapping = s.trappingMark;
  line.Text(trapping == '\0' ? std::string_view() : std::string_view(&trapping, 1));
  line.Number(s.radius);
  line.Number(s.temperature);
  line.Number(s.electronDensity * 1e20);
  line.Number(s.linearIonDensity * 1e20);
  line.Number(s.current);
  // " +" or " -": the blank is the table's spacing, not part of the mark.
  const std::string_view anomalous = s.anomalousMark;
  line.Text(anomalous.empty() ? anomalous : anomalous.substr(anomalous.size() - 1));
  line.Number(bennettRatio);
  line.Number(-s.velocity);
  line.Number(s.opticalDepth);
  line.Number(s.Qcoul);
  line.Number(s.Qan);
  line.Number(s.Qmag);
  line.Number(s.Qouf);
  line.Number(s.Qrad);
  line.End();
  if (file_.Write(line.View(), &error_)) {
    ++rows_;
  } else {
    failed_ = true;
  }
}

bool ResultsCsv::Finish(std::string* error) {
  std::string closeError;
  const bool closed = !open_ || file_.Close(&closeError);
  open_ = false;
  if (failed_) {
    *error = error_;
    return false;
  }
  if (!closed) {
    *error = closeError;
    return false;
  }
  return true;
}

}  // namespace micropinch
