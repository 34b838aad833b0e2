#include "host/file_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/plain_file.h"
#include "support/in_child.h"
#include "support/temp_directory.h"

namespace micropinch {
namespace {

namespace fs = std::filesystem;

// 224 bytes, the size of a scale-values file, each telling which store wrote them.
std::string Contents(char mark) {
  std::string bytes(224, mark);
  bytes[0] = 'S';
  return bytes;
}

struct stat LinkInfo(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path << ": " << std::strerror(errno);
  return info;
}

// The names in the folder, which must be exactly the ones the test made: a store
// leaves no file beside.
std::set<std::string> Names(const TempDirectory& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path)) names.insert(entry.path().filename());
  return names;
}

class ReplaceFileTest : public testing::Test {
 protected:
  bool Replace(const std::string& name, const std::string& bytes) {
    reason_.clear();
    return ReplaceFileContents(dir_.File(name), bytes, &reason_);
  }
  std::string Read(const std::string& name) { return ReadWholeFile(dir_.File(name)); }
  mode_t Mode(const std::string& name) { return LinkInfo(dir_.File(name)).st_mode; }

  TempDirectory dir_{"replace"};
  std::string reason_;
};

TEST_F(ReplaceFileTest, ARegularFileGetsTheNewBytesAndKeepsItsPermissionBits) {
  for (mode_t mode : {0600, 0640, 0444, 0755}) {
    WriteWholeFile(dir_.File("limits"), std::string(1000, 'x'));
    ASSERT_EQ(::chmod(dir_.File("limits").c_str(), mode), 0);
    ASSERT_TRUE(Replace("limits", Contents('a'))) << reason_;
    EXPECT_EQ(Read("limits"), Contents('a'));
    EXPECT_TRUE(S_ISREG(Mode("limits")));
    EXPECT_EQ(Mode("limits") & 07777, mode) << std::oct << mode;
    EXPECT_EQ(Names(dir_), std::set<std::string>{"limits"});
  }
}

TEST_F(ReplaceFileTest, ANewFileHasTheModeOfAnyNewFile) {
  const mode_t mask = ::umask(027);
  const bool stored = Replace("fresh", Contents('n'));
  ::umask(mask);
  ASSERT_TRUE(stored) << reason_;
  EXPECT_EQ(Read("fresh"), Contents('n'));
  EXPECT_EQ(Mode("fresh") & 07777, 0640u);
}

// Each case: the links made (name -> what it leads to), the name stored under, and the
// file that must then hold the bytes.
struct LinkCase {
  std::vector<std::pair<std::string, std::string>> links;
  std::string stored;
  std::string file;
};

TEST_F(ReplaceFileTest, ALinkStaysAndTheFileItLeadsToIsReplaced) {
  const std::vector<LinkCase> cases = {
      {{{"link", "file"}}, "link", "file"},
      {{{"link", "sub/file"}}, "link", "sub/file"},     // into another folder
      {{{"sub/link", "../file"}}, "sub/link", "file"},  // relative to the link's folder
      {{{"a", "b"}, {"b", "sub/c"}, {"sub/c", "../file"}}, "a", "file"},  // a chain
      {{{"link", "sub/missing"}}, "link", "sub/missing"},                 // to no file: makes it
  };
  for (const LinkCase& c : cases) {
    TempDirectory dir("replace-link");
    fs::create_directory(dir.File("sub"));
    WriteWholeFile(dir.File("file"), "old");
    WriteWholeFile(dir.File("sub/file"), "old");
    ASSERT_EQ(::chmod(dir.File("file").c_str(), 0600), 0);
    ASSERT_EQ(::chmod(dir.File("sub/file").c_str(), 0600), 0);
    for (const auto& [name, target] : c.links) fs::create_symlink(target, dir.File(name));
    std::string reason;
    ASSERT_TRUE(ReplaceFileContents(dir.File(c.stored), Contents('l'), &reason))
        << c.stored << ": " << reason;
    for (const auto& [name, target] : c.links) {
      EXPECT_TRUE(S_ISLNK(LinkInfo(dir.File(name)).st_mode)) << name;
      EXPECT_EQ(fs::read_symlink(dir.File(name)), target) << name;
    }
    EXPECT_EQ(ReadWholeFile(dir.File(c.file)), Contents('l')) << c.stored;
    if (c.file != "sub/missing") {
      EXPECT_EQ(LinkInfo(dir.File(c.file)).st_mode & 07777, 0600u);
    }
    for (const std::string other : {"file", "sub/file"}) {
      if (other != c.file) {
        EXPECT_EQ(ReadWholeFile(dir.File(other)), "old") << c.stored;
      }
    }
  }
}

TEST_F(ReplaceFileTest, ALoopOfLinksIsRefused) {
  fs::create_symlink("b", dir_.File("a"));
  fs::create_symlink("a", dir_.File("b"));
  EXPECT_FALSE(Replace("a", Contents('x')));
  EXPECT_EQ(reason_, "Too many levels of symbolic links");
  EXPECT_TRUE(S_ISLNK(Mode("a")));
}

TEST_F(ReplaceFileTest, AFileOfTwoNamesIsWrittenInPlaceAndBothShowTheNewBytes) {
  WriteWholeFile(dir_.File("first"), std::string(1000, 'x'));
  ASSERT_EQ(::chmod(dir_.File("first").c_str(), 0600), 0);
  fs::create_hard_link(dir_.File("first"), dir_.File("second"));
  const ino_t inode = LinkInfo(dir_.File("first")).st_ino;
  ASSERT_TRUE(Replace("second", Contents('h'))) << reason_;
  EXPECT_EQ(Read("first"), Contents('h'));
  EXPECT_EQ(Read("second"), Contents('h'));
  EXPECT_EQ(LinkInfo(dir_.File("first")).st_ino, inode);
  EXPECT_EQ(LinkInfo(dir_.File("second")).st_ino, inode);
  EXPECT_EQ(Mode("second") & 07777, 0600u);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"first", "second"}));
}

TEST_F(ReplaceFileTest, ANamedPipeWithAReaderIsWrittenThrough) {
  ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0600), 0);
  // The reader is open before the store, so the store neither waits nor fails.
  const int reader = ::open(dir_.File("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  ASSERT_TRUE(Replace("pipe", Contents('p'))) << reason_;
  std::string got(1000, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  ASSERT_GE(n, 0);
  got.resize(static_cast<size_t>(n));
  EXPECT_EQ(got, Contents('p'));
  EXPECT_TRUE(S_ISFIFO(Mode("pipe")));
  EXPECT_EQ(Names(dir_), std::set<std::string>{"pipe"});
}

TEST_F(ReplaceFileTest, ANamedPipeWithoutAReaderFailsAtOnceAndStays) {
  ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0600), 0);
  const std::string path = dir_.File("pipe");
  // In a child, so that a store that waits for a reader fails the test instead of
  // hanging it.
  const std::string outcome = InChild(std::chrono::seconds(5), [&] {
    std::string reason;
    if (ReplaceFileContents(path, Contents('p'), &reason)) return std::string("stored");
    return reason;
  });
  EXPECT_EQ(outcome, kNoReader);
  EXPECT_TRUE(S_ISFIFO(Mode("pipe")));
  EXPECT_EQ(Names(dir_), std::set<std::string>{"pipe"});
}

TEST_F(ReplaceFileTest, ASocketIsWrittenToAndStays) {
  const std::string path = dir_.File("socket");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking: a store that does not connect leaves nothing to accept, and the test
  // fails instead of waiting.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  // The connection waits in the backlog with its bytes until it is accepted.
  const bool stored = Replace("socket", Contents('s'));
  const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  std::string got;
  char buffer[512];
  for (ssize_t n; connection >= 0 && (n = ::read(connection, buffer, sizeof buffer)) > 0;)
    got.append(buffer, static_cast<size_t>(n));
  if (connection >= 0) ::close(connection);
  ::close(listener);
  ASSERT_TRUE(stored) << reason_;
  EXPECT_EQ(got, Contents('s'));
  EXPECT_TRUE(S_ISSOCK(Mode("socket")));
}

TEST_F(ReplaceFileTest, ADeviceIsWrittenThroughAndStaysADevice) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  // The devices of /dev/null and /dev/full, made in the test's own folder.
  if (::mknod(dir_.File("null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod(dir_.File("full").c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  const mode_t before = Mode("null");
  ASSERT_TRUE(Replace("null", Contents('d'))) << reason_;
  EXPECT_FALSE(Replace("full", Contents('d')));
  EXPECT_EQ(reason_, "No space left on device");
  for (const char* name : {"null", "full"}) {
    const struct stat info = LinkInfo(dir_.File(name));
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << name;
    EXPECT_EQ(info.st_mode, before) << name;
  }
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"full", "null"}));
}

TEST_F(ReplaceFileTest, AStoreThatFailsKeepsTheOldFileAndLeavesNothingBeside) {
  WriteWholeFile(dir_.File("limits"), "old contents");
  const std::string path = dir_.File("limits");
  // Files may not grow beyond 100 bytes: the new 224 cannot be written.
  const std::string outcome = InChild(std::chrono::seconds(5), [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot limit");
    std::string reason;
    if (ReplaceFileContents(path, Contents('f'), &reason)) return std::string("stored");
    return reason;
  });
  EXPECT_EQ(outcome, "File too large");
  EXPECT_EQ(Read("limits"), "old contents");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"limits"});
  // A directory of the name, or a folder that is not there.
  fs::create_directory(dir_.File("taken"));
  EXPECT_FALSE(Replace("taken", Contents('f')));
  EXPECT_EQ(reason_, "Is a directory");
  EXPECT_FALSE(Replace("missing/limits", Contents('f')));
  EXPECT_EQ(reason_, "No such file or directory");
}

// A program killed while it writes the new contents (here by the signal of a file-size
// limit, which ends it in the middle of the write) leaves the old file and nothing beside
// it: the new file has no name until it is whole.
TEST_F(ReplaceFileTest, AProgramKilledWhileItWritesLeavesNothingBeside) {
  WriteWholeFile(dir_.File("limits"), "old contents");
  const std::string path = dir_.File("limits");
  const std::string outcome = InChild(std::chrono::seconds(5), [&] {
    ::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot limit");
    std::string reason;
    ReplaceFileContents(path, Contents('f'), &reason);
    return std::string("was not killed: ") + reason;
  });
  EXPECT_EQ(outcome, "ended by signal " + std::to_string(SIGXFSZ));
  EXPECT_EQ(Read("limits"), "old contents");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"limits"});
}

// Eight programs store their own contents under one name and read it back, again and
// again at once: every store succeeds, and every read finds the whole file of one of
// them, never a missing, short or empty one.
TEST_F(ReplaceFileTest, EightProgramsStoringAndReadingOneNameAtOnceNeverFail) {
  constexpr int kPrograms = 8;
  constexpr int kRounds = 400;
  const std::string path = dir_.File("limits");
  ASSERT_TRUE(Replace("limits", Contents('0'))) << reason_;
  std::set<std::string> whole;
  for (int i = 0; i <= kPrograms; ++i) whole.insert(Contents(static_cast<char>('0' + i)));

  std::vector<pid_t> children;
  std::vector<int> results;
  for (int i = 1; i <= kPrograms; ++i) {
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);  // a store that hangs ends the child, and the parent sees it
      ::close(pipe[0]);
      std::string failures;
      int failed = 0;
      for (int round = 0; round < kRounds; ++round) {
        std::string reason;
        if (!ReplaceFileContents(path, Contents(static_cast<char>('0' + i)), &reason)) {
          if (failed++ == 0) failures += "a store failed: " + reason + "\n";
        }
        const std::string read = ReadWholeFile(path);
        if (whole.count(read) == 0 && failed++ == 0)
          failures += "a read found " + std::to_string(read.size()) + " bytes, not a whole file\n";
      }
      if (failed > 0) failures += std::to_string(failed) + " failures in all\n";
      if (::write(pipe[1], failures.data(), failures.size()) < 0) ::_exit(2);
      ::_exit(0);
    }
    ::close(pipe[1]);
    children.push_back(child);
    results.push_back(pipe[0]);
  }
  for (int i = 0; i < kPrograms; ++i) {
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(results[i], buffer, sizeof buffer)) > 0;)
      said.append(buffer, static_cast<size_t>(n));
    ::close(results[i]);
    int status = 0;
    ::waitpid(children[i], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "program " << i + 1;
    EXPECT_EQ(said, "") << "program " << i + 1;
  }
  EXPECT_EQ(whole.count(Read("limits")), 1u);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"limits"});
}

// A set of files given their contents together: until Commit every name keeps its old
// file (the new ones wait beside it), and after it every name has its new one.
TEST_F(ReplaceFileTest, ASetOfFilesTakesItsNamesOnlyAtCommit) {
  WriteWholeFile(dir_.File("setup"), "old setup");
  WriteWholeFile(dir_.File("report"), "old report");
  {
    FileReplacements files;
    ASSERT_TRUE(files.Stage(dir_.File("setup"), "new setup", &reason_)) << reason_;
    ASSERT_TRUE(files.Stage(dir_.File("report"), "new report", &reason_)) << reason_;
    ASSERT_TRUE(files.Stage(dir_.File("picture"), "new picture", &reason_)) << reason_;
    EXPECT_EQ(Read("setup"), "old setup");
    EXPECT_EQ(Read("report"), "old report");
    EXPECT_FALSE(fs::exists(dir_.File("picture")));
    std::vector<std::pair<std::string, std::string>> failures;
    EXPECT_TRUE(files.Commit(&failures));
    EXPECT_TRUE(failures.empty());
  }
  EXPECT_EQ(Read("setup"), "new setup");
  EXPECT_EQ(Read("report"), "new report");
  EXPECT_EQ(Read("picture"), "new picture");
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"picture", "report", "setup"}));
}

TEST_F(ReplaceFileTest, ASetThatIsNotCommittedLeavesEveryNameAsItWas) {
  WriteWholeFile(dir_.File("setup"), "old setup");
  for (bool discard : {true, false}) {
    FileReplacements files;
    ASSERT_TRUE(files.Stage(dir_.File("setup"), "new setup", &reason_)) << reason_;
    ASSERT_TRUE(files.Stage(dir_.File("report"), "new report", &reason_)) << reason_;
    if (discard) files.Discard();  // else it goes out of scope
  }
  EXPECT_EQ(Read("setup"), "old setup");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"setup"});
}

TEST_F(ReplaceFileTest, AFileThatCannotBeStagedLeavesNothingOfItself) {
  WriteWholeFile(dir_.File("setup"), "old setup");
  const std::string setup = dir_.File("setup"), picture = dir_.File("picture");
  const std::string outcome = InChild(std::chrono::seconds(5), [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("cannot limit");
    FileReplacements files;
    std::string reason;
    if (!files.Stage(setup, "new setup", &reason)) return "the small one: " + reason;
    if (files.Stage(picture, std::string(1000, 'p'), &reason)) return std::string("staged");
    return reason;  // the set goes without Commit
  });
  EXPECT_EQ(outcome, "File too large");
  EXPECT_EQ(Read("setup"), "old setup");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"setup"});
}

// Where no temporary can be made (a named pipe), the bytes go at Commit, not at Stage.
TEST_F(ReplaceFileTest, ANamedPipeOfASetIsWrittenAtCommit) {
  ASSERT_EQ(::mkfifo(dir_.File("pipe").c_str(), 0600), 0);
  const int reader = ::open(dir_.File("pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  FileReplacements files;
  ASSERT_TRUE(files.Stage(dir_.File("pipe"), "through", &reason_)) << reason_;
  char got[16];
  EXPECT_LE(::read(reader, got, sizeof got), 0);  // nothing yet (no writer, or none ready)
  ASSERT_TRUE(files.Commit(nullptr));
  const ssize_t n = ::read(reader, got, sizeof got);
  ::close(reader);
  EXPECT_EQ(std::string(got, static_cast<size_t>(std::max<ssize_t>(n, 0))), "through");
  EXPECT_EQ(Names(dir_), std::set<std::string>{"pipe"});
}

}  // namespace
}  // namespace micropinch
