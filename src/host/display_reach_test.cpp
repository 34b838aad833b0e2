/*
 * Tests the display checks against listening sockets that the test opens itself, so no display
 * server has to run. A small socket owner binds either an X display's abstract name or a loopback
 * TCP port, and its lifetime stands for the server's: connections work while it lives and fail
 * once it is destroyed.
 */
#include "host/display_reach.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace micropinch {
namespace {

// A listening socket that stands for a display's server: an abstract Unix socket of the
// name an X server of display `number` listens on (no file is made), or TCP on the
// loopback at a port the system chose.
class Listener {
 public:
  static Listener Abstract(unsigned number) {
    Listener l;
    l.fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    // The address starts zeroed and the copy begins at its second byte, so the first stays 0,
    // which marks the name as abstract. The length below counts that zero but none at the end.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    // Listening is enough: the kernel completes connections into the queue, so no accept is
    // called.
    l.ok_ = ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(l.fd_, 4) == 0;
    return l;
  }
  static Listener Loopback() {
    Listener l;
    l.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 of the zeroed address asks the system for a free port; getsockname then writes the
    // chosen one back into address.
    l.ok_ = ::bind(l.fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(l.fd_, 4) == 0 &&
            ::getsockname(l.fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    l.port_ = ntohs(address.sin_port);
    return l;
  }
  Listener(Listener&& other) noexcept : fd_(other.fd_), ok_(other.ok_), port_(other.port_) {
    // The moved-from object gives up the descriptor, so that it is closed once.
    other.fd_ = -1;
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return ok_; }
  unsigned port() const { return port_; }

 private:
  Listener() = default;
  int fd_ = -1;
  bool ok_ = false;
  unsigned port_ = 0;
};

TEST(DisplayReach, AServerThatListensAnswersAndOneThatIsGoneDoesNot) {
  // The process id spreads test runs at the same time over displays 4000 to 4999, away from the
  // low numbers that real displays use.
  const unsigned number = 4000 + static_cast<unsigned>(::getpid()) % 1000;
  const std::string display = std::string(1, ':').append(std::to_string(number));
  std::string why;
  {
    Listener x = Listener::Abstract(number);
    ASSERT_TRUE(x.ok()) << std::strerror(errno);
    for (const std::string& name : {display, display + ".0", std::string("unix") + display})
      EXPECT_TRUE(XDisplayAnswers(name, 2000, &why)) << name << ": " << why;
  }
  // The listener's scope has ended: closing its socket also freed the abstract name.
  EXPECT_FALSE(XDisplayAnswers(display, 2000, &why));
  EXPECT_FALSE(why.empty());
}

TEST(DisplayReach, AServerOnAHost) {
  Listener tcp = Listener::Loopback();
  ASSERT_TRUE(tcp.ok()) << std::strerror(errno);
  if (tcp.port() <= 6000) GTEST_SKIP() << "the system chose port " << tcp.port() << ", below X's";
  // The reverse of the port rule: port 45000 is reached as display 39000. A port below 6000 would
  // need a negative number.
  const std::string display = "127.0.0.1:" + std::to_string(tcp.port() - 6000);
  std::string why;
  EXPECT_TRUE(XDisplayAnswers(display, 2000, &why)) << display << ": " << why;
}

TEST(DisplayReach, NamesWithoutADisplayNumber) {
  // "host:1x" has a digit but goes on with a letter, so it counts as having no number.
  for (const char* display : {"", "host", ":", ":x", "host:1x"}) {
    std::string why;
    EXPECT_FALSE(XDisplayAnswers(display, 2000, &why)) << display;
    EXPECT_EQ(why.rfind("no display number", 0), 0u) << display << ": " << why;
  }
}

}  // namespace
}  // namespace micropinch
