#include "scan/path_rules.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "base/clock.h"
#include "base/paths.h"
#include "base/descriptors.h"
#include "base/text.h"
#include "base/tool_runner.h"
#include "platform/platform.h"
#include "scan/installer_checks.h"

namespace scan {

base::Result<std::string> home_dir() {
  const char* h = std::getenv("HOME");
  if (!h || !base::is_valid_utf8(h)) return base::err(kNoHome);
  return std::string(h);
}

std::string app_support(const std::string& home, const std::string& name) {
  return base::join(base::join(home, "Library/Application Support"), name);
}

std::string library_caches(const std::string& home, const std::string& name) {
  return base::join(base::join(home, "Library/Caches"), name);
}

namespace {

bool path_exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// "/Volumes/NAME" with NAME one plain component: "/Volumes/", "/Volumes//",
// "/Volumes/." or "/Volumes/a/b" would make the root a folder above the
// volumes, or one inside another.
bool is_volume_root(std::string_view mount_point) {
  constexpr std::string_view kVolumes = "/Volumes/";
  if (!base::starts_with(mount_point, kVolumes)) return false;
  std::string_view name = mount_point.substr(kVolumes.size());
  if (!name.empty() && name.back() == '/') name.remove_suffix(1);  // one trailing "/" names the same folder
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The path with empty and "." components and trailing slashes dropped
// ("/" stays "/"); ".." is left as it is.
std::string lexical_form(std::string_view path);

bool same_entry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// `folder` is `base` itself or lies above it (both lexical forms).
bool at_or_above(const std::string& folder, const std::string& base) {
  return folder == base || folder == "/" || base::strictly_under(base, folder);
}

// Whether the open folder is the home folder or one above it, by identity:
// a second mount of "/" or of the folder of all homes shows them under a
// name no spelling reveals.
bool is_home_or_above(const struct stat& folder, const std::string& home) {
  base::Fd dir(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return false;
  for (int hops = 0; hops < 4096; ++hops) {
    struct stat st;
    if (::fstat(dir.get(), &st) != 0) return false;
    if (same_entry(st, folder)) return true;
    base::Fd up(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat above;
    if (!up.valid() || ::fstat(up.get(), &above) != 0 || same_entry(above, st)) return false;
    dir = std::move(up);
  }
  return false;
}

}  // namespace

bool is_volume_of_its_own(const std::string& root, const std::string& home) {
  base::Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return false;  // a link, gone, or no folder
  base::Fd up(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!up.valid() || base::mount_of(dir.get()) == base::mount_of(up.get())) return false;
  const std::string real = base::folder_path(dir.get());
  if (real.empty()) return false;
  if (home.empty()) return true;
  std::vector<std::string> homes{lexical_form(home)};
  if (char* h = ::realpath(home.c_str(), nullptr)) {
    homes.push_back(lexical_form(h));
    std::free(h);
  }
  for (const std::string& spelling : {lexical_form(root), lexical_form(real)})
    for (const auto& h : homes)
      if (at_or_above(spelling, h)) return false;
  struct stat st;
  return ::fstat(dir.get(), &st) == 0 && !is_home_or_above(st, home);
}

namespace {

// A volume of its own, and no Time Machine disk (those are never scanned).
bool is_usable_volume(const std::string& root, const std::string& home) {
  if (path_exists(base::join(root, "Backups.backupdb")) ||
      path_exists(base::join(root, ".com.apple.TimeMachine.supported")))
    return false;
  return is_volume_of_its_own(root, home);
}

// The platform's drive mount points that pass the same rules.
std::vector<std::string> drive_volume_roots() {
  const auto& drives = platform::services().drive_roots;
  if (!drives) return {};
  const auto home_r = home_dir();
  const std::string home = home_r ? *home_r : std::string();
  std::vector<std::string> roots;
  for (auto& root : drives())
    if (is_usable_volume(root, home)) roots.push_back(std::move(root));
  return roots;
}

}  // namespace

std::vector<std::string> parse_scannable_volume_roots(std::string_view mount_output) {
  const auto home_r = home_dir();
  const std::string home = home_r ? *home_r : std::string();
  // Bytes as printed: a name that is not valid UTF-8 stays as it is on disk.
  std::vector<std::string> roots;
  for (const std::string& line : base::split_lines(mount_output)) {
    size_t on = line.find(" on ");
    size_t paren = line.rfind(" (");
    if (on == std::string::npos || paren == std::string::npos) continue;
    size_t start = on + 4;
    if (paren <= start) continue;
    std::string mount_point = line.substr(start, paren - start);
    if (!is_volume_root(mount_point)) continue;

    std::string options = line.substr(paren + 2);
    while (!options.empty() && options.back() == ')') options.pop_back();
    bool local = false, read_only = false;
    for (const std::string& opt : base::split(options, ", ")) {
      if (opt == "local") local = true;
      if (opt == "read-only") read_only = true;
    }
    if (!local || read_only) continue;

    if (!is_usable_volume(mount_point, home)) continue;
    roots.push_back(std::move(mount_point));
  }
  return roots;
}

namespace {

// Whether "/Volumes" may hold a mount point: false only when it surely holds
// none (missing, not a folder, or empty), so that `mount`, whose roots all
// lie in it, need not be asked (a Linux system has no such folder). An error
// of any other kind asks, as before.
bool volumes_folder_may_hold_mounts() {
  const base::Fd dir(::open("/Volumes", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno != ENOENT && errno != ENOTDIR;
  alignas(struct dirent64) char buf[1024];
  bool any = false;
  const int error = base::for_each_entry(dir.get(), buf, sizeof buf, [&](const char*, unsigned char) { any = true; });
  return any || error != 0;
}

}  // namespace

std::vector<std::string> scannable_volume_roots() {
  std::vector<std::string> roots;
  if (volumes_folder_may_hold_mounts()) {
    // Asked on the shell's main thread (the whitelist, the volume list): a
    // hung mount must not hold it for long. Real answers take milliseconds.
    base::ToolOptions opts;
    opts.timeout = std::chrono::seconds(5);
    base::ToolRun r = base::run_tool("mount", {}, opts);
    if (r.completed()) roots = parse_scannable_volume_roots(r.out);
  }
  for (auto& root : drive_volume_roots()) roots.push_back(std::move(root));
  return roots;
}

bool may_lie_on_a_volume(std::string_view path) {
  if (base::starts_with(path, "/Volumes/")) return true;
  const auto& drives = platform::services().drive_roots;
  if (!drives) return false;
  for (const auto& root : drives())
    if (path == root || base::strictly_under(path, root)) return true;
  return false;
}

namespace {

// Calls `f` on each "/"-separated part of `s` in turn ("" is one empty
// part), as long as it returns true; false when it stopped.
template <class F>
bool every_part(std::string_view s, F f) {
  for (size_t start = 0;;) {
    const size_t slash = s.find('/', start);
    if (!f(s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// A path that names exactly one place: absolute, and no empty or "."
// component (one trailing "/" aside). "/home/u/." or "/Volumes/X//" would
// otherwise pass as "inside" the base while naming the base itself, and
// removing them would empty the whole home folder or volume.
bool is_plain_absolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  std::string_view rest = path.substr(1);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  return every_part(rest, [](std::string_view c) { return !c.empty() && c != "."; });
}

bool has_parent_component(std::string_view path) {
  return !every_part(path, [](std::string_view c) { return c != ".."; });
}

std::string lexical_form(std::string_view path) {
  // Already in that form: absolute, no empty or "." part, no trailing "/".
  if (path.size() > 1 && path.front() == '/' && path.back() != '/' &&
      every_part(path.substr(1), [](std::string_view c) { return !c.empty() && c != "."; }))
    return std::string(path);
  std::string out;
  out.reserve(path.size() + 1);
  every_part(path, [&](std::string_view c) {
    if (!c.empty() && c != ".") {
      out += '/';
      out += c;
    }
    return true;
  });
  return out.empty() ? "/" : out;
}

// The path and every folder above it, lexically: "/a/b" gives "/a/b", "/a",
// "/".
std::vector<std::string> self_and_above(const std::string& lexical) {
  std::vector<std::string> out{lexical};
  for (std::string p = lexical; p != "/";) {
    p = base::parent(p);
    if (p.empty()) break;
    out.push_back(p);
  }
  return out;
}

std::optional<RemovalWhitelist::FolderId> identity_of(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return RemovalWhitelist::FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace

// The home folder and every folder above it, as written and where it really
// is, and each root; with the identities of those that exist.
RemovalWhitelist::Guarded RemovalWhitelist::guarded_of(std::string_view home, const std::vector<std::string>& roots) {
  Guarded g;
  auto add = [&](std::string lexical) {
    if (std::find(g.lexical.begin(), g.lexical.end(), lexical) == g.lexical.end()) g.lexical.push_back(std::move(lexical));
  };
  if (!home.empty()) {
    const std::string h(home);
    g.anchors.push_back({lexical_form(h), std::nullopt});
    for (auto& a : self_and_above(lexical_form(h))) add(std::move(a));
    char* real = ::realpath(h.c_str(), nullptr);
    if (real) {
      for (auto& a : self_and_above(real)) add(std::move(a));
      std::free(real);
    }
  }
  for (const auto& r : roots) {
    add(lexical_form(r));
    g.anchors.push_back({lexical_form(r), std::nullopt});
  }
  for (const auto& folder : g.lexical)
    if (auto id = identity_of(folder); id && std::find(g.ids.begin(), g.ids.end(), *id) == g.ids.end())
      g.ids.push_back(*id);
  for (auto& [folder, id] : g.anchors) id = identity_of(folder);
  return g;
}

RemovalWhitelist::RemovalWhitelist(std::string home, std::vector<std::string> roots)
    : home_(std::move(home)), roots_(std::move(roots)), guarded_(guarded_of(home_, roots_)) {}

bool RemovalWhitelist::allows(std::string_view path) const {
  if (!path_is_inside_bases(path, home_, roots_)) return false;
  const std::string p = lexical_form(path);
  struct stat own;
  return !names_guarded(p, ::lstat(p.c_str(), &own) == 0 ? &own : nullptr);
}

bool RemovalWhitelist::allows(std::string_view path, const struct stat& own) const {
  return path_is_inside_bases(path, home_, roots_) && !names_guarded(lexical_form(path), &own);
}

bool RemovalWhitelist::allows_text(std::string_view path) const {
  return path_is_inside_bases(path, home_, roots_) && !names_guarded(lexical_form(path), nullptr);
}

// Whether the path (in its lexical form) names, as written or on disk, the
// home folder, a folder above it or a volume root. On disk: the entry the
// path leads to (a final link is the link itself, which may go) is the same
// file as one of those folders, reached through any link, mount or
// spelling. Whichever base admits it, such a path (a home on an attached
// volume: "/Volumes/X/Users") would take the whole home, or other users'
// homes, with it.
bool RemovalWhitelist::names_guarded(const std::string& lexical, const struct stat* own) const {
  for (const auto& g : guarded_.lexical)
    if (lexical == g) return true;
  if (!own) return false;
  const FolderId id{static_cast<uint64_t>(own->st_dev), static_cast<uint64_t>(own->st_ino)};
  // A folder may be one of them under a new identity: the home or a root
  // mounted over, or swapped for another folder, since the clean began.
  // Then their identities, and the folders above the home, are read again.
  // (Any other entry could only be one if a guarded folder had been swapped
  // for a file, and removing a file takes no folder with it.)
  if (S_ISDIR(own->st_mode)) {
    for (const auto& [folder, was] : guarded_.anchors)
      if (identity_of(folder) != was) {
        const Guarded now = guarded_of(home_, roots_);
        return std::find(now.lexical.begin(), now.lexical.end(), lexical) != now.lexical.end() ||
               std::find(now.ids.begin(), now.ids.end(), id) != now.ids.end();
      }
  }
  return std::find(guarded_.ids.begin(), guarded_.ids.end(), id) != guarded_.ids.end();
}

namespace {

// A root as the volume list gives it: written plainly and not "/" ("/Volumes//"
// would stand for "/Volumes" and take in every volume). Bytes as they are.
bool is_plain_root(std::string_view root) {
  return is_plain_absolute(root) && !has_parent_component(root) && lexical_form(root) != "/" &&
         root.find('\0') == std::string_view::npos;
}

}  // namespace

bool path_is_inside_bases(std::string_view path, std::string_view home, const std::vector<std::string>& roots) {
  // A NUL byte (the page's JSON can carry one) would cut the path short at
  // the system call, naming another place than the text tested here.
  if (path.find('\0') != std::string_view::npos) return false;
  if (!is_plain_absolute(path)) return false;
  if (has_parent_component(path)) return false;
  if (base::strictly_under(path, home)) return true;
  if (base::strictly_under(path, "/Library/Logs")) return true;
  for (const auto& root : roots)
    if (is_plain_root(root) && base::strictly_under(path, root)) return true;
  return installer_checks::is_macos_installer_app(path);
}

bool clean_path_is_allowed(std::string_view path, std::string_view home, const std::vector<std::string>& roots) {
  return path_is_inside_bases(path, home, roots) && RemovalWhitelist(std::string(home), roots).allows(path);
}

bool is_safe_path(const std::string& path) {
  const std::string text = base::lossy_utf8(path);
  if (!base::contains(text, ".gemini") || !base::contains(text, "antigravity-ide")) return true;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return true;
  const int64_t mtime_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
  const int64_t now_ns = base::clock().unix_nanos();
  if (mtime_ns > now_ns) return true;  // modified in the future: not in use
  const int64_t elapsed_s = (now_ns - mtime_ns) / 1'000'000'000LL;
  return elapsed_s > 7199;
}

}  // namespace scan
