#include "scan/removal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "base/paths.h"
#include "support/fixture.h"

namespace {

// Where each keep entry really is and what it names, worked out for every
// entry on its own, the whole entry resolved: what the clean's reading of
// the keep list, which shares the work between entries of one folder, must
// give for every spelling.
std::vector<std::string> real_entries_one_by_one(const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const auto& entry : keep) {
    if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos) continue;
    if (char* real = ::realpath(entry.c_str(), nullptr)) {
      out.emplace_back(real);
      std::free(real);
      continue;
    }
    const std::string name = base::file_name(entry);
    if (name.empty() || name == "." || name == "..") continue;
    if (char* real = ::realpath(base::parent(entry).c_str(), nullptr)) {
      out.push_back(base::join(real, name));
      std::free(real);
    }
  }
  return out;
}

removal::KeptEntries kept_one_by_one(const std::vector<std::string>& keep) {
  removal::KeptEntries kept;
  struct stat root;
  if (::stat("/", &root) != 0) return kept;
  auto add_name = [&](const std::string& folder, const std::string& name) {
    struct stat st;
    if (name.empty() || name == "." || name == ".." || folder.empty() || ::stat(folder.c_str(), &st) != 0) return;
    kept.names.insert({removal::id_of(st), name});
  };
  for (const auto& entry : keep) {
    if (entry.empty() || entry[0] != '/' || entry.find('\0') != std::string::npos) continue;
    struct stat st, own;
    const bool there = ::stat(entry.c_str(), &st) == 0;
    if (there && removal::id_of(st) == removal::id_of(root)) continue;
    if (there) {
      kept.ids.insert(removal::id_of(st));
      if (S_ISDIR(st.st_mode)) kept.folders.insert(removal::id_of(st));
    }
    const bool named = ::lstat(entry.c_str(), &own) == 0;
    if (named) kept.ids.insert(removal::id_of(own));
    add_name(base::parent(entry), base::file_name(entry));
    if (named && S_ISLNK(own.st_mode)) {
      const std::string real = base::real_path_or_same(entry);
      if (real != entry) add_name(base::parent(real), base::file_name(real));
    }
  }
  return kept;
}

TEST(KeepEntriesOnDisk, AsEachEntryResolvedWholeGives) {
  support::FakeHome h;
  const std::string home = h.home();
  h.file("a/f", "x");
  h.file("a/d/inner", "x");
  h.symlink("a/lf", home + "/a/f");
  h.symlink("a/ld", home + "/a/d");
  h.symlink("a/rel", "d/inner");
  h.symlink("a/dangling", home + "/nowhere");
  h.symlink("a/loop", home + "/a/loop");
  h.symlink("alias", home + "/a");
  h.symlink("up", h.root());
  h.file(h.root() + "/beside/g", "x");
  const std::vector<std::string> names = {
      "f",         "d",           "d/",          "d//",        "d/.",      "d/..",         "d/inner",
      "d/../f",    "lf",          "lf/",         "ld",         "ld/",      "ld/inner",     "ld/../f",
      "rel",       "dangling",    "dangling/x",  "loop",       "loop/x",   "f/x",          "f/",
      "f/..",      "missing",     "missing/x",   "missing/..", "d/gone",   "d/gone/deeper", ".",
      "..",        "./f",         "/f",          "",           "dangling/..",
  };
  std::vector<std::string> keep = {"/", "//", "/.", "relative/x", std::string("/a\0b", 4), ""};
  for (const std::string& folder : {home + "/a", home + "//a", home + "/alias", home + "/./alias", home + "/up/" +
                                        base::file_name(home) + "/a"})
    for (const auto& n : names) keep.push_back(folder + "/" + n);
  keep.push_back(h.root() + "/beside/g");
  keep.push_back(home + "/up/beside");
  keep.push_back(home + "/up/beside/g");
  keep.push_back(home + "/nowhere/at/all");

  const removal::KeepOnDisk got = removal::read_keep_list(keep);
  const removal::KeptEntries want = kept_one_by_one(keep);
  EXPECT_EQ(got.real, real_entries_one_by_one(keep));
  EXPECT_EQ(got.kept.ids, want.ids);
  EXPECT_EQ(got.kept.folders, want.folders);
  EXPECT_EQ(got.kept.names, want.names);
  // Each entry alone, in case sharing a folder hides a difference.
  for (const auto& entry : keep) {
    const removal::KeepOnDisk one = removal::read_keep_list({entry});
    EXPECT_EQ(one.real, real_entries_one_by_one({entry})) << entry;
    EXPECT_EQ(one.kept.ids, kept_one_by_one({entry}).ids) << entry;
    EXPECT_EQ(one.kept.names, kept_one_by_one({entry}).names) << entry;
  }
}

}  // namespace
