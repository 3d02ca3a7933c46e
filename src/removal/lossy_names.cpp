#include "removal/lossy_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/descriptors.h"
#include "base/text.h"

namespace removal {

namespace {

// The names of an absolute path, "" and "." left out.
std::vector<std::string> names_of(const std::string& path) {
  std::vector<std::string> out;
  for (auto& name : base::split(path, "/"))
    if (!name.empty() && name != ".") out.push_back(std::move(name));
  return out;
}

// The names in the open folder `dir` that are not valid UTF-8 and read as
// `name` once their bad bytes become U+FFFD, until `enough` says so. False
// when the folder could not be listed whole.
template <class Enough>
bool each_lossy_twin(int dir, const std::string& name, Enough enough, std::vector<std::string>& twins) {
  if (::lseek(dir, 0, SEEK_SET) != 0) return false;
  alignas(struct dirent64) char buf[32768];
  return base::for_each_entry(dir, buf, sizeof buf, [&](const char* e, unsigned char) {
           if (!enough() && !base::is_valid_utf8(e) && base::lossy_utf8(e) == name) twins.push_back(e);
         }) == 0;
}

constexpr size_t kMaxLossySpellings = 64;

}  // namespace

std::vector<std::string> other_spellings(const std::string& entry) {
  std::vector<std::string> out;
  if (entry.empty() || entry[0] != '/' || !base::contains(entry, kReplacement) ||
      entry.find('\0') != std::string::npos)
    return out;
  const std::vector<std::string> names = names_of(entry);
  // Each spelling so far: its text, its folder open, and whether it is the
  // entry's own.
  struct Way {
    std::string text;
    base::Fd dir;
    bool own;
  };
  std::vector<Way> ways;
  ways.push_back({"", base::Fd(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)), true});
  for (size_t i = 0; i < names.size() && !ways.empty(); ++i) {
    const std::string& name = names[i];
    const bool last = i + 1 == names.size();
    std::vector<Way> next;
    for (Way& way : ways) {
      std::vector<std::pair<std::string, bool>> here{{name, way.own}};
      if (base::contains(name, kReplacement) && way.dir.valid()) {
        std::vector<std::string> twins;
        (void)each_lossy_twin(way.dir.get(), name, [&] { return twins.size() >= kMaxLossySpellings; }, twins);
        for (auto& twin : twins) here.push_back({std::move(twin), false});
      }
      for (auto& [spelled, own] : here) {
        std::string text = way.text + "/" + spelled;
        if (last) {
          if (!own && out.size() < kMaxLossySpellings) out.push_back(text + (entry.back() == '/' ? "/" : ""));
          continue;
        }
        base::Fd dir(way.dir.valid() ? ::openat(way.dir.get(), spelled.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                     : -1);
        // The entry's own spelling goes on as text even where it names
        // nothing: only what lies below it could differ.
        if (dir.valid() || own) next.push_back({std::move(text), std::move(dir), own});
        if (next.size() > kMaxLossySpellings) break;
      }
    }
    ways = std::move(next);
  }
  return out;
}

bool names_a_look_alike(const std::string& path) {
  if (path.empty() || path[0] != '/' || !base::contains(path, kReplacement)) return false;
  const std::vector<std::string> names = names_of(path);
  base::Fd dir(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (size_t i = 0; dir.valid() && i < names.size(); ++i) {
    const std::string& name = names[i];
    if (base::contains(name, kReplacement)) {
      std::vector<std::string> twins;
      if (!each_lossy_twin(dir.get(), name, [&] { return !twins.empty(); }, twins) || !twins.empty()) return true;
    }
    if (i + 1 < names.size()) dir = base::Fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  return false;
}

}  // namespace removal
