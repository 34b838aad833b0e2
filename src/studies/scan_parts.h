#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/byte_sink.h"
#include "studies/scan_identity.h"

namespace micropinch {

// The files a scan writes, read back: to continue one that was cut short, and to merge
// the parts of a scan run as shards into the file of the whole scan.
//
// A scan writes its header, then the lines of its shard in order (positions 0, 1, ... of
// the shard), each whole line ending with a line feed. A file cut short (Ctrl-C, SIGTERM,
// a job's time limit, a full disk) holds a beginning of that: the header, or part of it,
// then whole lines, then perhaps a torn last line.

// What a scan's file holds.
struct ScanFileContents {
  bool headerWhole = false;  // the header is there, with its line end
  uint64_t lines = 0;        // whole lines of setups after it, positions 0 to lines - 1
  uint64_t wholeBytes = 0;   // the bytes of the header and those lines (0 without a header)
  uint64_t fileBytes = 0;    // the file's size: more than wholeBytes after a torn last line
};

// Reads the file of the scan `id` (its header and shard). False with one line in
// *problem, naming the file, when it holds what that scan does not write: another
// header, or a whole line without the index the shard has at its place ("part-2.csv
// line 5 holds index 4; the scan writes index 13 there"), or when it cannot be read.
bool ReadScanFile(const std::string& path, const ScanIdentity& id, ScanFileContents* contents,
                  std::string* problem);

// One part of a scan: a file and the identity its record gives.
struct ScanPart {
  std::string path;
  ScanIdentity id;
};

// Checks that the parts make one whole scan: all of one scan (SameScan), every part whole
// (its header and every line whole), and every index of the grid in exactly one part.
// False with one line in *problem naming the part and the index.
bool CheckScanParts(const std::vector<ScanPart>& parts, std::string* problem);

// Writes the whole scan from parts that CheckScanParts accepted: the header, then every
// line in index order; the bytes of the scan run in one process. Writes go to `out`
// (open) in blocks of whole lines. False with the system's words in *error.
bool WriteMergedScan(const std::vector<ScanPart>& parts, ByteSink& out, std::string* error);

}  // namespace micropinch
