#include "scan/records.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "scan/progress.h"

namespace {

using base::dump_json;
using scan::to_json;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(RecordsJson, SubItemLeavesOutAnEmptyConfidence) {
  scan::SubItem s{"a.bin", "/Users/ann/a.bin", 4096, "file", ""};
  EXPECT_EQ(dump_json(to_json(s)), R"({"name":"a.bin","path":"/Users/ann/a.bin","size":4096,"type":"file"})");
  s.confidence = "confirmed";
  s.type = "directory";
  EXPECT_EQ(dump_json(to_json(s)),
            R"({"name":"a.bin","path":"/Users/ann/a.bin","size":4096,"type":"directory","confidence":"confirmed"})");
}

TEST(RecordsJson, CategoryItemExplanationAbsentOrEmpty) {
  scan::CategoryItem c;
  c.category_name = "Xcode DerivedData";
  c.path = "/Users/ann/Library/Developer/Xcode/DerivedData";
  c.size = 10;
  c.sub_items = {{"App-abc", "/d/App-abc", 10, "directory", ""}};
  c.reclaim = scan::Reclaim::Costly;
  EXPECT_EQ(dump_json(to_json(c)),
            R"({"categoryName":"Xcode DerivedData","path":"/Users/ann/Library/Developer/Xcode/DerivedData",)"
            R"("size":10,"subItems":[{"name":"App-abc","path":"/d/App-abc","size":10,"type":"directory"}],)"
            R"("reclaim":"costly"})");
  c.explanation = "";
  c.sub_items.clear();
  EXPECT_EQ(dump_json(to_json(c)),
            R"({"categoryName":"Xcode DerivedData","path":"/Users/ann/Library/Developer/Xcode/DerivedData",)"
            R"("size":10,"subItems":[],"explanation":"","reclaim":"costly"})");

  // A report-only finding: no sub-items, reclaim "reportOnly".
  scan::CategoryItem r{"Photos analysis cache", "/p", 7, {}, "Text.", scan::Reclaim::ReportOnly};
  EXPECT_EQ(dump_json(to_json(r)),
            R"({"categoryName":"Photos analysis cache","path":"/p","size":7,"subItems":[],)"
            R"("explanation":"Text.","reclaim":"reportOnly"})");
}

TEST(RecordsJson, ReclaimNames) {
  EXPECT_EQ(dump_json(to_json(scan::Reclaim::Free)), "\"free\"");
  EXPECT_EQ(dump_json(to_json(scan::Reclaim::Costly)), "\"costly\"");
  EXPECT_EQ(dump_json(to_json(scan::Reclaim::Judgment)), "\"judgment\"");
  EXPECT_EQ(dump_json(to_json(scan::Reclaim::ReportOnly)), "\"reportOnly\"");
}

TEST(RecordsJson, LargeFilesAndSnapshots) {
  scan::LargeFilesData f;
  f.size = 18446744073709551615ull;
  f.items = {{"big.iso", "/Users/ann/big.iso", 18446744073709551615ull, "file", 1700000000, 0}};
  EXPECT_EQ(dump_json(to_json(f)),
            R"({"size":18446744073709551615,"items":[{"name":"big.iso","path":"/Users/ann/big.iso",)"
            R"("size":18446744073709551615,"type":"file","atime":1700000000,"mtime":0}]})");

  scan::SnapshotsData s;
  EXPECT_EQ(dump_json(to_json(s)), R"({"size":0,"items":[],"supported":false,"requiresAdmin":false})");
  s.supported = true;
  s.items = {{"2024-01-02-030405", "com.apple.TimeMachine.2024-01-02-030405.local", "2024-01-02-030405", 0}};
  EXPECT_EQ(dump_json(to_json(s)),
            R"({"size":0,"items":[{"id":"2024-01-02-030405","name":"com.apple.TimeMachine.2024-01-02-030405.local",)"
            R"("date":"2024-01-02-030405","size":0}],"supported":true,"requiresAdmin":false})");
}

TEST(RecordsJson, ScanResultsHasTwentyFiveKeysInOrder) {
  scan::ScanResults r;
  r.duplicates.size = 9007199254740993ull;  // above 2^53: exact digits
  const char* keys[] = {"systemJunk",      "trash",          "developerJunk",    "aiJunk",      "ideJunk",
                        "aiAppJunk",       "creativeJunk",   "appJunk",          "appLeftovers", "projectDeps",
                        "buildArtifacts",  "vmImages",       "staleToolchains",  "orphanedCaches",
                        "downloadsClutter", "gitRefs",       "startupItems",     "agentSessions", "simulators",
                        "appleDeviceFiles", "dockerData",    "duplicates"};
  std::string want = "{";
  for (const char* k : keys) {
    want += std::string("\"") + k + "\":{\"size\":" +
            (std::string(k) == "duplicates" ? "9007199254740993" : "0") + ",\"items\":[]},";
  }
  want += R"("largeFiles":{"size":0,"items":[]},"oldFiles":{"size":0,"items":[]},)"
          R"("snapshots":{"size":0,"items":[],"supported":false,"requiresAdmin":false}})";
  EXPECT_EQ(dump_json(to_json(r)), want);
  EXPECT_EQ(scan::categories_of(r).size(), 22u);
}

TEST(RecordsJson, CleanRecords) {
  scan::CleanResult c;
  c.success = false;
  c.reclaimed_bytes = 1;
  c.trashed_bytes = 2;
  c.untouched_paths = {"/Users/ann/caf\xE9", "/b"};
  c.errors = {{"/a", "Skipped: in use."}, {"", "Stopped."}};
  EXPECT_EQ(dump_json(to_json(c)),
            R"({"success":false,"reclaimedBytes":1,"trashedBytes":2,"untouchedPaths":["/Users/ann/caf)" + kFffd +
                R"(","/b"],"errors":[{"path":"/a","error":"Skipped: in use."},{"path":"","error":"Stopped."}]})");

  scan::CleanProgressPayload p{1, 3, "/x", 18446744073709551615ull};
  EXPECT_EQ(dump_json(to_json(p)), R"({"current":1,"total":3,"path":"/x","bytesReclaimed":18446744073709551615})");
  EXPECT_EQ(dump_json(to_json(scan::CleanResult{})),
            R"({"success":true,"reclaimedBytes":0,"trashedBytes":0,"untouchedPaths":[],"errors":[]})");
}

TEST(RecordsJson, NonUtf8NamesAndEscaping) {
  scan::SubItem s{"caf\xE9.txt", "/Users/ann/caf\xE9.txt", 0, "file", ""};
  EXPECT_EQ(dump_json(to_json(s)),
            "{\"name\":\"caf" + kFffd + ".txt\",\"path\":\"/Users/ann/caf" + kFffd +
                ".txt\",\"size\":0,\"type\":\"file\"}");
  scan::LargeFileItem f{"a\"b\\c\n\x01\xC3\xA9", "/p", 0, "file", 0, 0};
  EXPECT_EQ(dump_json(to_json(f)),
            "{\"name\":\"a\\\"b\\\\c\\n\\u0001\xC3\xA9\",\"path\":\"/p\",\"size\":0,\"type\":\"file\",\"atime\":0,"
            "\"mtime\":0}");
  scan::ProgressPayload p{"/Users/ann/\xFF", 5};
  EXPECT_EQ(dump_json(to_json(p)), "{\"path\":\"/Users/ann/" + kFffd + "\",\"bytesScanned\":5}");
}

// Sizes from tools and files may be anything: their sums stop at the
// largest figure instead of wrapping to a small one.
TEST(SizeSum, StopsAtTheLargestFigure) {
  constexpr uint64_t kMax = UINT64_MAX;
  struct Case {
    uint64_t a, b, want;
  } cases[] = {
      {0, 0, 0}, {1, 2, 3}, {kMax - 1, 1, kMax}, {kMax, 1, kMax}, {1, kMax, kMax}, {kMax / 2 + 1, kMax / 2 + 1, kMax},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
    EXPECT_EQ(scan::add_sizes(c.a, c.b), c.want);
  }
}

}  // namespace
