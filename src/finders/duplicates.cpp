#include "finders/duplicates.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <queue>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "base/cpus.h"
#include "base/descriptors.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "finders/model_stores.h"
#include "platform/platform.h"
#include "scan/walks.h"

namespace duplicates {

namespace {

constexpr const char* kPackageExtensions[] = {"app",        "band",       "bundle",    "logicx",
                                              "framework",  "tvlibrary",  "fcpbundle", "xcarchive",
                                              "lrlibrary",  "musiclibrary", "photoslibrary", "imovielibrary"};
constexpr unsigned kWalkThreads = 8;
constexpr size_t kTailBytes = 65'536;          // read with the first MiB: files that differ at their end drop out
static_assert(kTailBytes <= kBufferBytes, "the last bytes are read into one buffer");
constexpr uint64_t kRangeBytes = 33'554'432;   // one comparison job
// Copies read in step hold a descriptor and a block each: a larger set of one
// length with the same ends is told apart by whole-file digests instead, so
// descriptors and memory stay bounded however many such files a home holds.
constexpr size_t kCompareCopies = 32;
constexpr size_t kCompareBudget = 4'194'304;  // the blocks of one comparison
constexpr size_t kCompareMinBlock = 65'536;

// One block of each file compared in step.
size_t compare_block(size_t copies) {
  return std::clamp(kCompareBudget / std::max<size_t>(copies, 1), kCompareMinBlock, kBufferBytes);
}

// Reading is most of the work and the machine is shared: about half the CPUs,
// at most eight.
unsigned hash_threads() { return std::clamp(base::usable_cpus() / 2, 1u, 8u); }

// The SHA-256 method, looked up once: EVP_sha256() in a context looks it up
// again on every start. Kept for the process's life, since a scan's thread
// may still be hashing while the process exits.
const EVP_MD* sha256_method() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

// A SHA-256 digest in progress.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    const EVP_MD* md = sha256_method();
    if (ctx_ && (!md || EVP_DigestInit_ex(ctx_, md, nullptr) != 1)) reset();
  }
  Sha256(Sha256&& o) noexcept : ctx_(o.ctx_) { o.ctx_ = nullptr; }
  Sha256& operator=(Sha256&& o) noexcept {
    std::swap(ctx_, o.ctx_);
    return *this;
  }
  Sha256(const Sha256&) = delete;
  ~Sha256() { reset(); }

  bool ok() const { return ctx_ != nullptr; }
  bool update(const void* p, size_t n) { return ctx_ && EVP_DigestUpdate(ctx_, p, n) == 1; }
  // The digest of what was fed so far; the state can be fed further.
  std::optional<std::string> peek() const {
    Sha256 copy(nullptr);
    copy.ctx_ = EVP_MD_CTX_new();
    if (!ctx_ || !copy.ctx_ || EVP_MD_CTX_copy_ex(copy.ctx_, ctx_) != 1) return std::nullopt;
    return copy.finish();
  }
  std::optional<std::string> finish() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    if (!ctx_ || EVP_DigestFinal_ex(ctx_, md, &len) != 1) return std::nullopt;
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
      out.push_back(hex[md[i] >> 4]);
      out.push_back(hex[md[i] & 15]);
    }
    return out;
  }

 private:
  explicit Sha256(std::nullptr_t) {}
  void reset() {
    if (ctx_) EVP_MD_CTX_free(ctx_);
    ctx_ = nullptr;
  }
  EVP_MD_CTX* ctx_ = nullptr;
};

// Opens for reading without touching the access time the stale-file
// findings rely on; O_NOATIME is refused (EPERM) on files of other owners.
// Only the regular file the walk met is read: one swapped since for a named
// pipe (opening it would wait for ever), a link or a device is refused.
int open_for_hash(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY;
  int fd = ::open(path.c_str(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), kFlags);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

enum class Read { Ok, Failed, Cancelled };

// Feeds the digest from the descriptor's position in blocks of one buffer,
// up to `limit` bytes (0: to the end). The cancel flag is read before the
// first block and after every block.
Read feed(int fd, Sha256& sha, std::vector<char>& buf, uint64_t limit, const std::atomic<bool>& cancel,
          uint64_t& fed, bool& at_end) {
  at_end = false;
  if (cancel.load(std::memory_order_relaxed)) return Read::Cancelled;
  uint64_t done = 0;
  while (limit == 0 || done < limit) {
    size_t want = buf.size();
    if (limit != 0) want = static_cast<size_t>(std::min<uint64_t>(want, limit - done));
    ssize_t n = ::read(fd, buf.data(), want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Read::Failed;
    if (n == 0) {
      at_end = true;
      break;
    }
    if (!sha.update(buf.data(), static_cast<size_t>(n))) return Read::Failed;
    done += static_cast<uint64_t>(n);
    if (cancel.load(std::memory_order_relaxed)) return Read::Cancelled;
  }
  fed += done;
  return Read::Ok;
}

// What the prefix stage leaves for the full stage, so no byte is read twice.
struct Partial {
  Sha256 sha;
  uint64_t offset = 0;
  bool at_end = false;
};

// What the search learns about one candidate as it reads it. A worker
// writes only the record of the copy its job names; the queue's lock orders
// those writes before the next step of the copy's group reads them.
struct Candidate {
  Copy copy;
  size_t group = 0;  // its length group
  size_t place = 0;  // its place in that group, in path order
  std::optional<std::string> prefix, tail, full;  // digests of the first MiB, the last bytes, the whole
  std::unique_ptr<Partial> partial;               // the prefix state kept for the whole-file digest
};

// Reads exactly `n` bytes at `off`; false on an error or a file shorter than that.
bool read_at(int fd, char* p, size_t n, uint64_t off) {
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
    off += static_cast<uint64_t>(r);
  }
  return true;
}

// Where the last bytes, read with the first MiB, begin.
uint64_t tail_begin(uint64_t size) {
  return std::max<uint64_t>(std::min<uint64_t>(size, kPrefixBytes), size > kTailBytes ? size - kTailBytes : 0);
}

// Copies of one length with the same first MiB and the same last bytes,
// compared byte for byte over what lies between, in ranges that run as
// separate jobs so a large set is read on several threads. A range gives
// each copy a class (the index of the first copy equal to it there), or
// kFailed; copies in the same class in every range are equal.
struct Compare {
  static constexpr uint32_t kFailed = UINT32_MAX;
  size_t group = 0, sub = 0;  // the length group and its sub-group by first MiB
  std::vector<size_t> members;  // in group order
  uint64_t begin = 0, end = 0;  // the bytes compared
  std::vector<std::vector<uint32_t>> classes;  // per range
  size_t ranges_left = 0;
  std::atomic<bool> distinct{false};  // some range told every copy apart: no set
  std::vector<std::vector<size_t>> sets;  // the outcome, in group order

  size_t ranges() const { return static_cast<size_t>((end - begin + kRangeBytes - 1) / kRangeBytes); }

  // The sets once every range is compared.
  void finish() {
    if (distinct.load()) return;
    std::map<std::vector<uint32_t>, size_t> slot;
    for (size_t j = 0; j < members.size(); ++j) {
      std::vector<uint32_t> key;
      for (const auto& c : classes) key.push_back(c[j]);
      if (std::find(key.begin(), key.end(), kFailed) != key.end()) continue;
      auto [it, fresh] = slot.emplace(std::move(key), sets.size());
      if (fresh) sets.emplace_back();
      sets[it->second].push_back(members[j]);
    }
    std::erase_if(sets, [](const auto& g) { return g.size() < 2; });
  }
};

// Compares range `r` of every copy against the first copy of its class so
// far, all files read in step, each byte once. Unreadable copies drop out.
Read compare_range(Compare& c, size_t r, const std::vector<Candidate>& cands, std::vector<std::vector<char>>& bufs,
                   const std::atomic<bool>& cancel) {
  const size_t k = c.members.size();
  const uint64_t begin = c.begin + r * kRangeBytes, end = std::min(c.end, begin + kRangeBytes);
  std::vector<uint32_t>& cls = c.classes[r];
  cls.assign(k, Compare::kFailed);
  std::vector<base::Fd> fds(k);
  uint32_t first = Compare::kFailed;
  for (size_t j = 0; j < k; ++j) {
    if (cancel.load(std::memory_order_relaxed)) return Read::Cancelled;
    fds[j] = base::Fd(open_for_hash(cands[c.members[j]].copy.path));
    if (!fds[j].valid()) continue;
    (void)::posix_fadvise(fds[j].get(), static_cast<off_t>(begin), static_cast<off_t>(end - begin),
                          POSIX_FADV_SEQUENTIAL);
    if (first == Compare::kFailed) first = static_cast<uint32_t>(j);
    cls[j] = first;
  }
  const size_t block = compare_block(k);
  if (bufs.size() < k) bufs.resize(k);
  for (size_t j = 0; j < k; ++j)
    if (bufs[j].size() < block) bufs[j].resize(block);
  std::vector<uint32_t> next(k);
  for (uint64_t off = begin; off < end; off += block) {
    if (cancel.load(std::memory_order_relaxed)) return Read::Cancelled;
    if (c.distinct.load(std::memory_order_relaxed)) return Read::Ok;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(block, end - off));
    size_t alive = 0, count = 0;
    for (size_t j = 0; j < k; ++j) {
      next[j] = Compare::kFailed;
      if (cls[j] == Compare::kFailed) continue;
      if (!read_at(fds[j].get(), bufs[j].data(), n, off)) {
        cls[j] = Compare::kFailed;
        continue;
      }
      ++alive;
      // Against the first copy of each new class within the old one.
      for (size_t i = 0; i < j && next[j] == Compare::kFailed; ++i)
        if (next[i] == i && cls[i] == cls[j] && std::memcmp(bufs[i].data(), bufs[j].data(), n) == 0)
          next[j] = static_cast<uint32_t>(i);
      if (next[j] == Compare::kFailed) {
        next[j] = static_cast<uint32_t>(j);
        ++count;
      }
    }
    for (size_t j = 0; j < k; ++j)
      if (cls[j] != Compare::kFailed) cls[j] = next[j];
    if (count == alive) {
      c.distinct = true;
      return Read::Ok;
    }
  }
  return Read::Ok;
}

// The hashing work of one search: prefix jobs first, and the full-file jobs
// of a length group as soon as its prefixes are known, so the largest files
// start early. Workers take the job with the most bytes left; results go to
// per-copy slots, so the outcome does not depend on the schedule.
struct HashQueue {
  enum class Kind { Prefix, Full, Range };
  struct Job {
    uint64_t weight;  // bytes still to read
    size_t copy;      // Range: the range
    Kind kind;
    Compare* compare = nullptr;
    bool operator<(const Job& o) const { return weight != o.weight ? weight < o.weight : copy > o.copy; }
  };
  std::mutex mu;
  std::condition_variable cv;
  std::priority_queue<Job> jobs;
  size_t outstanding = 0;  // queued or running

  void push(Job j) {
    jobs.push(j);
    ++outstanding;
  }
};

// Runs the queue on a few named threads (the caller works too) until no job
// is left. `run` does one job; `done` is called under the queue's lock after
// it and may push more jobs.
template <class Run, class Done>
void run_queue(HashQueue& q, Run run, Done done) {
  auto worker = [&] {
    // Taken with the first job: mapping a buffer costs a scan with nothing
    // to read more than its listing.
    std::vector<std::vector<char>> bufs;
    std::unique_lock<std::mutex> lock(q.mu);
    for (;;) {
      q.cv.wait(lock, [&] { return !q.jobs.empty() || q.outstanding == 0; });
      if (q.jobs.empty()) break;
      HashQueue::Job job = q.jobs.top();
      q.jobs.pop();
      lock.unlock();
      try {
        if (bufs.empty()) bufs.assign(1, std::vector<char>(kBufferBytes));
        run(job, bufs);
      } catch (...) {
        // The job's slot stays empty: the copy drops out as unreadable.
      }
      lock.lock();
      try {
        done(job);
      } catch (...) {
      }
      --q.outstanding;
      q.cv.notify_all();
    }
    // The digest library keeps error state per thread and frees it when the
    // thread ends. The caller's thread may still be ending when the process
    // exits, after the library's own clean-up has run, so free it here.
    lock.unlock();
    OPENSSL_thread_stop();
  };
  unsigned n = 0;
  {
    std::lock_guard<std::mutex> lock(q.mu);
    n = static_cast<unsigned>(std::min<size_t>(hash_threads(), q.jobs.size()));
  }
  fswalk::run_on_threads(n, "tolva-dup-hash", worker);
}

std::optional<Copy> candidate_stat(const struct stat& st, const std::string& path, uint64_t min_length,
                                   const std::string& store, const std::string& label,
                                   std::optional<std::string> known) {
  if (!S_ISREG(st.st_mode) || st.st_nlink > 1 || static_cast<uint64_t>(st.st_size) < min_length) return std::nullopt;
  Copy c;
  c.path = path;
  c.label = label;
  c.known_digest = std::move(known);
  c.store = store;
  c.size = static_cast<uint64_t>(st.st_size);
  c.allocated = scan::allocated_size(st);
  c.dev = static_cast<uint64_t>(st.st_dev);
  c.ino = static_cast<uint64_t>(st.st_ino);
  return c;
}

bool is_package_name(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ext = base::ascii_lower(base::lossy_utf8(name.substr(dot + 1)));
  for (const char* p : kPackageExtensions)
    if (ext == p) return true;
  return false;
}

bool skipped(const std::string& name) {
  return base::starts_with(name, ".") || name == "Mobile Documents" || name == "CloudStorage";
}

bool enters_folder(const std::string& name) {
  return !skipped(name) && name != "node_modules" && !is_package_name(name);
}

std::string real_or_empty(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Splits a group by one of its candidates' digests, keeping first-appearance
// order; copies without that digest drop out, and so do digests held by a
// single copy.
std::vector<std::vector<size_t>> split_by(const std::vector<Candidate>& cands, const std::vector<size_t>& group,
                                          std::optional<std::string> Candidate::*key) {
  std::vector<std::vector<size_t>> out;
  std::map<std::string, size_t> slot;
  for (size_t i : group) {
    const std::optional<std::string>& k = cands[i].*key;
    if (!k) continue;
    auto [it, fresh] = slot.emplace(*k, out.size());
    if (fresh) out.emplace_back();
    out[it->second].push_back(i);
  }
  std::erase_if(out, [](const auto& g) { return g.size() < 2; });
  return out;
}

// Copies of one length, each a file of its own.
struct LengthGroup {
  std::vector<size_t> members;  // in path order
  bool by_digest = false;       // some copy carries its digest: told apart by whole-file digests
  size_t prefixes_left = 0;     // prefix jobs still to finish, under the queue's lock
  std::vector<std::vector<size_t>> narrowed;  // its sub-groups by first MiB, once known
};

// A sub-group's copies with the same ends, too many to read in step.
struct Hashed {
  size_t group, sub;
  std::vector<size_t> members;
};

// One search over its candidates. Same length first; then the same first MiB
// (by its SHA-256), the same last bytes, and the same bytes between, compared
// byte for byte. Groups with a digest from a store's file names are told apart
// by whole-file digests instead, the prefix state carrying on into the full
// digest so each byte is read once.
class Search {
 public:
  Search(std::vector<Copy> copies, const std::atomic<bool>& cancel, const Progress& progress)
      : cancel_(cancel), progress_(progress) {
    cands_.reserve(copies.size());
    for (auto& c : copies) cands_.push_back(Candidate{std::move(c), 0, 0, {}, {}, {}, nullptr});
  }

  // The sets, largest reclaimable first; empty when cancelled while hashing.
  std::vector<DupSet> run() {
    group_by_length();
    start_groups();
    run_queue(
        queue_, [this](const HashQueue::Job& job, std::vector<std::vector<char>>& bufs) { run_job(job, bufs); },
        [this](const HashQueue::Job& job) { job_done(job); });
    if (stopped_.load()) return {};
    return sets();
  }

 private:
  // Only lengths held by two or more files are ever read; a path met twice
  // and a file reached by two paths count once.
  void group_by_length() {
    std::map<uint64_t, std::vector<size_t>, std::greater<>> by_length;
    for (size_t i = 0; i < cands_.size(); ++i) by_length[cands_[i].copy.size].push_back(i);
    for (auto& [len, g] : by_length) {
      if (g.size() < 2) continue;
      std::stable_sort(g.begin(), g.end(), [&](size_t a, size_t b) { return path_less(a, b); });
      std::vector<size_t> kept;
      std::set<std::pair<uint64_t, uint64_t>> ids;
      for (size_t i : g) {
        if (!kept.empty() && !path_less(kept.back(), i)) continue;
        if (!ids.insert({cands_[i].copy.dev, cands_[i].copy.ino}).second) continue;
        kept.push_back(i);
      }
      if (kept.size() >= 2) groups_.push_back(LengthGroup{std::move(kept), false, 0, {}});
    }
  }

  bool path_less(size_t a, size_t b) const { return fswalk::path_less(cands_[a].copy.path, cands_[b].copy.path); }

  // Queues every group's prefix jobs; a group whose copies all carry their
  // digests is not read at all.
  void start_groups() {
    for (size_t g = 0; g < groups_.size(); ++g) {
      LengthGroup& group = groups_[g];
      for (size_t k = 0; k < group.members.size(); ++k) {
        cands_[group.members[k]].group = g;
        cands_[group.members[k]].place = k;
      }
      auto known = [&](size_t i) { return cands_[i].copy.known_digest.has_value(); };
      group.by_digest = std::any_of(group.members.begin(), group.members.end(), known);
      if (std::all_of(group.members.begin(), group.members.end(), known)) {
        narrow(g, {group.members});
        continue;
      }
      group.prefixes_left = group.members.size();
      for (size_t i : group.members) queue_.push({cands_[i].copy.size, i, HashQueue::Kind::Prefix});
    }
  }

  // A group's sub-groups by first MiB are known: queues what tells their
  // copies apart.
  void narrow(size_t g, std::vector<std::vector<size_t>> subs) {
    LengthGroup& group = groups_[g];
    if (group.by_digest) {
      for (const auto& sub : subs)
        for (size_t i : sub) {
          Candidate& c = cands_[i];
          if (c.copy.known_digest)
            c.full = c.copy.known_digest;
          else
            queue_.push({c.copy.size - (c.partial ? c.partial->offset : 0), i, HashQueue::Kind::Full});
        }
    } else {
      for (size_t s = 0; s < subs.size(); ++s)
        for (auto& same_tail : split_by(cands_, subs[s], &Candidate::tail)) {
          if (same_tail.size() > kCompareCopies) {
            for (size_t i : same_tail) queue_.push({cands_[i].copy.size, i, HashQueue::Kind::Full});
            hashed_.push_back({g, s, std::move(same_tail)});
            continue;
          }
          compare_in_step(g, s, std::move(same_tail));
        }
    }
    group.narrowed = std::move(subs);
  }

  // Queues the byte-for-byte comparison of copies with the same ends.
  void compare_in_step(size_t g, size_t s, std::vector<size_t> members) {
    auto c = std::make_unique<Compare>();
    c->group = g;
    c->sub = s;
    const uint64_t size = cands_[members.front()].copy.size;
    c->begin = std::min<uint64_t>(size, kPrefixBytes);
    c->end = tail_begin(size);
    c->members = std::move(members);
    c->ranges_left = c->ranges();
    c->classes.resize(c->ranges_left);
    if (c->ranges_left == 0) c->finish();
    for (size_t r = 0; r < c->ranges_left; ++r) {
      const uint64_t bytes = std::min<uint64_t>(kRangeBytes, c->end - c->begin - r * kRangeBytes);
      queue_.push({bytes * c->members.size(), r, HashQueue::Kind::Range, c.get()});
    }
    compares_.push_back(std::move(c));
  }

  void report(size_t i) {
    std::lock_guard<std::mutex> lock(progress_mu_);
    if (progress_) progress_(cands_[i].copy.path);
  }

  // One job, on a worker, outside the queue's lock.
  void run_job(const HashQueue::Job& job, std::vector<std::vector<char>>& bufs) {
    if (stopped_.load() || cancel_.load(std::memory_order_relaxed)) {
      stopped_ = true;
      return;
    }
    if (job.kind == HashQueue::Kind::Range) {
      report(job.compare->members.front());
      if (compare_range(*job.compare, job.copy, cands_, bufs, cancel_) == Read::Cancelled) stopped_ = true;
      return;
    }
    report(job.copy);
    if (job.kind == HashQueue::Kind::Prefix)
      read_prefix(cands_[job.copy], bufs[0]);
    else
      read_rest(cands_[job.copy], bufs[0]);
  }

  // The first MiB; where the group is told apart byte for byte, also the
  // last bytes.
  void read_prefix(Candidate& c, std::vector<char>& buf) {
    base::Fd fd(open_for_hash(c.copy.path));
    if (!fd.valid()) return;
    auto p = std::make_unique<Partial>();
    if (!p->sha.ok()) return;
    Read r = feed(fd.get(), p->sha, buf, kPrefixBytes, cancel_, p->offset, p->at_end);
    if (r == Read::Cancelled) stopped_ = true;
    if (r != Read::Ok) return;
    if (groups_[c.group].by_digest) {
      c.prefix = p->sha.peek();
      c.partial = std::move(p);
      return;
    }
    // The last bytes are kept as their digest: a home may hold thousands
    // of large files of one length.
    const uint64_t from = tail_begin(c.copy.size);
    const size_t n = static_cast<size_t>(c.copy.size - from);
    Sha256 last;
    if (!last.ok() || buf.size() < n || !read_at(fd.get(), buf.data(), n, from) || !last.update(buf.data(), n))
      return;
    c.prefix = p->sha.finish();
    c.tail = last.finish();
  }

  // The whole-file digest, from where the prefix stage left off.
  void read_rest(Candidate& c, std::vector<char>& buf) {
    // Without a kept prefix state (a set too large to read in step) the
    // digest starts from the first byte.
    if (!c.partial) {
      c.partial = std::make_unique<Partial>();
      if (!c.partial->sha.ok()) return;
    }
    Partial* p = c.partial.get();
    if (!p->at_end) {
      base::Fd fd(open_for_hash(c.copy.path));
      if (!fd.valid() || ::lseek(fd.get(), static_cast<off_t>(p->offset), SEEK_SET) < 0) return;
      // The whole rest is read next: let the kernel fetch ahead in large runs.
      (void)::posix_fadvise(fd.get(), static_cast<off_t>(p->offset), 0, POSIX_FADV_SEQUENTIAL);
      (void)::posix_fadvise(fd.get(), static_cast<off_t>(p->offset), 0, POSIX_FADV_WILLNEED);
      Read r = feed(fd.get(), p->sha, buf, 0, cancel_, p->offset, p->at_end);
      if (r == Read::Cancelled) stopped_ = true;
      if (r != Read::Ok) return;
    }
    c.full = p->sha.finish();
    c.partial.reset();
  }

  // Under the queue's lock, after a job: the last prefix of a group narrows it.
  void job_done(const HashQueue::Job& job) {
    if (job.kind == HashQueue::Kind::Full) return;
    if (job.kind == HashQueue::Kind::Range) {
      if (--job.compare->ranges_left == 0) job.compare->finish();
      return;
    }
    const size_t g = cands_[job.copy].group;
    if (--groups_[g].prefixes_left == 0 && !stopped_.load())
      narrow(g, split_by(cands_, groups_[g].members, &Candidate::prefix));
  }

  // Byte-compared sets of a sub-group in the order of their first copies,
  // as telling them apart by whole-file digests would give.
  std::map<std::pair<size_t, size_t>, std::vector<std::vector<size_t>>> compared_sets() const {
    std::map<std::pair<size_t, size_t>, std::vector<std::vector<size_t>>> compared;
    for (const auto& c : compares_)
      for (const auto& set : c->sets) compared[{c->group, c->sub}].push_back(set);
    for (const auto& h : hashed_)
      for (auto& set : split_by(cands_, h.members, &Candidate::full))
        compared[{h.group, h.sub}].push_back(std::move(set));
    for (auto& [key, list] : compared)
      std::sort(list.begin(), list.end(),
                [&](const auto& a, const auto& b) { return cands_[a[0]].place < cands_[b[0]].place; });
    return compared;
  }

  std::vector<DupSet> sets() {
    auto compared = compared_sets();
    std::vector<DupSet> sets;
    for (size_t g = 0; g < groups_.size(); ++g) {
      const LengthGroup& group = groups_[g];
      for (size_t s = 0; s < group.narrowed.size(); ++s) {
        std::vector<std::vector<size_t>> found;
        if (group.by_digest) {
          found = split_by(cands_, group.narrowed[s], &Candidate::full);
        } else if (auto it = compared.find({g, s}); it != compared.end()) {
          found = std::move(it->second);
        }
        for (const auto& same : found) {
          DupSet set = set_of(same, group.by_digest);
          if (set.reclaimable != 0) sets.push_back(std::move(set));
        }
      }
    }
    std::stable_sort(sets.begin(), sets.end(),
                     [](const DupSet& a, const DupSet& b) { return a.reclaimable > b.reclaimable; });
    return sets;
  }

  // The set of identical copies; its name only where it frees something.
  DupSet set_of(const std::vector<size_t>& same, bool by_digest) const {
    DupSet set;
    for (size_t i : same) {
      Copy c = cands_[i].copy;
      if (by_digest) c.known_digest = cands_[i].full;
      set.copies.push_back(std::move(c));
    }
    std::stable_sort(set.copies.begin(), set.copies.end(), [](const Copy& a, const Copy& b) {
      if (a.store != b.store) return a.store < b.store;
      return a.label < b.label;
    });
    uint64_t sum = 0, largest = 0;
    for (const auto& c : set.copies) {
      sum += c.allocated;
      largest = std::max(largest, c.allocated);
    }
    set.reclaimable = sum - largest;
    if (set.reclaimable != 0) set.name = set_name(set.copies);
    return set;
  }

  const std::atomic<bool>& cancel_;
  const Progress& progress_;
  std::vector<Candidate> cands_;
  std::vector<LengthGroup> groups_;  // longest first; never resized while the queue runs
  std::vector<std::unique_ptr<Compare>> compares_;
  std::vector<Hashed> hashed_;
  HashQueue queue_;
  std::mutex progress_mu_;
  std::atomic<bool> stopped_{false};
};

}  // namespace

Roots Roots::for_home(const std::string& home, const std::vector<std::pair<std::string, std::string>>& extra) {
  Roots r;
  r.ollama = base::join(home, ".ollama/models");
  r.hugging_face = base::join(home, ".cache/huggingface/hub");
  r.lm_studio = {base::join(home, ".lmstudio/models"), base::join(home, ".cache/lm-studio/models")};
  r.extra = extra;
  return r;
}

std::optional<Copy> candidate(const std::string& path, uint64_t min_length, const std::string& store,
                              const std::string& label, std::optional<std::string> known_digest) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return candidate_stat(st, path, min_length, store, label, std::move(known_digest));
}

void collect_tree(const std::string& root, uint64_t min_length, uint32_t max_depth, const std::string& store,
                  const std::atomic<bool>& cancel, std::vector<Copy>& list) {
  collect_trees({{root, min_length, max_depth, store}}, cancel, list);
}

void collect_trees(const std::vector<Tree>& trees, const std::atomic<bool>& cancel, std::vector<Copy>& list,
                   fswalk::Listings* listings) {
  // One listed folder: its candidates in listing order, then the folders it
  // pushes, in the same order.
  struct Node {
    std::string path, rel;
    uint32_t depth;
    size_t tree;
    std::vector<Copy> files;
    std::vector<size_t> children;
  };
  std::mutex mu;
  std::condition_variable cv;
  std::deque<Node> nodes;  // references stay valid as nodes are added
  std::vector<size_t> todo;
  size_t busy = 0;
  for (size_t t = 0; t < trees.size(); ++t) {
    nodes.push_back({trees[t].root, "", 0, t, {}, {}});
    todo.push_back(t);
  }

  using Dirs = std::vector<std::pair<std::string, std::string>>;  // (path, relative path)
  auto list_one = [&](const Node& n, std::vector<Copy>& files, Dirs& dirs) {
    const Tree& tree = trees[n.tree];
    fswalk::LazyFolder dir(n.path, n.depth == 0 && n.rel.empty());
    auto listing = fswalk::list_folder(listings, dir, n.path);
    if (!listing) return;
    for (const auto& e : *listing) {
      const std::string& name = e.name;
      if (skipped(name)) continue;
      // Most entries are small files or folders not entered: no path or
      // label is made for them.
      if (e.kind == fswalk::Kind::File) {
        if (!e.has_stat || !S_ISREG(e.status.mode) || e.status.nlink > 1 || e.status.size < tree.min_length) continue;
      } else if (e.kind != fswalk::Kind::Dir || n.depth >= tree.max_depth || !enters_folder(name)) {
        continue;
      }
      std::string path = base::join(n.path, name);
      std::string rel = n.rel.empty() ? name : n.rel + "/" + name;
      if (e.kind == fswalk::Kind::Dir) {
        dirs.emplace_back(std::move(path), std::move(rel));
        continue;
      }
      std::string label = rel;
      std::replace(label.begin(), label.end(), '\\', '/');
      if (auto c = candidate_stat(e.st(), path, tree.min_length, tree.store, base::lossy_utf8(label), std::nullopt))
        files.push_back(std::move(*c));
    }
  };
  auto worker = [&] {
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait(lock, [&] { return !todo.empty() || busy == 0; });
      if (todo.empty()) break;
      if (cancel.load(std::memory_order_relaxed)) {
        todo.clear();  // the folders being listed still finish
        cv.notify_all();
        continue;
      }
      size_t id = todo.back();
      todo.pop_back();
      ++busy;
      Node& n = nodes[id];
      lock.unlock();
      std::vector<Copy> files;
      Dirs dirs;
      try {
        list_one(n, files, dirs);
      } catch (...) {
        // A folder that cannot be listed is passed over.
      }
      lock.lock();
      try {
        n.files = std::move(files);
        for (auto& [path, rel] : dirs) {
          nodes.push_back({std::move(path), std::move(rel), n.depth + 1, n.tree, {}, {}});
          n.children.push_back(nodes.size() - 1);
        }
        // The first found is taken first: a listing ahead lists in that
        // order, so the walk keeps close behind it (the candidates' order
        // comes from the children below, whatever order they are walked in).
        todo.insert(todo.end(), n.children.rbegin(), n.children.rend());
      } catch (...) {
      }
      --busy;
      cv.notify_all();
    }
  };
  // Folders read ahead are walked from memory, where threads would only
  // wait on one another for the next folder (a root that is not there has
  // nothing to walk).
  const bool held = listings && !listings->full() && std::all_of(trees.begin(), trees.end(), [&](const Tree& t) {
    return listings->find(t.root) != nullptr || !fswalk::exists(t.root);
  });
  fswalk::run_on_threads(held ? 1 : kWalkThreads, "tolva-dup-walk", worker);

  // The order of one walk after another, each taking the folder pushed last first.
  for (size_t t = 0; t < trees.size(); ++t) {
    std::vector<size_t> stack{t};
    while (!stack.empty()) {
      Node& n = nodes[stack.back()];
      stack.pop_back();
      for (auto& c : n.files) list.push_back(std::move(c));
      stack.insert(stack.end(), n.children.begin(), n.children.end());
    }
  }
}

std::optional<std::string> hash_file(const std::string& path, bool prefix, const std::atomic<bool>& cancel) {
  base::Fd fd(open_for_hash(path));
  if (!fd.valid()) return std::nullopt;
  Sha256 sha;
  std::vector<char> buf(kBufferBytes);
  uint64_t fed = 0;
  bool at_end = false;
  if (!sha.ok() || feed(fd.get(), sha, buf, prefix ? kPrefixBytes : 0, cancel, fed, at_end) != Read::Ok)
    return std::nullopt;
  return sha.finish();
}

std::string set_name(const std::vector<Copy>& copies) {
  if (copies.empty()) return "";
  for (const auto& c : copies) {
    if (c.store == "Ollama") continue;
    std::string name = base::file_name(c.label);
    if (!name.empty()) return name;
    break;
  }
  return copies.front().label;
}

namespace {

// The candidates of the model stores and the other roots. A root reached
// again through a link, or lying inside an earlier root, is not searched twice.
std::vector<Copy> collect_candidates(const Roots& roots, const std::atomic<bool>& cancel) {
  std::vector<Copy> cands;
  model_stores::collect_ollama_store(roots.ollama, cands);
  model_stores::collect_hugging_face_store(roots.hugging_face, cands);

  std::vector<std::string> seen;
  for (const auto& r : {roots.ollama, roots.hugging_face})
    if (auto real = real_or_empty(r); !real.empty()) seen.push_back(real);
  auto fresh_root = [&](const std::string& root) {
    std::string real = real_or_empty(root);
    if (real.empty()) return true;  // missing: the walk finds nothing anyway
    for (const auto& s : seen)
      if (fswalk::path_within(real, s)) return false;
    seen.push_back(real);
    return true;
  };
  std::vector<Tree> trees;
  for (const auto& r : roots.lm_studio)
    if (fresh_root(r)) trees.push_back({r, kStoreMinLength, kLmStudioDepth, "LM Studio"});
  for (const auto& [label, folder] : roots.extra)
    if (fresh_root(folder)) trees.push_back({folder, kFolderMinLength, kFolderDepth, label});
  collect_trees(trees, cancel, cands, roots.listings);
  return cands;
}

}  // namespace

std::vector<DupSet> find_duplicates(const Roots& roots, const std::atomic<bool>& cancel, const Progress& progress) {
  return Search(collect_candidates(roots, cancel), cancel, progress).run();
}

fswalk::TreeWay folder_way(const std::string& folder) {
  return fswalk::TreeWay{folder, kFolderDepth, enters_folder, nullptr};
}

scan::CategoryData scan_duplicates(const std::string& home, const std::vector<std::string>& folders,
                                   scan::ScanState& state, fswalk::Listings* listings) {
  std::vector<std::pair<std::string, std::string>> extra;
  const platform::EverydayFolders everyday = platform::everyday_folders(home);
  for (const auto& f : folders) {
    // Named for what the folder is, whatever the desktop calls it.
    std::string last = base::file_name(f);
    const char* label = f == everyday.desktop     ? "Desktop"
                        : f == everyday.downloads ? "Downloads"
                        : f == everyday.documents ? "Documents"
                        : last == "Desktop"       ? "Desktop"
                        : last == "Downloads"     ? "Downloads"
                                                  : "Documents";
    extra.emplace_back(label, f);
  }
  static const std::atomic<bool> never{false};
  const std::atomic<bool>& cancel = state.control ? state.control->cancel_requested : never;
  Roots roots = Roots::for_home(home, extra);
  roots.listings = listings;
  for (std::string* store : {&roots.ollama, &roots.hugging_face})
    if (!state.may_walk(*store)) store->clear();
  std::erase_if(roots.lm_studio, [&](const std::string& r) { return !state.may_walk(r); });
  std::erase_if(roots.extra, [&](const auto& e) { return !state.may_walk(e.second); });
  auto sets = find_duplicates(roots, cancel,
                              [&](const std::string& path) { state.notify_progress(path, 0); });

  scan::CategoryData out;
  for (auto& set : sets) {
    scan::CategoryItem item;
    item.category_name = set.name + " — " + std::to_string(set.copies.size()) + " copies";
    item.path = base::lossy_utf8(set.copies.front().path);
    item.size = set.reclaimable;
    bool store_copy = false;
    for (const auto& c : set.copies) {
      item.sub_items.push_back(scan::SubItem{c.label, base::lossy_utf8(c.path), c.allocated, "file", c.store});
      store_copy = store_copy || c.store == "Ollama" || c.store == "Hugging Face";
    }
    item.explanation = platform::texts().duplicates_explanation + (store_copy ? kStoreExplanation : "");
    item.reclaim = scan::Reclaim::Judgment;
    out.size += item.size;
    out.items.push_back(std::move(item));
  }
  return out;
}

}  // namespace duplicates
