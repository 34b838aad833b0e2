#include "host/results_file.h"

namespace micropinch {

ResultsFile::ResultsFile(const std::filesystem::path& directory) : path_(directory / kFileName) {}

ResultsFile::~ResultsFile() {
  Close(nullptr);
}

bool ResultsFile::Create(std::string* error) {
  return file_.Open(path_.c_str(), PlainFile::Mode::kCreate, error);
}

bool ResultsFile::Open(std::string* error) {
  return file_.Open(path_.c_str(), PlainFile::Mode::kAppend, error);
}

bool ResultsFile::Write(std::string_view bytes, std::string* error) {
  return file_.Write(bytes, error);
}

bool ResultsFile::Close(std::string* error) {
  return file_.Close(error);
}

}  // namespace micropinch
