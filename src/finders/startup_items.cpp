/*
 * Finds property lists in the user's LaunchAgents folder whose program no longer exists, and turns
 * each into a removable item. find_orphans narrows the entries step by step, from file name to
 * file type, dictionary, label and program path, and drops an entry at the first test it fails.
 * The program itself is looked up last, and its absence counts only while the root folder can be
 * opened. scan wraps the sorted result in items and deletes nothing itself.
 */
#include "finders/startup_items.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/paths.h"
#include "base/plist.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "scan/walks.h"

namespace startup_items {

namespace {

bool program_missing(const std::string& program) {
  struct stat st;
  // stat follows links, so a link whose target was removed counts as missing too.
  if (::stat(program.c_str(), &st) == 0) return false;
  // Access refused, an I/O error or a link loop says nothing about absence.
  return errno == ENOENT || errno == ENOTDIR;
}

bool root_readable() {
  int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string strip_plist(std::string name) {
  while (base::ends_with(name, ".plist")) name.resize(name.size() - 6);
  return name;
}

}  // namespace

std::vector<OrphanedEntry> find_orphans(const std::string& home) {
  std::vector<OrphanedEntry> out;
  std::string folder = base::join(home, "Library/LaunchAgents");
  auto entries = fswalk::names(folder);
  if (!entries) return out;
  for (const std::string& entry : *entries) {
    std::string name = base::lossy_utf8(entry);
    // Names starting with "._" are companion files in which macOS keeps attributes on some
    // volumes, not agents.
    if (name.size() < 6 || !base::ends_with(name, ".plist") || base::starts_with(name, "._")) continue;
    std::string path = base::join(folder, entry);
    // Links are not followed, so an agent that is itself a link fails the regular-file test and is
    // skipped.
    auto st = fswalk::stat_nofollow(path);
    if (!st || !S_ISREG(st->st_mode)) continue;
    auto doc = base::read_plist_file(path);
    if (!doc.ok() || !doc->is_dictionary()) continue;
    std::string label = doc->string_at("Label").value_or(strip_plist(name));
    if (base::starts_with(base::ascii_lower(label), "com.apple.")) continue;
    std::optional<std::string> program = doc->string_at("Program");
    if (!program) {
      const base::PlistValue* args = doc->array_at("ProgramArguments");
      if (args && !args->array.empty() && args->array.front().is_string()) program = args->array.front().string;
    }
    if (!program) continue;
    std::string text = base::lossy_utf8(*program);
    // Absence can be judged only for an absolute path on a volume that is present: a program under
    // /Volumes/ may sit on a disk that is not mounted now, and a relative name depends on a search
    // path or folder not known here.
    if (base::starts_with(text, "/Volumes/") || base::starts_with(text, "//") || !base::starts_with(text, "/")) {
      continue;
    }
    // The lookup uses the original bytes; the text above may differ from them where invalid UTF-8
    // was replaced.
    if (!program_missing(*program) || !root_readable()) continue;
    out.push_back(OrphanedEntry{std::move(label), path, std::move(*program), scan::allocated_size(*st)});
  }
  std::stable_sort(out.begin(), out.end(), [](const OrphanedEntry& a, const OrphanedEntry& b) {
    return base::ascii_lower(a.label) < base::ascii_lower(b.label);
  });
  return out;
}

scan::CategoryData scan(const std::string& home) {
  scan::CategoryData data;
  for (OrphanedEntry& e : find_orphans(home)) {
    scan::CategoryItem item;
    item.category_name = e.label;
    item.path = e.path;
    item.size = e.size;
    item.sub_items.push_back(scan::SubItem{"Starts " + e.program + " (missing)", e.path, e.size, "file", ""});
    item.explanation = kExplanation;
    item.reclaim = scan::Reclaim::Free;
    data.size += item.size;
    data.items.push_back(std::move(item));
  }
  return data;
}

}  // namespace startup_items
