// Whether a Docker engine may answer, read without starting the client: the
// client is a large program, and on a machine with no engine it only finds
// that no socket answers, after being paged in from disk.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/atomic_file.h"
#include "base/descriptors.h"
#include "base/json.h"
#include "base/paths.h"
#include "platform/linux/linux.h"

namespace platform::linux_os {

namespace {

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A config file far larger than any real one is not read.
constexpr uint64_t kMaxConfig = 4 << 20;

bool names_a_context(const std::string& config_dir) {
  if (config_dir.empty()) return false;
  auto text = base::read_regular_file(base::join(config_dir, "config.json"), kMaxConfig);
  if (!text.ok()) return false;
  base::Json j = base::parse_json(*text);
  if (j.is_discarded() || !j.is_object()) return false;
  auto it = j.find("currentContext");
  return it != j.end() && it->is_string() && !it->get<std::string>().empty();
}

}  // namespace

DockerPlaces docker_places() {
  DockerPlaces p;
  p.host = env("DOCKER_HOST");
  p.context = env("DOCKER_CONTEXT");
  const std::string home = env("HOME");
  p.config_dir = env("DOCKER_CONFIG");
  if (p.config_dir.empty() && !home.empty()) p.config_dir = base::join(home, ".docker");
  p.sockets.push_back("/var/run/docker.sock");
  if (const std::string runtime = env("XDG_RUNTIME_DIR"); !runtime.empty() && runtime[0] == '/')
    p.sockets.push_back(base::join(runtime, "docker.sock"));
  if (!home.empty()) p.sockets.push_back(base::join(home, ".docker/desktop/docker.sock"));
  return p;
}

bool socket_accepts(const std::string& path, std::chrono::milliseconds bound) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // A socket whose path does not fit cannot be tried here: the client may
  // still reach it, so it counts as one that may answer.
  if (path.size() >= sizeof addr.sun_path) return true;
  std::memcpy(addr.sun_path, path.data(), path.size());
  base::Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return true;  // nothing learnt: leave it to the client
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) return true;
  // A listener whose queue is full is there, only busy.
  if (errno == EAGAIN) return true;
  if (errno != EINPROGRESS) return false;  // refused (a file left by an engine that ended), no access, ...
  struct pollfd pfd = {fd.get(), POLLOUT, 0};
  if (::poll(&pfd, 1, static_cast<int>(bound.count())) <= 0) return false;
  int error = 0;
  socklen_t len = sizeof error;
  return ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
}

bool docker_engine_may_answer(const DockerPlaces& places) {
  if (!places.host.empty() || !places.context.empty()) return true;
  if (names_a_context(places.config_dir)) return true;
  for (const auto& s : places.sockets)
    if (socket_accepts(s, std::chrono::milliseconds(200))) return true;
  return false;
}

}  // namespace platform::linux_os
