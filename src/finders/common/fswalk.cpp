#include "finders/common/fswalk.h"

#include <algorithm>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/cpus.h"
#include "base/descriptors.h"
#include "base/paths.h"
#include "platform/platform.h"
#include "platform/threads.h"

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

const Folder& LazyFolder::get() const {
  if (!dir_) dir_ = parent_ ? open_child(parent_->get(), where_) : open_dir(where_, follow_);
  return *dir_;
}

static std::optional<Kind> kind_of(int dirfd, const char* name, unsigned char type) {
  switch (type) {
    case DT_DIR: return Kind::Dir;
    case DT_REG: return Kind::File;
    case DT_LNK: return Kind::Link;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
  }
  struct stat st;
  if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return Kind::Dir;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISLNK(st.st_mode)) return Kind::Link;
  return Kind::Other;
}

// Calls `f(name, kind)` for each entry of the open folder from its start,
// straight from the descriptor's buffer: no directory stream and no list in
// between. An entry whose type cannot be read is left out; a read error
// part-way ends the listing with what was read.
template <class F>
void each_entry(const Folder& dir, F&& f) {
  if (::lseek(dir.fd(), 0, SEEK_SET) < 0) return;
  alignas(struct dirent64) char buf[32768];
  (void)base::for_each_entry(dir.fd(), buf, sizeof buf, [&](const char* name, unsigned char type) {
    if (std::optional<Kind> kind = kind_of(dir.fd(), name, type)) f(name, *kind);
  });
}

std::optional<std::vector<Entry>> entries(const Folder& dir) {
  if (!dir.ok()) return std::nullopt;
  std::vector<Entry> out;
  each_entry(dir, [&](const char* name, Kind kind) { out.push_back(Entry{name, kind}); });
  return out;
}

StatList entries_with_status(const Folder& dir) {
  if (!dir.ok()) return nullptr;
  auto out = std::make_shared<std::vector<StatEntry>>();
  each_entry(dir, [&](const char* name, Kind kind) {
    StatEntry s{name, kind};
    struct stat st;
    if (s.kind == Kind::File && ::fstatat(dir.fd(), name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      s.has_stat = true;
      s.status = FileStatus{static_cast<uint64_t>(st.st_size > 0 ? st.st_size : 0),
                            static_cast<uint64_t>(st.st_blocks > 0 ? st.st_blocks : 0),
                            static_cast<uint64_t>(st.st_dev),
                            static_cast<uint64_t>(st.st_ino),
                            static_cast<int64_t>(st.st_atim.tv_sec),
                            static_cast<int64_t>(st.st_mtim.tv_sec),
                            static_cast<uint32_t>(st.st_mode),
                            static_cast<uint32_t>(st.st_nlink)};
    }
    out->push_back(std::move(s));
  });
  return out;
}

struct stat StatEntry::st() const {
  struct stat st {};
  st.st_size = static_cast<off_t>(status.size);
  st.st_blocks = static_cast<blkcnt_t>(status.blocks);
  st.st_dev = static_cast<dev_t>(status.dev);
  st.st_ino = static_cast<ino_t>(status.ino);
  st.st_atim.tv_sec = static_cast<time_t>(status.atime);
  st.st_mtim.tv_sec = static_cast<time_t>(status.mtime);
  st.st_mode = static_cast<mode_t>(status.mode);
  st.st_nlink = static_cast<nlink_t>(status.nlink);
  return st;
}

StatList Listings::held(Shard& shard, std::unique_lock<std::mutex>& lock, const std::string& path) {
  for (;;) {
    auto it = shard.folders.find(path);
    if (it == shard.folders.end()) return nullptr;
    if (it->second) return it->second;
    shard.read.wait(lock);
  }
}

template <class Open>
StatList Listings::list_with(const std::string& path, Open open) {
  Shard& shard = shard_of(path);
  StatList* slot;  // the claim: elements stay put while the map grows
  {
    std::unique_lock<std::mutex> lock(shard.mu);
    if (StatList found = held(shard, lock, path)) return found;
    slot = &shard.folders.emplace(path, nullptr).first->second;
  }
  // The claim goes on every way out, so nobody waits for a folder no
  // thread reads.
  auto release = [&](const StatList& kept) {
    {
      std::lock_guard<std::mutex> lock(shard.mu);
      if (kept)
        *slot = kept;
      else
        shard.folders.erase(path);
    }
    shard.read.notify_all();
  };
  StatList listed;
  try {
    listed = entries_with_status(open());
  } catch (...) {
    release(nullptr);
    throw;
  }
  const bool fits = listed && held_.fetch_add(listed->size(), std::memory_order_relaxed) + listed->size() <= most_entries_;
  if (listed && !fits) {
    held_.fetch_sub(listed->size(), std::memory_order_relaxed);
    refused_.store(true, std::memory_order_relaxed);
  }
  release(fits ? listed : nullptr);
  return listed;
}

StatList Listings::list(const Folder& dir, const std::string& path) {
  return list_with(path, [&]() -> const Folder& { return dir; });
}

StatList Listings::list(const LazyFolder& dir, const std::string& path) {
  return list_with(path, [&]() -> const Folder& { return dir.get(); });
}

StatList list_folder(Listings* listings, const Folder& dir, const std::string& path) {
  return listings ? listings->list(dir, path) : entries_with_status(dir);
}

StatList list_folder(Listings* listings, const LazyFolder& dir, const std::string& path) {
  return listings ? listings->list(dir, path) : entries_with_status(dir.get());
}

StatList Listings::find(const std::string& path) {
  Shard& shard = shard_of(path);
  std::unique_lock<std::mutex> lock(shard.mu);
  return held(shard, lock, path);
}

size_t Listings::folders() {
  size_t n = 0;
  for (Shard& shard : shards_) {
    std::lock_guard<std::mutex> lock(shard.mu);
    for (const auto& [path, listing] : shard.folders) n += listing != nullptr;
  }
  return n;
}

bool Listings::full() { return refused_.load(std::memory_order_relaxed); }

namespace {

// A folder to list ahead: reached by its name from its parent, which stays
// open until its last such folder is opened.
struct AheadJob {
  std::shared_ptr<const Folder> parent;  // none for a root
  std::string name;
  std::string path;
  std::vector<std::pair<size_t, uint32_t>> ways;  // (way, depth below its root)
  size_t root = 0;                                // which of the distinct roots it lies under
};

std::vector<AheadJob> list_one_ahead(AheadJob& job, const std::vector<TreeWay>& ways, Listings& listings) {
  Folder dir = job.parent ? open_child(*job.parent, job.name) : open_dir(job.path, true);
  job.parent.reset();
  if (!dir.ok()) return {};
  StatList listing = listings.list(dir, job.path);
  if (!listing) return {};
  std::vector<std::pair<size_t, uint32_t>> going_on;
  for (auto [w, depth] : job.ways) {
    const TreeWay& way = ways[w];
    if (depth >= way.deepest) continue;
    if (depth > 0 && way.stops && way.stops(job.path, *listing)) continue;
    going_on.emplace_back(w, depth);
  }
  std::vector<AheadJob> found;
  if (going_on.empty()) return found;
  auto shared = std::make_shared<const Folder>(std::move(dir));
  for (const auto& e : *listing) {
    if (e.kind != Kind::Dir) continue;
    std::vector<std::pair<size_t, uint32_t>> by;
    for (auto [w, depth] : going_on)
      if (!ways[w].enters || ways[w].enters(e.name)) by.emplace_back(w, depth + 1);
    if (!by.empty())
      found.push_back(AheadJob{shared, e.name, base::join(job.path, e.name), std::move(by), job.root});
  }
  return found;
}

}  // namespace

struct ListingAhead::State {
  std::vector<TreeWay> ways;
  Listings& listings;
  const std::atomic<bool>& cancel;
  std::mutex mu;
  std::condition_variable cv;
  // Of each root, its folders to list: the roots in turn, so the first
  // roots' walkers start early; in each, the last found first, so few
  // parents stay open.
  std::vector<std::vector<AheadJob>> todo;
  size_t queued = 0;
  std::vector<std::string> roots;
  std::vector<size_t> pending;  // of each root, its folders found and not yet listed
  size_t busy = 0;

  State(std::vector<TreeWay> w, Listings& l, const std::atomic<bool>& c)
      : ways(std::move(w)), listings(l), cancel(c) {}

  // Under mu: one folder of root `r` less to list.
  void one_done(size_t r) {
    if (--pending[r] == 0) cv.notify_all();
  }

  // Lists until `enough` holds or nothing is left to list.
  template <class Enough>
  void work(Enough enough) {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      if (enough()) break;
      if (queued == 0) {
        if (busy == 0) break;
        cv.wait(lock);
        continue;
      }
      if (cancel.load(std::memory_order_relaxed) || listings.full()) {
        for (auto& of_root : todo) {
          for (const auto& job : of_root) one_done(job.root);
          of_root.clear();  // the walkers list the rest themselves
        }
        queued = 0;
        cv.notify_all();
        continue;
      }
      auto& of_root = *std::find_if(todo.begin(), todo.end(), [](const auto& t) { return !t.empty(); });
      AheadJob job = std::move(of_root.back());
      of_root.pop_back();
      --queued;
      ++busy;
      lock.unlock();
      std::vector<AheadJob> found;
      try {
        found = list_one_ahead(job, ways, listings);
      } catch (...) {
        // Not listed ahead: its walker lists it.
      }
      lock.lock();
      try {
        // The first found on top: the walkers that follow read their
        // folders in listing order, close behind.
        for (auto f = found.rbegin(); f != found.rend(); ++f) {
          todo[job.root].push_back(std::move(*f));
          ++queued;
          ++pending[job.root];
        }
      } catch (...) {
      }
      --busy;
      one_done(job.root);
      cv.notify_all();
    }
  }
};

ListingAhead::ListingAhead(std::vector<TreeWay> ways, Listings& listings, const std::atomic<bool>& cancel)
    : s_(std::make_unique<State>(std::move(ways), listings, cancel)) {
  State& s = *s_;
  for (size_t w = 0; w < s.ways.size(); ++w) {
    auto same = std::find(s.roots.begin(), s.roots.end(), s.ways[w].root);
    if (same != s.roots.end()) {
      s.todo[static_cast<size_t>(same - s.roots.begin())].back().ways.emplace_back(w, 0);
    } else {
      s.todo.emplace_back().push_back(AheadJob{nullptr, "", s.ways[w].root, {{w, 0}}, s.roots.size()});
      s.roots.push_back(s.ways[w].root);
      s.pending.push_back(1);
      ++s.queued;
    }
  }
}

ListingAhead::~ListingAhead() = default;

void ListingAhead::run(unsigned threads) {
  run_on_threads(threads, "tolva-list-ahead", [this] { s_->work([] { return false; }); });
}

void ListingAhead::wait(const std::vector<std::string>& roots) {
  State& s = *s_;
  std::vector<size_t> which;
  for (size_t r = 0; r < s.roots.size(); ++r)
    if (std::find(roots.begin(), roots.end(), s.roots[r]) != roots.end()) which.push_back(r);
  s.work([&] { return std::all_of(which.begin(), which.end(), [&](size_t r) { return s.pending[r] == 0; }); });
}

void list_ahead(const std::vector<TreeWay>& ways, Listings& listings, unsigned threads,
                const std::atomic<bool>& cancel) {
  ListingAhead(ways, listings, cancel).run(threads);
}

void run_on_threads(unsigned n, const char* name, const std::function<void()>& body) {
  n = std::max(1u, std::min(n, base::usable_cpus()));
  std::vector<std::thread> threads;
  for (unsigned i = 1; i < n; ++i) {
    try {
      threads.push_back(platform::start_thread(name, [&body] { body(); }));
    } catch (...) {
      break;  // fewer threads
    }
  }
  body();
  for (auto& t : threads) t.join();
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

std::optional<std::vector<std::string>> names(const std::string& dir, bool follow) {
  const Folder folder = open_dir(dir, follow);
  if (!folder.ok()) return std::nullopt;
  std::vector<base::DirEntry> listed;
  (void)base::read_entries(folder.fd(), listed);  // an error part-way keeps what was read
  std::vector<std::string> out;
  out.reserve(listed.size());
  for (auto& e : listed) out.push_back(std::move(e.name));
  return out;
}

std::optional<struct stat> stat_follow(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::optional<struct stat> stat_nofollow(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

}  // namespace fswalk
