/*
 * Plays X and Wayland display servers for tests, on Unix and loopback TCP sockets. A FakeServer
 * binds in its constructor; if it was given a handler, one thread accepts connections and passes
 * them to that handler in turn. The XServing and Wayland functions build such handlers: each reads
 * the client's opening request, then sends prepared bytes, and its return value decides whether
 * the connection stays open. FakeXDisplay pairs two servers under one display number. A failed
 * bind shows only through Bound().
 */
#include "fake_display.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace digitrun::e2e {

namespace fs = std::filesystem;

FakeServer::FakeServer(const std::string& name, std::optional<Serve> serve) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leaves socket_ at -1, so Bound() is false. A name that fills sun_path exactly is refused too.
  if (name.empty() || name.size() >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, name.data(), name.size());
  // The length covers just the bytes of the name. An abstract name has no terminator, so counting
  // the rest of sun_path would make its zeros part of the name.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  // An abstract name has no file, so path_ stays empty and Stop() unlinks nothing.
  if (name[0] != '\0') path_ = name;
  Listen(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length, std::move(serve));
}

FakeServer::FakeServer(std::uint16_t port, std::optional<Serve> serve) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  Listen(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address, std::move(serve));
}

void FakeServer::Listen(int family, const sockaddr* address, socklen_t length, std::optional<Serve> serve) {
  socket_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0 || ::bind(socket_, address, length) != 0 || ::listen(socket_, 16) != 0) {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
    path_.clear();  // not ours to remove
    return;
  }
  if (!serve) return;
  // The thread uses socket_ through this, so Stop() must join it before the descriptor is closed.
  server_ = std::jthread([this, serve = std::move(*serve)](const std::stop_token& stop) {
    std::vector<int> held;
    while (!stop.stop_requested()) {
      pollfd entry{socket_, POLLIN, 0};
      // The 50 ms limit lets an idle thread notice a stop request. A running handler isn't
      // interrupted: stopping waits until it returns.
      if (::poll(&entry, 1, 50) <= 0) continue;
      const int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      if (serve(connection)) {
        held.push_back(connection);
      } else {
        ::close(connection);
      }
    }
    // Held connections stay open until here, so their clients see no end of stream while the
    // server runs.
    for (const int connection : held) ::close(connection);
  });
}

FakeServer::~FakeServer() { Stop(); }

void FakeServer::Stop() {
  if (server_.joinable()) {
    server_.request_stop();
    server_.join();
  }
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
}

// The 5 seconds apply to each part received, not to the whole. A timeout, an error or a closed
// peer gives false, possibly with part of the buffer filled; a size of 0 succeeds at once.
bool ReadExactly(int connection, char* into, std::size_t size) {
  while (size > 0) {
    pollfd entry{connection, POLLIN, 0};
    if (::poll(&entry, 1, 5000) <= 0) return false;
    const ssize_t got = ::recv(connection, into, size, 0);
    if (got <= 0) return false;
    into += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

void SendAll(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end the
    // test process.
    const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

namespace {

// Rounds up to a multiple of 4, as X pads its fields: 18 gives 20, 16 stays 16.
std::size_t Padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

}  // namespace

std::optional<std::string> ReadXSetup(int connection) {
  char header[12];
  if (!ReadExactly(connection, header, sizeof header)) return std::nullopt;
  // The client's first byte chooses the byte order of its lengths: 'l' for least significant
  // first, anything else is read as most significant first.
  const bool little = header[0] == 'l';
  const auto length = [&header, little](std::size_t at) {
    const auto first = static_cast<unsigned char>(header[at]);
    const auto second = static_cast<unsigned char>(header[at + 1]);
    return little ? std::size_t{first} | std::size_t{second} << 8 : std::size_t{first} << 8 | std::size_t{second};
  };
  const std::size_t nameLength = length(6);
  const std::size_t dataLength = length(8);
  // Name and data are each padded separately. With an 18-byte name and 16 bytes of data, 20 + 16 =
  // 36 bytes follow, and the cookie starts at offset 20. Without authorization both lengths are 0
  // and nothing more is read.
  std::string rest(Padded(nameLength) + Padded(dataLength), '\0');
  if (!ReadExactly(connection, rest.data(), rest.size())) return std::nullopt;
  if (rest.substr(0, nameLength) != "MIT-MAGIC-COOKIE-1") return std::string();
  return rest.substr(Padded(nameLength), dataLength);
}

std::string XReply(std::uint8_t status, std::uint16_t words) {
  // The word count goes low byte first: 258 words give the bytes 2 and 1, then 1032 zeros.
  std::string reply = {static_cast<char>(status), 0, 11, 0, 0, 0, static_cast<char>(words & 0xFF),
                       static_cast<char>(words >> 8)};
  reply.append(std::size_t{words} * 4, '\0');
  return reply;
}

Serve XServing(std::string reply, std::chrono::milliseconds delay) {
  return [reply = std::move(reply), delay](int connection) {
    // Tests whether a setup came whole, not whether it carried a cookie: an empty cookie is
    // answered too.
    if (!ReadXSetup(connection)) return false;
    std::this_thread::sleep_for(delay);
    SendAll(connection, reply);
    return true;
  };
}

Serve XServingInPieces(std::vector<std::string> pieces, std::chrono::milliseconds pause, bool close) {
  return [pieces = std::move(pieces), pause, close](int connection) {
    if (!ReadXSetup(connection)) return false;
    for (const std::string& piece : pieces) {
      SendAll(connection, piece);
      std::this_thread::sleep_for(pause);
    }
    return !close;
  };
}

std::string WaylandEvent(std::uint32_t object, std::uint16_t opcode, std::initializer_list<std::uint32_t> arguments) {
  // The second word holds the size in bytes, header included, in its upper half and the opcode in
  // its lower half. One argument gives (2 + 1) * 4 = 12, so 12 << 16 | opcode.
  std::vector<std::uint32_t> words = {object, static_cast<std::uint32_t>((2 + arguments.size()) * 4) << 16 | opcode};
  words.insert(words.end(), arguments);
  return {reinterpret_cast<const char*>(words.data()), words.size() * 4};
}

Serve WaylandServing(WaylandAnswer answer) {
  return [answer = std::move(answer)](int connection) {
    std::uint32_t sync[3];
    // wl_display.sync: object 1, 12 bytes, opcode 0, the callback's new id.
    if (!ReadExactly(connection, reinterpret_cast<char*>(sync), sizeof sync) || sync[0] != 1 ||
        sync[1] != 12U << 16) {
      return false;
    }
    std::this_thread::sleep_for(answer.delay);
    const std::uint32_t callback = sync[2];
    std::string events = answer.before + WaylandEvent(answer.doneFor != 0 ? answer.doneFor : callback, 0, {7}) +
                         WaylandEvent(1, 1, {callback});  // wl_display.delete_id, as compositors send it
    // With nothing in before, the events take 24 bytes: a cut of 12 leaves the done alone, and a
    // smaller one breaks it off midway.
    if (answer.cut) events.resize(*answer.cut);
    SendAll(connection, events);
    return true;
  };
}

// The handler returns only once sending fails, so the client must close its end before the server
// can stop.
Serve WaylandFlooding() {
  return [](int connection) {
    std::uint32_t sync[3];
    if (!ReadExactly(connection, reinterpret_cast<char*>(sync), sizeof sync)) return false;
    // Events of 8 bytes, the least a client must read one by one.
    std::string events;
    while (events.size() < 65536) events += WaylandEvent(sync[2] + 1, 0, {});
    for (;;) {
      // Continues after a partial send at the exact byte where it stopped, which keeps the events
      // aligned across rounds.
      for (std::string_view rest = events; !rest.empty();) {
        const ssize_t sent = ::send(connection, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;  // the client has gone
        rest.remove_prefix(static_cast<std::size_t>(sent));
      }
    }
  };
}

FakeXDisplay::FakeXDisplay(const std::optional<Serve>& serve, XSockets sockets, int first) {
  const fs::path directory = "/tmp/.X11-unix";
  if (!fs::exists(directory)) {
    fs::create_directory(directory);
    // Set separately because the umask may strip bits from the mode that create_directory asks
    // for.
    fs::permissions(directory, fs::perms::all | fs::perms::sticky_bit);
  }
  for (int number = first; number < first + 200; ++number) {
    const std::string digits = std::to_string(number);
    const std::string path = directory.string() + "/X" + digits;
    // A display number is free only when neither of its names is taken.
    if (fs::exists(fs::symlink_status(path))) continue;
    // Bound even when only the path is wanted, since a successful bind shows that the abstract
    // name is free. Moving on to the next number destroys the server and releases the name.
    auto abstract = std::make_unique<FakeServer>(std::string(1, '\0') + path, serve);
    if (!abstract->Bound()) continue;
    if (sockets == XSockets::kPathOnly) abstract.reset();
    auto named = std::make_unique<FakeServer>(path, serve);
    if (!named->Bound()) continue;
    // Destroying this server also unlinks its path, so only the abstract name remains.
    if (sockets == XSockets::kAbstractOnly) named.reset();
    abstract_ = std::move(abstract);
    named_ = std::move(named);
    number_ = digits;
    return;
  }
  ADD_FAILURE() << "no free X display number";
}

// The stub writes its arguments one to a line, replacing those of an earlier call. The path of
// that file stands in single quotes in the script, so it must contain none itself.
fs::path WriteDialogStub(const fs::path& directory, const fs::path& arguments) {
  fs::create_directories(directory);
  const fs::path stub = directory / "zenity";
  std::FILE* file = std::fopen(stub.c_str(), "w");
  if (file == nullptr) return {};
  std::fprintf(file, "#!/bin/sh\nprintf '%%s\\n' \"$@\" > '%s'\n", arguments.c_str());
  std::fclose(file);
  fs::permissions(stub, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return stub;
}

}  // namespace digitrun::e2e
