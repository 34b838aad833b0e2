/*
 * Reads scan files back, checks them line by line and merges shards into one file. ReadScanFile
 * compares a file with what its identity says the scan writes and measures how much of it is
 * whole. CheckScanParts and WriteMergedScan both begin with CountLines, which reads every part
 * that way, and then walk the parts through an IndexOrder, which yields their indexes in rising
 * order from the shards and line counts alone. The check looks for gaps and repeats in that
 * sequence; the writer uses it to choose the file that supplies the next line.
 */
#include "studies/scan_parts.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <string_view>
#include <utility>

namespace micropinch {

namespace {

// A file read a line at a time; each line says whether it ended with a line feed.
class LineReader {
 public:
  LineReader() = default;
  // getline allocates the buffer with malloc, so it is released with free.
  ~LineReader() {
    if (file_) std::fclose(file_);
    std::free(buffer_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool Open(const std::string& path, std::string* error) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) *error = "cannot read " + path + ": " + std::strerror(errno);
    return file_ != nullptr;
  }

  // The next line without its line end, in *line; false at the end of the file or when
  // the file cannot be read (failed()).
  bool Next(std::string_view* line, bool* whole) {
    // getline reuses and grows the one buffer, so a line handed out earlier is valid only until
    // the next call. The count includes the line feed, and a torn last line counts in bytes() too.
    const ssize_t n = ::getline(&buffer_, &capacity_, file_);
    if (n <= 0) return false;
    bytes_ += static_cast<uint64_t>(n);
    *whole = buffer_[n - 1] == '\n';
    *line = std::string_view(buffer_, static_cast<size_t>(*whole ? n - 1 : n));
    return true;
  }
  bool failed() const { return std::ferror(file_) != 0; }
  uint64_t bytes() const { return bytes_; }

 private:
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  uint64_t bytes_ = 0;
};

// The index a line starts with, the digits before its first comma.
bool LineIndex(std::string_view line, uint64_t* index) {
  // "12,0.5" gives 12. An empty index, a line without a comma and "1x,0.5" fail, the last because
  // parsing stops short of the comma.
  const size_t comma = line.find(',');
  if (comma == 0 || comma == std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + comma, *index);
  return ec == std::errc() && end == line.data() + comma;
}

std::string Text(uint64_t n) {
  return std::to_string(n);
}

}  // namespace

bool ReadScanFile(const std::string& path, const ScanIdentity& id, ScanFileContents* contents,
                  std::string* problem) {
  *contents = {};
  LineReader reader;
  if (!reader.Open(path, problem)) return false;
  // Needs a header that is not empty, as its last byte is dropped.
  const std::string_view header(id.header.data(), id.header.size() - 1);  // without its LF
  const uint64_t setups = ShardSetups(id);
  std::string_view line;
  bool whole = false;
  if (reader.Next(&line, &whole)) {
    // A whole first line must equal the header, but a torn one need only be a beginning of it. An
    // empty file skips this block and is accepted with all counts at 0.
    if (whole ? line != header : !header.starts_with(line)) {
      *problem = path + " holds the lines of another scan: its header is not this scan's";
      return false;
    }
    contents->headerWhole = whole;
  }
  if (contents->headerWhole) {
    contents->wholeBytes = reader.bytes();
    // Stops at a torn line without checking its index, since the digits themselves may be cut.
    // lines and wholeBytes move on only after a line has passed every check, so they mark the
    // place up to which the file can be kept.
    for (uint64_t position = 0; reader.Next(&line, &whole) && whole; ++position) {
      const uint64_t want = ScanGrid::ShardIndex(id.shard, position);
      uint64_t index = 0;
      auto where = [&] { return path + " line " + Text(position + 2); };
      // Tested apart from the index, which can fit the pattern past the end: in a grid of 10,
      // position 3 of shard 2/3 would be index 10.
      if (position >= setups) {
        *problem = where() + ": the scan has only " + Text(setups) + " setups there";
        return false;
      }
      if (!LineIndex(line, &index)) {
        *problem = where() + " does not start with an index; the scan writes index " + Text(want) +
                   " there";
        return false;
      }
      if (index != want) {
        *problem = where() + " holds index " + Text(index) + "; the scan writes index " +
                   Text(want) + " there";
        return false;
      }
      contents->lines = position + 1;
      contents->wholeBytes = reader.bytes();
    }
  }
  while (reader.Next(&line, &whole)) {
  }
  // Next returns false both at the end and on a read error; only this tells them apart.
  if (reader.failed()) {
    *problem = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  contents->fileBytes = reader.bytes();
  return true;
}

namespace {

// The parts' lines in index order: which part holds the next index.
class IndexOrder {
 public:
  IndexOrder(const std::vector<ScanPart>& parts, const std::vector<uint64_t>& lines)
      : parts_(parts), lines_(lines), taken_(parts.size(), 0) {
    for (size_t p = 0; p < parts.size(); ++p) Push(p);
  }
  bool empty() const { return next_.empty(); }
  // The smallest index left and its part, taken.
  std::pair<uint64_t, size_t> Take() {
    // Needs a heap that is not empty. Pairs compare by index and then by part, so an index held
    // twice comes out twice in a row, from the earlier part first.
    const auto top = next_.top();
    next_.pop();
    // Counted before Push, which reads taken_ to find the part's following index.
    ++taken_[top.second];
    Push(top.second);
    return top;
  }

 private:
  void Push(size_t p) {
    if (taken_[p] < lines_[p]) next_.push({ScanGrid::ShardIndex(parts_[p].id.shard, taken_[p]), p});
  }
  const std::vector<ScanPart>& parts_;
  const std::vector<uint64_t>& lines_;
  std::vector<uint64_t> taken_;
  std::priority_queue<std::pair<uint64_t, size_t>, std::vector<std::pair<uint64_t, size_t>>,
                      std::greater<>>
      next_;
};

// Why `index` is in no part: the part whose shard holds it ended early, or no part is
// of that shard.
std::string Missing(const std::vector<ScanPart>& parts, const std::vector<uint64_t>& lines,
                    uint64_t index) {
  const std::string what = "index " + Text(index) + " is missing: ";
  for (size_t p = 0; p < parts.size(); ++p) {
    const ScanShard& s = parts[p].id.shard;
    // Index 4 belongs to shard 2/3, as 4 % 3 = 1 = 2 - 1. A part of that shard holds an unbroken
    // run from its start, so if the index is missing, the part ended before it.
    if (index % s.parts == s.part - 1) {
      return what + parts[p].path + " ends after " + Text(lines[p]) + " of its " +
             Text(ShardSetups(parts[p].id)) + " setups";
    }
  }
  // Shards may differ in count between parts; the first part's count is used to name the missing
  // one.
  const ScanShard& s = parts.front().id.shard;
  return what + "no part holds it (it belongs to shard " + Text(index % s.parts + 1) + "/" +
         Text(s.parts) + ")";
}

// Appends one count per part in the order of parts, as IndexOrder and Missing look them up by the
// same position. The records are compared before a file is opened.
bool CountLines(const std::vector<ScanPart>& parts, std::vector<uint64_t>* lines,
                std::string* problem) {
  for (const ScanPart& part : parts) {
    std::string difference;
    if (!SameScan(parts.front().id, part.id, &difference)) {
      *problem = part.path + " is from another scan than " + parts.front().path + ": " + difference;
      return false;
    }
    ScanFileContents contents;
    if (!ReadScanFile(part.path, part.id, &contents, problem)) return false;
    if (!contents.headerWhole) {
      *problem = part.path + ": the header is not whole";
      return false;
    }
    // Bytes beyond the whole lines are a torn last line. It is named by the last whole index, or
    // by the header when there is none.
    if (contents.fileBytes != contents.wholeBytes) {
      *problem = part.path + ": the line after " +
                 (contents.lines == 0
                      ? std::string("the header")
                      : "index " + Text(ScanGrid::ShardIndex(part.id.shard, contents.lines - 1))) +
                 " is not whole";
      return false;
    }
    lines->push_back(contents.lines);
  }
  return true;
}

}  // namespace

bool CheckScanParts(const std::vector<ScanPart>& parts, std::string* problem) {
  std::vector<uint64_t> lines;
  if (parts.empty()) {
    *problem = "no parts to merge";
    return false;
  }
  if (!CountLines(parts, &lines, problem)) return false;
  IndexOrder order(parts, lines);
  // The indexes must come out as 0, 1, 2 and so on. One below expected was taken just before, by
  // previousPart; one above it leaves a gap at expected.
  uint64_t expected = 0;
  size_t previousPart = 0;
  while (!order.empty()) {
    const auto [index, p] = order.Take();
    if (index < expected) {
      *problem =
          parts[p].path + ": index " + Text(index) + " is also in " + parts[previousPart].path;
      return false;
    }
    if (index > expected) {
      *problem = Missing(parts, lines, expected);
      return false;
    }
    ++expected;
    previousPart = p;
  }
  // The loop sees a gap only when a later index follows, so setups missing at the end of the grid
  // are found here.
  if (expected < parts.front().id.setups) {
    *problem = Missing(parts, lines, expected);
    return false;
  }
  return true;
}

bool WriteMergedScan(const std::vector<ScanPart>& parts, ByteSink& out, std::string* error) {
  constexpr size_t kBlock = 1 << 16;
  std::vector<uint64_t> lines;
  // The files are read again here, because IndexOrder needs the line counts.
  if (!CountLines(parts, &lines, error)) return false;
  // Held by pointer, because a LineReader can be neither copied nor moved when the vector grows.
  // Every part stays open during the merge.
  std::vector<std::unique_ptr<LineReader>> readers;
  std::string_view line;
  bool whole = false;
  for (const ScanPart& part : parts) {
    readers.push_back(std::make_unique<LineReader>());
    if (!readers.back()->Open(part.path, error)) return false;
    readers.back()->Next(&line, &whole);  // the header
  }
  std::string block = parts.front().id.header;
  IndexOrder order(parts, lines);
  while (!order.empty()) {
    const size_t p = order.Take().second;
    if (!readers[p]->Next(&line, &whole)) {
      *error = "cannot read " + parts[p].path + ": it changed while it was merged";
      return false;
    }
    block += line;
    block += '\n';
    // Tested after a whole line has been added, so a block can exceed 64 KiB by part of a line but
    // never splits one.
    if (block.size() >= kBlock) {
      if (!out.Write(block, error)) return false;
      block.clear();
    }
  }
  return block.empty() || out.Write(block, error);
}

}  // namespace micropinch
