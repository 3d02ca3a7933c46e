#include "finders/fswalk.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fswalk {

Folder& Folder::operator=(Folder&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

Folder open_dir(const std::string& path, bool follow) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  return Folder(::open(path.c_str(), flags));
}

Folder open_child(const Folder& dir, const std::string& name) {
  if (!dir.ok()) return Folder();
  return Folder(::openat(dir.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

static std::optional<Kind> kind_of(int dirfd, const struct dirent* e) {
  switch (e->d_type) {
    case DT_DIR: return Kind::Dir;
    case DT_REG: return Kind::File;
    case DT_LNK: return Kind::Link;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
  }
  struct stat st;
  if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

std::optional<std::vector<Entry>> entries(const Folder& dir) {
  if (!dir.ok()) return std::nullopt;
  int fd = ::fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  DIR* d = ::fdopendir(fd);
  if (!d) {
    ::close(fd);
    return std::nullopt;
  }
  ::rewinddir(d);
  std::vector<Entry> out;
  while (const struct dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    auto k = kind_of(dir.fd(), e);
    if (!k) continue;
    out.push_back(Entry{std::string(name), *k});
  }
  ::closedir(d);
  return out;
}

StatList entries_with_status(const Folder& dir) {
  auto listed = entries(dir);
  if (!listed) return nullptr;
  auto out = std::make_shared<std::vector<StatEntry>>();
  out->reserve(listed->size());
  for (auto& e : *listed) {
    StatEntry s{std::move(e.name), e.kind};
    if (s.kind == Kind::File) s.has_stat = ::fstatat(dir.fd(), s.name.c_str(), &s.st, AT_SYMLINK_NOFOLLOW) == 0;
    out->push_back(std::move(s));
  }
  return out;
}

StatList Listings::list(const Folder& dir, const std::string& path) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = folders_.find(path);
    if (it != folders_.end()) return it->second;
  }
  StatList listed = entries_with_status(dir);
  if (!listed) return nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  if (held_ + listed->size() > most_entries_) return listed;
  auto [it, added] = folders_.emplace(path, listed);
  if (added) held_ += listed->size();
  return it->second;
}

StatList list_folder(Listings* listings, const Folder& dir, const std::string& path) {
  return listings ? listings->list(dir, path) : entries_with_status(dir);
}

bool is_dir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

uint64_t unix_seconds(const struct timespec& ts) { return ts.tv_sec > 0 ? static_cast<uint64_t>(ts.tv_sec) : 0; }

// The next component of `p` from `pos`, skipping repeated separators.
static std::string_view next_component(std::string_view p, size_t& pos) {
  while (pos < p.size() && p[pos] == '/') ++pos;
  size_t end = p.find('/', pos);
  if (end == std::string_view::npos) end = p.size();
  std::string_view c = p.substr(pos, end - pos);
  pos = end;
  return c;
}

bool path_less(std::string_view a, std::string_view b) {
  // A leading "/" is a component of its own, so absolute paths sort apart.
  bool ra = !a.empty() && a[0] == '/', rb = !b.empty() && b[0] == '/';
  if (ra != rb) return rb;
  size_t ia = 0, ib = 0;
  for (;;) {
    std::string_view ca = next_component(a, ia), cb = next_component(b, ib);
    if (ca.empty() || cb.empty()) return ca.empty() && !cb.empty();
    if (ca != cb) return ca < cb;
  }
}

static bool same_path(std::string_view a, std::string_view b) { return !path_less(a, b) && !path_less(b, a); }

bool path_within(std::string_view path, std::string_view base) {
  if (base.empty()) return false;
  bool rp = !path.empty() && path[0] == '/', rb = base[0] == '/';
  if (rp != rb) return false;
  size_t ip = 0, ib = 0;
  for (;;) {
    std::string_view cb = next_component(base, ib);
    if (cb.empty()) return true;
    std::string_view cp = next_component(path, ip);
    if (cp != cb) return false;
  }
}

std::optional<std::string> relative_to(std::string_view path, std::string_view base) {
  if (!path_within(path, base) || same_path(path, base)) return std::nullopt;
  size_t ip = 0, ib = 0;
  while (!next_component(base, ib).empty()) next_component(path, ip);
  while (ip < path.size() && path[ip] == '/') ++ip;
  std::string rel(path.substr(ip));
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  return rel;
}

void sort_unique_paths(std::vector<std::string>& paths) {
  std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) { return path_less(a, b); });
  paths.erase(std::unique(paths.begin(), paths.end(), same_path), paths.end());
}

}  // namespace fswalk
