#pragma once

// The authorisation an X client sends in its connection setup: the user's
// MIT-MAGIC-COOKIE-1 for the display, found in the X authority file.

#include <sys/socket.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace digitrun::host {

// A file larger than this is not an authority file anyone wrote by hand or
// by xauth; it is ignored rather than read.
inline constexpr std::size_t kXAuthorityLimit = std::size_t{64} * 1024;

// How the X server is reached, as the authority file's records name it.
struct XServerPlace {
  // The TCP address connected to (IPv4 or IPv6); none for a local socket.
  const sockaddr* peer = nullptr;
  // The display number as DISPLAY writes it, "10" in "localhost:10.0".
  std::string_view number;
  // This machine's name, as gethostname gives it.
  std::string_view hostName;
};

// A cookie: views into the authority file's bytes.
struct XCookie {
  std::string_view name;
  std::string_view data;
};

// The bytes of the file that XAUTHORITY names, or of $HOME/.Xauthority
// without it. Empty when there is none, it is no regular file, it cannot be
// read, or it is larger than kXAuthorityLimit.
std::string ReadXAuthority();
std::string ReadXAuthorityFile(const char* path);

// The first MIT-MAGIC-COOKIE-1 record of the file that fits the place: its
// display number is the place's or empty, and its family and address are
// FamilyWild, or FamilyLocal with this machine's name for a local socket or
// a loopback address, or FamilyInternet / FamilyInternet6 with the address
// connected to. Reading stops at the first record that runs past the end.
std::optional<XCookie> FindXCookie(std::string_view file, const XServerPlace& place);

// The connection setup of the X protocol, version 11.0, least significant
// byte first, carrying the cookie when there is one.
std::string XSetupRequest(const std::optional<XCookie>& cookie);

// gethostname's answer; empty when it fails.
std::string ThisHostName();

}  // namespace digitrun::host
