// A kept entry is kept wherever it really is: also when the keep list names
// it through a bind mount, which no resolving of the path text can see
// through (the mount and its source show the same files under two names).
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include "app/clean.h"
#include "support/clean_support.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

using clean_support::CleanWorld;

TEST(KeptIdentity, AKeptEntryNamedThroughABindMountStays) {
  CleanWorld w;
  support::FakeTools tools;
  tools.add("mount");
  const std::string a = w.home.dir("a");
  const std::string view = w.home.dir("view");
  struct Case {
    std::string request;
    std::string keep;
  } cases[] = {
      {a, view + "/kept"},                     // the folder that holds it
      {a + "/kept", view + "/kept"},           // the entry itself
      {a + "/kept/notes.txt", view + "/kept"},  // something inside it
      {a, view + "/kept/notes.txt"},           // a kept file deep inside
  };
  for (const auto& c : cases) {
    for (bool to_trash : {false, true}) {
      SCOPED_TRACE(c.request + " kept by " + c.keep + (to_trash ? ", to the Trash" : ", deleted"));
      w.home.file("a/kept/notes.txt", "keep me");
      w.home.file("a/other.txt", "may go");
      const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
        if (::mount(a.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no mounts";
        const auto trash = to_trash ? std::optional<std::vector<std::string>>({c.request}) : std::nullopt;
        auto r = scan::clean_files(w.app, {c.request}, trash, true, {c.keep});
        if (!r.ok()) return r.error();
        std::string got;
        for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
        return got;
      });
      if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
      EXPECT_EQ(out, c.request + "|" + scan::kKeptText + "\n");
      EXPECT_EQ(support::read_text(a + "/kept/notes.txt"), "keep me");
    }
  }
}

// The same for what a tidy takes along: trashing a transcript moves its
// file-history folder too, unless the keep list holds it or something in it.
TEST(KeptIdentity, ATidysCompanionKeptThroughABindMountStays) {
  CleanWorld w;
  support::FakeTools tools;
  tools.add("mount");
  const std::string history = w.home.dir(".claude/file-history");
  const std::string view = w.home.dir("view");
  for (const std::string& keep : {view + "/S", view + "/S/k"}) {
    SCOPED_TRACE(keep);
    const std::string transcript = w.home.file(".claude/projects/p/S.jsonl", "{}\n");
    w.home.file(".claude/file-history/S/k", "keep me");
    const std::string out = clean_support::run_with_own_mounts([&]() -> std::string {
      if (::mount(history.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0) return "no mounts";
      auto r = scan::clean_files(w.app, {transcript}, std::vector<std::string>{transcript}, true, {keep});
      if (!r.ok()) return r.error();
      std::string got;
      for (const auto& e : r->errors) got += e.path + "|" + e.error + "\n";
      return got + (support::exists(transcript) ? "transcript stays" : "transcript trashed");
    });
    if (out == "no mounts") GTEST_SKIP() << "this system does not allow a test to mount";
    EXPECT_EQ(out, "transcript trashed");
    EXPECT_EQ(support::read_text(history + "/S/k"), "keep me");
  }
}

}  // namespace
