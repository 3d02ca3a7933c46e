// Small directory-descriptor helpers shared by the finders: folders are
// opened by descriptor (children never through a symbolic link), listed in
// the order the system returns them, and whatever cannot be read is left out;
// and a folder's names and status reads by path that never throw.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fswalk {

enum class Kind : uint8_t { Dir, File, Link, Other };

struct Entry {
  std::string name;  // bytes, as listed
  Kind kind;         // taken without following links
};

// An open folder descriptor, closed when it goes out of scope.
class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(Folder&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Folder& operator=(Folder&& o) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens a folder by path; a symbolic link as the last component is followed
// only when `follow` is true.
Folder open_dir(const std::string& path, bool follow);
// Opens the child folder `name` of an open folder, never through a link.
Folder open_child(const Folder& dir, const std::string& name);

// A folder opened the first time its descriptor is asked for, so a walker
// that finds its folders' listings read ahead opens none of them. A child
// opens from its parent's descriptor, never through a link, as open_child
// does; its parent must outlive it. Used by one thread at a time.
class LazyFolder {
 public:
  // A folder by path, as open_dir opens it.
  LazyFolder(std::string path, bool follow) : where_(std::move(path)), follow_(follow) {}
  // The child `name` of `parent`.
  LazyFolder(const LazyFolder& parent, std::string name) : parent_(&parent), where_(std::move(name)) {}
  LazyFolder(const LazyFolder&) = delete;
  LazyFolder& operator=(const LazyFolder&) = delete;

  // Opens it now if it is not open yet; a folder that cannot be opened is
  // tried once.
  const Folder& get() const;

 private:
  const LazyFolder* parent_ = nullptr;
  std::string where_;  // the path, or the child's name
  bool follow_ = false;
  mutable std::optional<Folder> dir_;
};

// The entries of an open folder in listing order ("." and ".." left out);
// entries whose type cannot be read are left out. Nothing when the folder
// cannot be listed.
std::optional<std::vector<Entry>> entries(const Folder& dir);

// Of a file's status, what the steps that read listings use: a listing
// holds many of them, and a whole status is three times this size.
struct FileStatus {
  uint64_t size = 0, blocks = 0;
  uint64_t dev = 0, ino = 0;
  int64_t atime = 0, mtime = 0;  // whole seconds
  uint32_t mode = 0, nlink = 0;
};

// An entry with, for a regular file, its status read without following a
// link (`has_stat` false when it could not be read).
struct StatEntry {
  std::string name;
  Kind kind;
  bool has_stat = false;
  FileStatus status{};

  // The status as the system gives it, with only the fields above set.
  struct stat st() const;
};
using StatList = std::shared_ptr<const std::vector<StatEntry>>;

// `entries` with the status of every regular file; null when the folder
// cannot be listed.
StatList entries_with_status(const Folder& dir);

// What one scan has listed, for its later steps: a folder that one step
// lists (its entries and its files' status) is handed as it was to every
// later step that lists it, so each is read from disk once per scan.
// Folders are known by the path their walker reached them by. Past
// `most_entries` entries held, further folders are read but not kept.
// Safe to share between threads: a folder another thread is reading is
// waited for, not read twice, so walkers can follow the listing ahead
// closely.
class Listings {
 public:
  static constexpr size_t kMostEntries = 100'000;
  explicit Listings(size_t most_entries = kMostEntries) : most_entries_(most_entries) {}

  // The folder at `path`, opened as `dir` by the caller.
  StatList list(const Folder& dir, const std::string& path);
  // The same, opening `dir` only when the folder is not held.
  StatList list(const LazyFolder& dir, const std::string& path);
  // The folder at `path` when it is held (once read, when another thread is
  // reading it now); null when it is not.
  StatList find(const std::string& path);
  // Whether it holds as many entries as it may: what is listed now is not kept.
  bool full();
  // How many folders it holds.
  size_t folders();

 private:
  // Split by the path's hash, so the many threads listing ahead and the
  // walkers reading from it seldom wait for one another.
  struct Shard {
    std::mutex mu;
    std::condition_variable read;  // a folder being read is held, or was not kept
    std::unordered_map<std::string, StatList> folders;  // null: being read
  };
  // Under the shard's lock: the folder when held, waiting while another
  // thread reads it; null when it is not held and nobody reads it.
  StatList held(Shard& shard, std::unique_lock<std::mutex>& lock, const std::string& path);
  // The folder when held; else claimed for this thread, read (`open` gives
  // its descriptor) and kept when it fits.
  template <class Open>
  StatList list_with(const std::string& path, Open open);
  static constexpr size_t kShards = 32;
  Shard& shard_of(const std::string& path) { return shards_[std::hash<std::string>{}(path) % kShards]; }
  Shard shards_[kShards];
  std::atomic<size_t> held_{0};
  size_t most_entries_;
  std::atomic<bool> refused_{false};
};

// Through `listings` when there is one, else read now.
StatList list_folder(Listings* listings, const Folder& dir, const std::string& path);
// The same, opening `dir` only when `listings` does not hold it.
StatList list_folder(Listings* listings, const LazyFolder& dir, const std::string& path);

// One walker's way through a tree, for listing the tree before it walks: it
// lists the root and the sub-folders `enters` lets it into (folders, never
// links, reached from the root by their names), down to `deepest` levels
// below the root, and nothing below a folder for which `stops` holds (the
// root excepted).
struct TreeWay {
  std::string root;  // opened following a link
  uint32_t deepest = 0;
  std::function<bool(const std::string& name)> enters;
  std::function<bool(const std::string& path, const std::vector<StatEntry>& listing)> stops;
};

// Lists into `listings` every folder that any of the ways lists, each once,
// so the walkers that follow read their folders from memory; a walker of
// some roots waits only for those roots. Stops early on `cancel` or once
// `listings` is full (the walkers then list the rest themselves). Safe to
// share between threads; `listings` and `cancel` must outlive it.
class ListingAhead {
 public:
  ListingAhead(std::vector<TreeWay> ways, Listings& listings, const std::atomic<bool>& cancel);
  ~ListingAhead();
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;

  // Lists on up to `threads` threads (the caller's among them) until every
  // root is listed.
  void run(unsigned threads);
  // Returns once every way from one of `roots` has listed its folders (a
  // root no way starts from at once), listing folders of any root
  // meanwhile: so it never waits for a listing no thread has taken up.
  void wait(const std::vector<std::string>& roots);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A whole listing ahead on up to `threads` threads, the caller's among them.
void list_ahead(const std::vector<TreeWay>& ways, Listings& listings, unsigned threads,
                const std::atomic<bool>& cancel);

// Runs `body` on up to `n` threads, the caller's among them (never more than
// the CPUs this process may use), and waits for all. The helpers take the
// name; a helper that cannot be started is done without. `body` catches
// what it throws.
void run_on_threads(unsigned n, const char* name, const std::function<void()>& body);

// Whether the path exists, following links.
bool exists(const std::string& path);

// Whole Unix seconds; 0 for a time before 1970.
uint64_t unix_seconds(const struct timespec& ts);

// Path order component by component ("a/b" < "a-b" < "a/c" as paths).
bool path_less(std::string_view a, std::string_view b);
// Whether `path` equals `base` or lies under it, compared component-wise.
bool path_within(std::string_view path, std::string_view base);
// `path` relative to `base` when it lies strictly under it.
std::optional<std::string> relative_to(std::string_view path, std::string_view base);

// Sorts paths component-wise and drops repeated equal paths.
void sort_unique_paths(std::vector<std::string>& paths);

// By path, for the finders that need only names or a status.
// The names in a folder ("." and ".." left out), in listing order; nothing
// when the folder cannot be opened. A symbolic link given as `dir` is
// followed unless `follow` is false. A read error part-way ends the list
// with what was read.
std::optional<std::vector<std::string>> names(const std::string& dir, bool follow = true);

// Status following symbolic links / of the entry itself; nothing on failure.
std::optional<struct stat> stat_follow(const std::string& path);
std::optional<struct stat> stat_nofollow(const std::string& path);

}  // namespace fswalk
