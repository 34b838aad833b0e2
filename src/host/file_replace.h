#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace micropinch {

// Gives the file that `path` names exactly `bytes` as its contents, as a user who saves
// under that name expects, whatever the name is:
// - A regular file, or no file yet: the bytes go into a new file in the same folder,
//   one without a name while it is written (O_TMPFILE, where the file system has it;
//   elsewhere a unique name made with O_EXCL, so two programs storing at once never
//   meet), are flushed to the disk, and the new file then takes a unique name and the
//   name in one rename: a program killed while it writes leaves no file behind. A
//   reader sees the whole old or the whole new file, never a missing, empty or short
//   one, also after a crash. (The folder is not flushed after the rename: that would
//   cost another few milliseconds, and a crash before the folder reaches the disk
//   leaves the whole old file, which is no loss the store had promised to avoid.) The old file's
//   permission bits are kept (and its owner, where the program may give it); a new file
//   gets 0666 less the umask, as any program's new file.
// - A regular file of more than one name (hard links): written in place, from its
//   first byte, and cut to the new length, so that every name keeps naming one file and
//   shows the new contents. Such a write is not atomic: a crash or a full disk in the
//   middle of it can leave the file torn.
// - A symbolic link: the file it leads to (through any chain of links) is replaced as
//   above, in that file's folder, and the link stays; a link to no file makes the file
//   it names.
// - A device, a named pipe or a socket: written through in place, without waiting: a
//   named pipe that no program reads fails at once (kNoReader), a target that takes
//   nothing for kStallLimitMs fails then (see plain_file.h).
// False, with the system's words for the reason in *reason ("No space left on
// device"), when it did not work; the old file is then as it was (but for a write in
// place) and no file is left beside it.
bool ReplaceFileContents(const std::string& path, std::string_view bytes, std::string* reason);

// Files given their contents together, as ReplaceFileContents gives one its contents, so
// that a program's outputs are all written or none: Stage makes each file's new contents
// ready (a regular file's in a flushed temporary beside it), and nothing has its name
// until Commit gives every staged file its name, in the order staged. A set that goes
// without Commit leaves every name as it was and no file beside. Only a device, a named
// pipe, a socket and a file of several names cannot be staged: they are written at
// Commit, in place (see ReplaceFileContents).
class FileReplacements {
 public:
  FileReplacements();
  ~FileReplacements();
  FileReplacements(const FileReplacements&) = delete;
  FileReplacements& operator=(const FileReplacements&) = delete;

  // Makes `bytes` ready to become the contents of `path`. False, with the system's words
  // in *reason, when they cannot be: nothing is then left of them.
  bool Stage(const std::string& path, std::string bytes, std::string* reason);
  // Gives each staged file its name, with SIGINT, SIGTERM, SIGHUP and SIGQUIT held
  // until all have theirs. Each that fails (a rename refused, a device that
  // takes nothing) adds its path and reason to *failures; the others are still given
  // theirs. True when none failed. The set is empty afterwards.
  bool Commit(std::vector<std::pair<std::string, std::string>>* failures);
  // Forgets the staged files: their temporaries are removed, every name stays as it was.
  void Discard();

 private:
  struct Staged;
  std::vector<Staged> staged_;
};

}  // namespace micropinch
