#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/byte_sink.h"
#include "studies/fingerprint.h"
#include "studies/scan_identity.h"

namespace micropinch {

// The files a scan writes, read back: to continue one that was cut short, and to merge
// the parts of a scan run as shards into the file of the whole scan.
//
// A scan writes its header, then the lines of its shard in order (positions 0, 1, ... of
// the shard), each whole line ending with a line feed. A file cut short (Ctrl-C, SIGTERM,
// a job's time limit, a full disk) holds a beginning of that: the header, or part of it,
// then whole lines, then perhaps a torn last line. A line that is whole is one that the
// scan writes (ScanLineCheck), or the file is not a scan's file.
//
// A scan that is done seals its file: its record then gives the file's size and the
// FileChecksum of all its bytes (ScanFileSeal), so that the record and the file are known
// to belong together (a record beside the file of another scan, left by a merge that
// was stopped between its two files, is told apart). A file being written, or cut short,
// has no seal; its record comes before its header, and its header and lines are checked
// against the record as above.

// What the record of a finished scan says of its file.
struct ScanFileSeal {
  uint64_t bytes = 0;
  std::string checksum;  // FileChecksum::Hex of the file's bytes
};

// What a scan's file holds.
struct ScanFileContents {
  bool headerWhole = false;  // the header is there, with its line end
  uint64_t lines = 0;        // whole lines of setups after it, positions 0 to lines - 1
  uint64_t wholeBytes = 0;   // the bytes of the header and those lines (0 without a header)
  uint64_t fileBytes = 0;    // the file's size: more than wholeBytes after a torn last line
  FileChecksum whole;        // of the wholeBytes, to be continued by the lines after them
  std::string checksum;      // FileChecksum::Hex of all fileBytes
};

// Reads the file of the scan `id` (its header and shard). False with one line in
// *problem, naming the file and the line, when it holds what that scan does not write:
// another header, a whole line without the index the shard has at its place
// ("part-2.csv line 5 holds index 4; the scan writes index 13 there"), a whole line that
// is not as the scan writes it ("part-2.csv line 5 has 2 fields; the scan writes 19"),
// or when it cannot be read.
bool ReadScanFile(const std::string& path, const ScanIdentity& id, ScanFileContents* contents,
                  std::string* problem);

// Whether the file at `path` is the one that `seal` describes, read whole; false with
// one line in *problem naming it when it is not, or cannot be read.
bool MatchesSeal(const std::string& path, const ScanFileSeal& seal, std::string* problem);

// One part of a scan: a file, the identity its record gives, the seal the record gives
// for a finished scan, and what CheckScanParts found in the file.
struct ScanPart {
  std::string path;
  ScanIdentity id;
  std::optional<ScanFileSeal> seal;
  ScanFileContents contents;
};

// Checks that the parts make one whole scan: all of one scan (SameScan), every part whole
// (its header and every line whole, each as the scan writes it), every part with a seal
// the file its record describes, and every index of the grid in exactly one part. False
// with one line in *problem naming the part and the index. Fills each part's `contents`.
bool CheckScanParts(std::vector<ScanPart>& parts, std::string* problem);

// Writes the whole scan from parts that CheckScanParts accepted: the header, then every
// line in index order; the bytes of the scan run in one process. Writes go to `out`
// (open) in blocks of whole lines. False with the system's words in *error, or when a
// part is no longer the file that was checked ("it changed while it was merged").
bool WriteMergedScan(const std::vector<ScanPart>& parts, ByteSink& out, std::string* error);

}  // namespace micropinch
