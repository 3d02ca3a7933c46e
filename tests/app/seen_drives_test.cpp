// The record of the drives the page's paths came from: what a stored record
// admits, and that a record this program did not write admits nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "app/seen_drives.h"
#include "base/atomic_file.h"
#include "services_env.h"
#include "support/fixture.h"

namespace {

using Seen = removal::SeenDrives::Seen;

TEST(SeenDrives, ARecordNotOfItsFormAdmitsNothing) {
  const std::string one = R"({"path": "/media/ann/STICK", "identity": "mount b 7"})";
  std::string many = "[";
  for (size_t i = 0; i <= seen_drives::kMaxListings; ++i) many += (i ? "," : "") + one;
  many += "]";
  struct Case {
    const char* what;
    std::string text;
    size_t scanned, explored;
  } cases[] = {
      {"its own form", R"({"scanned": [)" + one + R"(], "explored": [)" + one + "]}", 1, 1},
      {"empty lists", R"({"scanned": [], "explored": []})", 0, 0},
      {"not JSON", R"({"scanned": [{"pa)", 0, 0},
      {"an array", "[" + one + "]", 0, 0},
      {"a list missing", R"({"scanned": [)" + one + "]}", 0, 0},
      {"drives as an object", R"({"scanned": {"/media/ann/STICK": "mount b 7"}, "explored": []})", 0, 0},
      {"an entry without an identity", R"({"scanned": [{"path": "/media/ann/STICK"}], "explored": []})", 0, 0},
      {"an empty identity", R"({"scanned": [{"path": "/media/ann/STICK", "identity": ""}], "explored": []})", 0, 0},
      {"a relative path", R"({"scanned": [{"path": "media/ann/STICK", "identity": "x"}], "explored": []})", 0, 0},
      {"an identity of another type", R"({"scanned": [{"path": "/media/ann/STICK", "identity": 7}], "explored": []})",
       0, 0},
      {"one bad entry among good ones",
       R"({"scanned": [)" + one + R"(, 3], "explored": [)" + one + "]}", 0, 0},
      {"more listings than are kept", R"({"scanned": [], "explored": )" + many + "}", 0, 0},
  };
  for (const auto& c : cases) {
    const removal::SeenDrives seen = seen_drives::parse_record(c.text);
    EXPECT_EQ(seen.scanned.size(), c.scanned) << c.what;
    EXPECT_EQ(seen.explored.size(), c.explored) << c.what;
  }
  // What is written reads back the same.
  const removal::SeenDrives written{{{"/media/ann/STICK", "mount b 7"}}, {{"/media/ann/CARD/DCIM", "mount b 9"}}};
  const removal::SeenDrives read = seen_drives::parse_record(seen_drives::record_text(written));
  ASSERT_EQ(read.scanned.size(), 1u);
  ASSERT_EQ(read.explored.size(), 1u);
  EXPECT_EQ(read.scanned[0].path + read.scanned[0].identity, "/media/ann/STICKmount b 7");
  EXPECT_EQ(read.explored[0].path + read.explored[0].identity, "/media/ann/CARD/DCIMmount b 9");
}

// A scanned drive admits every path on it while its mounting is the one
// recorded; a listed folder admits what lies in it.
TEST(SeenDrives, WhatARecordAdmits) {
  const std::string stick = "/media/ann/STICK";
  const removal::SeenDrives seen{{{stick, "A"}}, {{"/media/ann/CARD/DCIM", "C"}, {"/media/ann/CARD", "D"}}};
  struct Case {
    const char* root;
    const char* identity;
    const char* path;
    const char* resolved;
    bool covered;
  } cases[] = {
      {"/media/ann/STICK", "A", "/media/ann/STICK/proj/dist", "/media/ann/STICK/proj/dist", true},
      {"/media/ann/STICK", "B", "/media/ann/STICK/proj/dist", "/media/ann/STICK/proj/dist", false},
      {"/media/ann/STICK", "", "/media/ann/STICK/proj/dist", "/media/ann/STICK/proj/dist", false},
      {"/media/ann/STICK2", "A", "/media/ann/STICK2/proj", "/media/ann/STICK2/proj", false},
      {"/media/ann/CARD", "C", "/media/ann/CARD/DCIM/100CANON", "/media/ann/CARD/DCIM/100CANON", true},
      {"/media/ann/CARD", "C", "/home/ann/link/100CANON", "/media/ann/CARD/DCIM/100CANON", true},
      {"/media/ann/CARD", "C", "/media/ann/CARD/DCIM", "/media/ann/CARD/DCIM", false},
      {"/media/ann/CARD", "C", "/media/ann/CARD/Notes", "/media/ann/CARD/Notes", false},
      {"/media/ann/CARD", "D", "/media/ann/CARD/Notes", "/media/ann/CARD/Notes", true},
      {"/media/ann/CARD", "A", "/media/ann/CARD/DCIM/x", "/media/ann/CARD/DCIM/x", false},
      // A listing recorded under another drive's root is not this one's.
      {"/media/ann/STICK", "C", "/media/ann/STICK/x", "/media/ann/STICK/x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(seen.covers(c.root, c.identity, c.path, c.resolved), c.covered)
        << c.root << " " << c.identity << " " << c.path;
  EXPECT_TRUE(seen.listed(stick, "A", stick + "/anything"));
  EXPECT_TRUE(seen.listed("/media/ann/CARD", "C", "/media/ann/CARD/DCIM"));
  EXPECT_FALSE(seen.listed("/media/ann/CARD", "C", "/media/ann/CARD/DCIM/100CANON"));
  EXPECT_FALSE(seen.listed(stick, "B", stick));
}

using SeenDrivesFile = services_test::ServicesEnv;

// A scan that saw what the last one saw leaves the record as it is (no new
// file, so no wait for the disk); one that saw otherwise writes it anew.
TEST_F(SeenDrivesFile, IsWrittenOnlyWhenItChanges) {
  const std::string file = data_dir + "/" + seen_drives::kFile;
  auto inode = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  app::App app;
  ASSERT_TRUE(base::make_dirs(data_dir).ok());
  ASSERT_TRUE(base::write_file_atomic(file, R"({"scanned": [{"path": "/media/ann/STICK", "identity": "A"}],
                                               "explored": []})").ok());
  const auto first = inode();
  seen_drives::record_scan(app, {}, {});  // no drive now: the record changes
  const auto second = inode();
  EXPECT_NE(second, first);
  EXPECT_TRUE(seen_drives::load(app).scanned.empty());
  seen_drives::record_scan(app, {}, {});
  EXPECT_EQ(inode(), second);
  EXPECT_TRUE(seen_drives::load(app).scanned.empty());
}

}  // namespace
