#pragma once

#include <string>

namespace micropinch {

// How long a display may take to answer before it counts as none, in milliseconds.
inline constexpr int kDisplayAnswerLimitMs = 2000;

// Whether the X display `display` (the form of DISPLAY, "[HOST]:N[.SCREEN]") answers: a
// connection to its server's socket is accepted, /tmp/.X11-unix/XN (or its abstract
// name) without a host or for "unix", else TCP port 6000 + N of the host. Nothing waits
// longer than `timeoutMs` for a host that does not answer. False with the reason in
// *why ("Connection refused", "no answer within 2 s").
bool XDisplayAnswers(const std::string& display, int timeoutMs, std::string* why);

// Whether the Wayland compositor `name` (the form of WAYLAND_DISPLAY: a socket's name in
// XDG_RUNTIME_DIR, or its absolute path) accepts a connection. False with the reason.
bool WaylandDisplayAnswers(const std::string& name, std::string* why);

}  // namespace micropinch
