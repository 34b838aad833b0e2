/*
 * Finds out whether a display server accepts connections by connecting a stream socket to it and
 * closing it at once, without speaking the X or Wayland protocol. Both public functions turn a
 * display's name into socket addresses, a Unix socket's name or a host's TCP addresses, and hand
 * them to one helper that connects and bounds the wait with poll. A failure leaves its reason in
 * *why, which must not be null.
 */
#include "host/display_reach.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace micropinch {

namespace {

bool Fail(const std::string& reason, std::string* why) {
  *why = reason;
  return false;
}

// Connects a non-blocking socket to `address`, waiting up to `timeoutMs` for the other
// end to accept; the socket is closed again either way.
bool ConnectWithin(int domain, const sockaddr* address, socklen_t length, int timeoutMs,
                   std::string* why) {
  const int fd = ::socket(domain, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Fail(std::strerror(errno), why);
  int result = ::connect(fd, address, length);
  // A non-blocking connect that cannot finish at once gives EINPROGRESS; the socket turns writable
  // when the attempt ends, whether it worked or not.
  if (result != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    do {
      result = ::poll(&p, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result == 0) {
      ::close(fd);
      return Fail("no answer within " + std::to_string(timeoutMs / 1000) + " s", why);
    }
    // Writable says only that the attempt is over. SO_ERROR holds its outcome: 0, or a number such
    // as ECONNREFUSED.
    int error = 0;
    socklen_t size = sizeof error;
    if (result < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    errno = error;
    result = error == 0 ? 0 : -1;
  }
  // Kept before close, which may change errno.
  const int error = errno;
  ::close(fd);
  return result == 0 || Fail(std::strerror(error), why);
}

bool ConnectToPath(const std::string& path, bool abstract, int timeoutMs, std::string* why) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t offset = abstract ? 1 : 0;  // an abstract name starts with a zero byte
  if (path.size() + offset >= sizeof address.sun_path)
    return Fail(std::strerror(ENAMETOOLONG), why);
  std::memcpy(address.sun_path + offset, path.data(), path.size());
  // An abstract name is exactly as long as this length says, so a zero counted at its end would
  // make it another name; a path counts its ending zero. For "/tmp/.X11-unix/X0" (17 characters)
  // both come to 18 bytes of sun_path.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                             path.size() + (abstract ? 0 : 1));
  return ConnectWithin(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, timeoutMs,
                       why);
}

}  // namespace

bool XDisplayAnswers(const std::string& display, int timeoutMs, std::string* why) {
  // The last colon, so that the colons within an IPv6 host as in "[::1]:0" stay with the host.
  const size_t colon = display.rfind(':');
  if (colon == std::string::npos) return Fail("no display number in " + display, why);
  std::string host = display.substr(0, colon);
  const std::string rest = display.substr(colon + 1);
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  // ":1.0" gives display 1 and its screen is ignored; ":" has no digits and ":1x" goes on with
  // something other than a dot, so both are refused.
  if (ec != std::errc() || (end != rest.data() + rest.size() && *end != '.'))
    return Fail("no display number in " + display, why);
  if (host.empty() || host == "unix") {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    // When the first try fails and the second connects, the result is true though *why holds the
    // first one's reason: it means something only after false.
    return ConnectToPath(socket, true, timeoutMs, why) ||
           ConnectToPath(socket, false, timeoutMs, why);
  }
  // getaddrinfo takes an IPv6 address without its brackets.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(6000 + number);
  if (const int e = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); e != 0)
    return Fail(::gai_strerror(e), why);
  bool answered = false;
  // The host's addresses are tried in order until one accepts; after a failure of all, *why tells
  // of the last.
  for (addrinfo* a = found; a && !answered; a = a->ai_next)
    answered = ConnectWithin(a->ai_family, a->ai_addr, a->ai_addrlen, timeoutMs, why);
  ::freeaddrinfo(found);
  return answered;
}

bool WaylandDisplayAnswers(const std::string& name, std::string* why) {
  if (name.empty()) return Fail("no name", why);
  if (name.front() == '/') return ConnectToPath(name, false, kDisplayAnswerLimitMs, why);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return Fail("XDG_RUNTIME_DIR is not set", why);
  return ConnectToPath(std::string(runtime) + "/" + name, false, kDisplayAnswerLimitMs, why);
}

}  // namespace micropinch
