/*
 * Reads the files of a scan's shards, checks them line by line against their identities, and
 * merges them into one file in index order. ReadScanFile handles one file and tolerates a torn
 * end, which it reports through its byte counts. CheckScanParts reads all parts, refuses torn
 * ones, and walks their indexes to find gaps and overlaps. WriteMergedScan must come after it,
 * because it relies on the line counts and checksums left in each part's contents. It reads the
 * files a second time and compares the checksums, so a part that changed in between is noticed.
 */
#include "studies/scan_parts.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <string_view>
#include <thread>
#include <utility>

#include "studies/scan_csv.h"

namespace micropinch {

namespace {

// A file read a line at a time; each line says whether it ended with a line feed.
class LineReader {
 public:
  LineReader() = default;
  ~LineReader() {
    if (file_) std::fclose(file_);
    // getline allocates the buffer with malloc, so it goes back through free, which accepts null
    // when nothing was read.
    std::free(buffer_);
  }
  // A copy would close the same file and free the same buffer a second time.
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
    // getline reuses and may move the buffer, so *line and raw() hold only until the next call.
    const ssize_t n = ::getline(&buffer_, &capacity_, file_);
    // The end of the file and a read error both end here; failed() tells them apart.
    if (n <= 0) return false;
    bytes_ += static_cast<uint64_t>(n);
    *whole = buffer_[n - 1] == '\n';
    *line = std::string_view(buffer_, static_cast<size_t>(*whole ? n - 1 : n));
    raw_ = std::string_view(buffer_, static_cast<size_t>(n));
    return true;
  }
  // The last line read with its line end, as it is in the file.
  std::string_view raw() const { return raw_; }
  bool failed() const { return std::ferror(file_) != 0; }
  uint64_t bytes() const { return bytes_; }

 private:
  std::FILE* file_ = nullptr;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  uint64_t bytes_ = 0;
  std::string_view raw_;
};

// The index a line starts with, the digits before its first comma.
bool LineIndex(std::string_view line, uint64_t* index) {
  // Without a comma, or with nothing before it, there is no index. The digits must then fill the
  // whole stretch up to the comma.
  const size_t comma = line.find(',');
  if (comma == 0 || comma == std::string_view::npos) return false;
  const auto [end, ec] = std::from_chars(line.data(), line.data() + comma, *index);
  return ec == std::errc() && end == line.data() + comma;
}

std::string Text(uint64_t n) {
  return std::to_string(n);
}

}  // namespace

// A file cut short is not a failure: the result is true, with wholeBytes marking the end of the
// last whole line and fileBytes the end of the file. A whole line that is not the one expected at
// its place gives false. An empty file is accepted with no header and no lines.
bool ReadScanFile(const std::string& path, const ScanIdentity& id, ScanFileContents* contents,
                  std::string* problem) {
  *contents = {};
  LineReader reader;
  if (!reader.Open(path, problem)) return false;
  const std::string_view header(id.header.data(), id.header.size() - 1);  // without its LF
  const uint64_t setups = ShardSetups(id);
  const ScanLineCheck check(header);
  FileChecksum read;
  std::string_view line;
  bool whole = false;
  if (reader.Next(&line, &whole)) {
    read.Bytes(reader.raw());
    // A whole first line must equal the header. One without a line feed was cut off while being
    // written, and need only be a beginning of the header.
    if (whole ? line != header : !header.starts_with(line)) {
      *problem = path + " holds the lines of another scan: its header is not this scan's";
      return false;
    }
    contents->headerWhole = whole;
  }
  if (contents->headerWhole) {
    // Set here already, so that a file with a header and no setups has its whole part end after
    // the header.
    contents->wholeBytes = reader.bytes();
    contents->whole = read;
    for (uint64_t position = 0; reader.Next(&line, &whole); ++position) {
      read.Bytes(reader.raw());
      if (!whole) break;  // torn: the last line
      // The order of lines is fixed by the shard: in shard 2/4 the line at position 3 must hold
      // index 1 + 3 * 4 = 13.
      const uint64_t want = ScanGrid::ShardIndex(id.shard, position);
      uint64_t index = 0;
      auto where = [&] { return path + " line " + Text(position + 2); };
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
      std::string wrong;
      if (!check.Check(line, &wrong)) {
        *problem = where() + " " + wrong;
        return false;
      }
      contents->lines = position + 1;
      // Moved forward only after a line has passed every check, so bytes and checksum always
      // describe the same good stretch. `read` itself runs on over a torn line.
      contents->wholeBytes = reader.bytes();
      contents->whole = read;
    }
  }
  while (reader.Next(&line, &whole)) read.Bytes(reader.raw());
  // Next returns false on a read error just as at the end of the file, so without this test a
  // failed read would pass for a shorter file.
  if (reader.failed()) {
    *problem = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  contents->fileBytes = reader.bytes();
  contents->checksum = read.Hex();
  return true;
}

// Compares the raw bytes of the whole file with the seal and parses no lines, so it needs no
// identity.
bool MatchesSeal(const std::string& path, const ScanFileSeal& seal, std::string* problem) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    *problem = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  FileChecksum read;
  uint64_t bytes = 0;
  char buffer[1 << 16];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    read.Bytes(std::string_view(buffer, n));
    bytes += n;
  }
  if (std::ferror(file.get())) {
    *problem = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // The sizes are compared first. When they differ they explain the mismatch, and the message
  // leaves out the file's own checksum.
  if (bytes == seal.bytes && read.Hex() == seal.checksum) return true;
  *problem = path + " is not the file its record describes: the record is of a finished scan of " +
             Text(seal.bytes) + " bytes, checksum " + seal.checksum + "; the file has " +
             Text(bytes) + " bytes" + (bytes == seal.bytes ? ", checksum " + read.Hex() : "");
  return false;
}

namespace {

// The parts' lines in index order: which part holds the next index.
class IndexOrder {
 public:
  // Keeps references to both vectors, which must outlive this object and stay unchanged. The queue
  // holds at most one entry for a part, its next index, so its size does not grow with the number
  // of setups.
  IndexOrder(const std::vector<ScanPart>& parts, const std::vector<uint64_t>& lines)
      : parts_(parts), lines_(lines), taken_(parts.size(), 0) {
    for (size_t p = 0; p < parts.size(); ++p) Push(p);
  }
  bool empty() const { return next_.empty(); }
  // The smallest index left and its part, taken.
  std::pair<uint64_t, size_t> Take() {
    // Copied, since pop destroys the entry.
    const auto top = next_.top();
    next_.pop();
    ++taken_[top.second];
    Push(top.second);
    return top;
  }

 private:
  void Push(size_t p) {
    // A part whose lines are used up is not pushed again, which is how the queue runs empty. Equal
    // indexes come out one after the other, the lower part number first.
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
    // An index belongs to the part that matches its remainder: index 7 of 4 parts has remainder 3,
    // so part 4 holds it. If that part is present, its file must have ended too early.
    if (index % s.parts == s.part - 1) {
      return what + parts[p].path + " ends after " + Text(lines[p]) + " of its " +
             Text(ShardSetups(parts[p].id)) + " setups";
    }
  }
  // No part given covers the index, so the shard is named by the first part's division: index 5
  // with 4 parts is of shard 2/4.
  const ScanShard& s = parts.front().id.shard;
  return what + "no part holds it (it belongs to shard " + Text(index % s.parts + 1) + "/" +
         Text(s.parts) + ")";
}

// Reads a part: its seal, when its record gives one, and its lines.
bool ReadPart(ScanPart& part, std::string* problem) {
  // The seal goes first, so a finished file that was altered is reported as such, not by the first
  // line that looks wrong.
  if (part.seal && !MatchesSeal(part.path, *part.seal, problem)) return false;
  return ReadScanFile(part.path, part.id, &part.contents, problem);
}

// Compares the identities before opening any file, then reads the parts and refuses those with a
// torn header or last line. Fills each part's contents, on which the later steps depend.
bool CountLines(std::vector<ScanPart>& parts, std::string* problem) {
  for (const ScanPart& part : parts) {
    std::string difference;
    if (!SameScan(parts.front().id, part.id, &difference)) {
      *problem = part.path + " is from another scan than " + parts.front().path + ": " + difference;
      return false;
    }
  }
  // The parts are read side by side, a thread each up to the cores there are; the
  // problem told is the first part's in the order given, as when they are read in turn.
  std::vector<std::string> problems(parts.size());
  // Not vector<bool>, whose elements share bytes: threads writing neighbouring elements would
  // race.
  std::vector<char> read(parts.size(), 0);
  std::atomic<size_t> next{0};
  auto reader = [&] {
    // fetch_add hands each part to exactly one thread, which writes only that part's contents,
    // problem and flag, so no lock is needed.
    for (size_t p; (p = next.fetch_add(1)) < parts.size();)
      read[p] = ReadPart(parts[p], &problems[p]) ? 1 : 0;
  };
  // hardware_concurrency may return 0 when the number is unknown, hence the minimum of one.
  const size_t threads =
      std::min<size_t>(parts.size(), std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> helpers;
  // Starts at 1 because the calling thread does its share by running reader() itself.
  for (size_t t = 1; t < threads; ++t) helpers.emplace_back(reader);
  reader();
  // Nothing the helpers wrote may be read before they have all been joined.
  for (std::thread& t : helpers) t.join();
  for (size_t p = 0; p < parts.size(); ++p) {
    const ScanPart& part = parts[p];
    const ScanFileContents& contents = part.contents;
    if (!read[p]) {
      *problem = problems[p];
      return false;
    }
    if (!contents.headerWhole) {
      *problem = part.path + ": the header is not whole";
      return false;
    }
    // Bytes beyond the last whole line mean a torn one. The message names the last good index,
    // found from the last position, lines - 1.
    if (contents.fileBytes != contents.wholeBytes) {
      *problem = part.path + ": the line after " +
                 (contents.lines == 0
                      ? std::string("the header")
                      : "index " + Text(ScanGrid::ShardIndex(part.id.shard, contents.lines - 1))) +
                 " is not whole";
      return false;
    }
  }
  return true;
}

std::vector<uint64_t> Lines(const std::vector<ScanPart>& parts) {
  std::vector<uint64_t> lines;
  for (const ScanPart& part : parts) lines.push_back(part.contents.lines);
  return lines;
}

}  // namespace

bool CheckScanParts(std::vector<ScanPart>& parts, std::string* problem) {
  if (parts.empty()) {
    *problem = "no parts to merge";
    return false;
  }
  // From here on the parts share one identity apart from their shards, so the first part can speak
  // for the whole grid.
  if (!CountLines(parts, problem)) return false;
  const std::vector<uint64_t> lines = Lines(parts);
  IndexOrder order(parts, lines);
  // The index that must come next. Indexes come out in ascending order, so a smaller one repeats
  // the one just taken, from previousPart, and a larger one leaves a gap. Shards 1/2 and 1/4
  // together, for example, both hold index 0.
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
  // The walk ends when the lines run out, so setups missing at the very end show only here.
  if (expected < parts.front().id.setups) {
    *problem = Missing(parts, lines, expected);
    return false;
  }
  return true;
}

// Holds one line of each part and one block of output in memory. A false return can come after
// blocks have already gone to `out`, so what was written counts only when the result is true.
bool WriteMergedScan(const std::vector<ScanPart>& parts, ByteSink& out, std::string* error) {
  constexpr size_t kBlock = 1 << 16;
  const std::vector<uint64_t> lines = Lines(parts);
  std::vector<std::unique_ptr<LineReader>> readers;
  std::vector<FileChecksum> read(parts.size());
  std::string_view line;
  bool whole = false;
  auto changed = [&](size_t p) {
    *error = "cannot read " + parts[p].path + ": it changed while it was merged";
    return false;
  };
  for (size_t p = 0; p < parts.size(); ++p) {
    readers.push_back(std::make_unique<LineReader>());
    if (!readers.back()->Open(parts[p].path, error)) return false;
    // Each part's header is read past and counted in its checksum; the output gets a single
    // header, from the identity.
    if (!readers.back()->Next(&line, &whole)) return changed(p);  // the header
    read[p].Bytes(readers.back()->raw());
  }
  std::string block = parts.front().id.header;
  IndexOrder order(parts, lines);
  while (!order.empty()) {
    const size_t p = order.Take().second;
    // The check found a whole line here, so a missing or torn one means that the file is no longer
    // the same.
    if (!readers[p]->Next(&line, &whole) || !whole) return changed(p);
    read[p].Bytes(readers[p]->raw());
    block += readers[p]->raw();
    if (block.size() >= kBlock) {
      if (!out.Write(block, error)) return false;
      block.clear();
    }
  }
  // Every part as it was checked: its bytes, and nothing after them.
  for (size_t p = 0; p < parts.size(); ++p) {
    // Asking for one more line must fail, which shows that nothing was added. The checksum then
    // covers all that was read, header included, and catches a changed byte.
    if (readers[p]->Next(&line, &whole) || read[p].Hex() != parts[p].contents.checksum)
      return changed(p);
  }
  // The rest is written only after that comparison, so a merge that never filled a block writes
  // nothing when a part has changed.
  return block.empty() || out.Write(block, error);
}

}  // namespace micropinch
