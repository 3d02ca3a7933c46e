/*
 * Checks how model files kept by Ollama, Hugging Face and LM Studio become duplicate candidates,
 * and what is tidied once a blob is removed. Collecting turns store files into copies with a
 * label, a store name and, where the file name is a digest, a known digest; the duplicate finder
 * then groups copies by it without reading them. Tidying works from the removed blob's path: it
 * trashes Ollama manifests that list the digest and deletes dangling Hugging Face links, unless
 * the removal rules keep them.
 */
#include "finders/model_stores.h"

#include <algorithm>
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "removal/rules.h"
#include "support/fixture.h"

namespace {

constexpr uint64_t kMiB = 1'048'576;
const std::atomic<bool> kNoCancel{false};
// 64 hex digits is the length of a SHA-256 digest. Names of another length, such as the 40-digit
// one further down, are not taken as blobs.
const std::string kHexA(64, 'a');
const std::string kHexB = std::string(63, 'b') + "c";

// Each layer is written with a trailing comma, and the closing numeric entry keeps the JSON valid
// even when there are no layers: manifest(c, {}) ends in "layers":[{"digest":7}].
std::string manifest(const std::string& config, const std::vector<std::string>& layers) {
  std::string s = "{\"config\":{\"digest\":\"" + config + "\"},\"layers\":[";
  for (const auto& l : layers) s += "{\"digest\":\"" + l + "\"},";
  return s + "{\"digest\":7}]}";  // a value that is not a string is skipped
}

// Records moves to the Trash instead of making them.
struct TrashRecorder {
  std::vector<std::string> moved;
  // Initialised before the constructor body runs, so it holds the real function and not the
  // recording one.
  decltype(platform::Services::move_to_trash) saved = platform::services().move_to_trash;
  TrashRecorder() {
    platform::services().move_to_trash = [this](const platform::TrashItem& item) {
      moved.push_back(item.path);
      // Reports success while the file stays on disk, so the caller carries on as after a real
      // move and the test can reuse the same store.
      return base::IoStatus::success();
    };
  }
  // The services are shared by the whole process and the lambda holds `this`; without the restore,
  // later tests would call into a destroyed recorder.
  ~TrashRecorder() { platform::services().move_to_trash = saved; }
};

struct StoreFixture : testing::Test {
  support::FakeHome h;
  const std::string ollama = ".ollama/models";
  const std::string hub = ".cache/huggingface/hub";

  std::vector<duplicates::Copy> collect() {
    std::vector<duplicates::Copy> list;
    model_stores::collect_ollama_store(h.path(ollama), list);
    model_stores::collect_hugging_face_store(h.path(hub), list);
    return list;
  }
};

// The registry folder and the library/ prefix drop out of the name, and the last path part becomes
// the tag: library/llama3/latest gives llama3:latest. With a single part left, as in odd/file,
// that part is the name. A manifest that is not JSON is still listed but yields no digests.
TEST_F(StoreFixture, ManifestNamesAndDigests) {
  const std::string m = ollama + "/manifests/registry.ollama.ai/";
  h.file(m + "library/llama3/latest", manifest("sha256:" + kHexA, {"sha256:" + kHexB}));
  h.file(m + "someone/tool/v1", manifest("sha256:" + kHexB, {}));
  h.file(ollama + "/manifests/odd/file", "not json");
  auto list = model_stores::ollama_manifests(h.path(ollama));
  std::vector<std::string> names;
  for (const auto& [path, name] : list) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file", "llama3:latest", "someone/tool:v1"}));
  EXPECT_EQ(model_stores::manifest_digests(h.path(m + "library/llama3/latest")),
            (std::vector<std::string>{"sha256:" + kHexA, "sha256:" + kHexB}));
  EXPECT_TRUE(model_stores::manifest_digests(h.path(ollama + "/manifests/odd/file")).empty());
}

TEST_F(StoreFixture, OllamaBlobsLabelledByTheirModels) {
  const std::string m = ollama + "/manifests/registry.ollama.ai/library/llama3/";
  h.file(m + "latest", manifest("sha256:" + kHexB, {"sha256:" + kHexA}));
  h.file(m + "8b", manifest("sha256:" + kHexB, {"sha256:" + kHexA}));
  // The minimum is compared with the file's length, not with what it occupies: 4096 bytes on disk
  // still pass at a length of 100 MiB, while one byte less in length fails.
  h.sparse_file(ollama + "/blobs/sha256-" + kHexA, 100 * kMiB, 4096);
  h.sparse_file(ollama + "/blobs/sha256-" + std::string(64, 'd'), 100 * kMiB, 4096);  // listed by no manifest
  h.sparse_file(ollama + "/blobs/sha256-" + kHexB, 100 * kMiB - 1, 4096);             // below the store minimum
  h.sparse_file(ollama + "/blobs/sha256-short", 100 * kMiB, 4096);
  auto list = collect();
  ASSERT_EQ(list.size(), 2u);
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.label < b.label; });
  // Both manifests list this blob, so their names are joined in sorted order. A blob that no
  // manifest lists falls back to its file name.
  EXPECT_EQ(list[0].label, "llama3:8b, llama3:latest");
  EXPECT_EQ(list[0].known_digest, kHexA);
  EXPECT_EQ(list[0].store, "Ollama");
  EXPECT_EQ(list[1].label, "sha256-" + std::string(64, 'd'));
}

// Candidates come from the blob files themselves, so a manifest alone produces none.
TEST_F(StoreFixture, NoBlobsFolderNoOllamaCandidates) {
  h.file(ollama + "/manifests/registry.ollama.ai/library/x/latest", manifest("sha256:" + kHexA, {}));
  EXPECT_TRUE(collect().empty());
}

TEST_F(StoreFixture, HuggingFaceBlobsNamedByTheirSnapshotLinks) {
  // Each double dash in the folder name becomes a slash in the label, giving org/sub/name.
  const std::string repo = hub + "/models--org--sub--name";
  const std::string upper = std::string(64, 'E');
  h.sparse_file(repo + "/blobs/" + upper, 100 * kMiB, 4096);
  h.sparse_file(repo + "/blobs/" + std::string(64, 'f'), 100 * kMiB, 4096);  // no link points here
  h.sparse_file(repo + "/blobs/" + std::string(40, 'a'), 100 * kMiB, 4096);  // not a digest name
  h.symlink(repo + "/snapshots/rev1/model.safetensors", "../../blobs/" + upper);
  // A regular file among the snapshots, not a link into blobs, is a candidate of its own.
  h.sparse_file(repo + "/snapshots/rev1/plain.bin", 100 * kMiB, 4096);
  auto list = collect();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].label, "org/sub/name/plain.bin");
  // Its name is no digest, so its contents would have to be read to compare it.
  EXPECT_FALSE(list[0].known_digest);
  // plain.bin is expected first and stays put; only the two blobs are sorted, in descending order,
  // which puts the longer label ahead of the bare repository name.
  std::sort(list.begin() + 1, list.end(), [](auto& a, auto& b) { return a.label > b.label; });
  EXPECT_EQ(list[1].label, "org/sub/name/model.safetensors");
  // The blob's name is in upper case, but the digest is lowered so that it can match the same
  // digest from another store.
  EXPECT_EQ(list[1].known_digest, std::string(64, 'e'));
  EXPECT_EQ(list[2].label, "org/sub/name");
}

TEST_F(StoreFixture, KnownDigestsGroupWithoutReadingAndStoreSetsSayWhatRemovalMeans) {
  // Same digest in both names, different contents: the names are trusted.
  h.sparse_file(ollama + "/blobs/sha256-" + kHexA, 100 * kMiB, 4096);
  h.sparse_file(hub + "/models--o--m/blobs/" + kHexA, 100 * kMiB, 8192);
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};
  size_t hashed = 0;
  auto sets = duplicates::find_duplicates(duplicates::Roots::for_home(h.home(), {}), kNoCancel,
                                          [&](const std::string&) { ++hashed; });
  // The callback counts files that get hashed; a digest taken from both names makes that step
  // needless.
  EXPECT_EQ(hashed, 0u);
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].copies[0].store, "Hugging Face");
  // No snapshot link names this blob, so its label is o/m and the set takes the part after the
  // slash.
  EXPECT_EQ(sets[0].name, "m");  // the file-name part of the label

  auto d = duplicates::scan_duplicates(h.home(), {}, state);
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].category_name, "m — 2 copies");
  // A set inside the digest-named stores gets an extra text about what removal means there, added
  // to the usual one.
  EXPECT_EQ(d.items[0].explanation, platform::texts().duplicates_explanation + duplicates::kStoreExplanation);
}

TEST_F(StoreFixture, LmStudioAndDownloadsSetKeepsTheShortExplanation) {
  h.sparse_file(".lmstudio/models/a/m.gguf", 100 * kMiB, 4096);
  h.sparse_file("Downloads/m.gguf", 100 * kMiB, 4096);
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};
  auto d = duplicates::scan_duplicates(h.home(), {h.path("Downloads")}, state);
  ASSERT_EQ(d.items.size(), 1u);
  // The confidence field carries the place a copy was found in, a listed folder or a store.
  EXPECT_EQ(d.items[0].sub_items[0].confidence, "Downloads");
  EXPECT_EQ(d.items[0].sub_items[1].confidence, "LM Studio");
  EXPECT_EQ(d.items[0].explanation, platform::texts().duplicates_explanation);
}

// Both locations lead to the same file, so counting it twice would offer a file as a copy of
// itself.
TEST_F(StoreFixture, TwoStoreLocationsThatAreOneFolderHoldNoCopies) {
  h.sparse_file(".lmstudio/models/org/m.gguf", 100 * kMiB, 4096);
  h.symlink(".cache/lm-studio/models", h.path(".lmstudio/models"));
  EXPECT_TRUE(duplicates::find_duplicates(duplicates::Roots::for_home(h.home(), {}), kNoCancel, nullptr).empty());
}

TEST_F(StoreFixture, TidyAfterOllamaBlobRemovalTrashesItsManifests) {
  const std::string m = ollama + "/manifests/registry.ollama.ai/library/llama3/";
  h.file(m + "latest", manifest("sha256:" + kHexB, {"sha256:" + kHexA}));
  h.file(m + "8b", manifest("sha256:" + kHexA, {}));
  h.file(m + "other", manifest("sha256:" + kHexB, {}));
  TrashRecorder trash;
  // The blob itself is never created here, as tidying needs only its path. The digest is a layer
  // in latest and the config in 8b, and either use is enough; other does not list it and stays.
  model_stores::tidy_after_removal(h.path(ollama + "/blobs/sha256-" + kHexA), removal::RemovalRules::current());
  std::sort(trash.moved.begin(), trash.moved.end());
  EXPECT_EQ(trash.moved, (std::vector<std::string>{h.path(m + "8b"), h.path(m + "latest")}));

  // The recorder left the manifests on disk, so a wrong match on one of the next three paths would
  // show up here.
  trash.moved.clear();
  const auto rules = removal::RemovalRules::current();
  model_stores::tidy_after_removal(h.path(ollama + "/other/sha256-" + kHexA), rules);  // parent is not "blobs"
  model_stores::tidy_after_removal(h.path(ollama + "/blobs"), rules);                 // the whole folder
  model_stores::tidy_after_removal(h.path(ollama + "/blobs/sha256-short"), rules);
  EXPECT_TRUE(trash.moved.empty());
}

// Keep paths cover a single manifest as well as a folder, in which case the links beneath it stay
// too.
TEST_F(StoreFixture, TidyLeavesKeptManifestsAndLinks) {
  const std::string m = ollama + "/manifests/registry.ollama.ai/library/llama3/";
  h.file(m + "latest", manifest("sha256:" + kHexA, {}));
  h.file(m + "8b", manifest("sha256:" + kHexA, {}));
  TrashRecorder trash;
  model_stores::tidy_after_removal(h.path(ollama + "/blobs/sha256-" + kHexA),
                                 removal::RemovalRules::current({h.path(m + "latest")}));
  EXPECT_EQ(trash.moved, (std::vector<std::string>{h.path(m + "8b")}));

  const std::string repo = hub + "/models--org--name";
  h.symlink(repo + "/snapshots/r1/gone.bin", "../../blobs/" + kHexA);
  h.symlink(repo + "/snapshots/r2/gone.bin", "../../blobs/" + kHexA);
  model_stores::tidy_after_removal(h.path(repo + "/blobs/" + kHexA),
                                 removal::RemovalRules::current({h.path(repo + "/snapshots/r1")}));
  // The link's target never existed, so exists() must be looking at the link itself and not at
  // what it points to.
  EXPECT_TRUE(support::exists(h.path(repo + "/snapshots/r1/gone.bin")));
  // The recorder is still active and moves nothing, so a link that is gone was deleted directly
  // and did not pass through the Trash.
  EXPECT_FALSE(support::exists(h.path(repo + "/snapshots/r2/gone.bin")));
}

TEST_F(StoreFixture, TidyAfterHuggingFaceBlobRemovalDropsDanglingLinks) {
  const std::string repo = hub + "/models--org--name";
  h.file(repo + "/blobs/" + kHexB, "kept");
  h.symlink(repo + "/snapshots/r1/live.bin", "../../blobs/" + kHexB);
  h.symlink(repo + "/snapshots/r1/gone.bin", "../../blobs/" + kHexA);
  // Nested two folders deeper and aimed at a different blob: the sweep takes dangling links at
  // this depth too, not just those to the blob that was removed.
  h.symlink(repo + "/snapshots/r2/deep/er/old.bin", "../../../../blobs/missing");
  model_stores::tidy_after_removal(h.path(repo + "/blobs/" + kHexA), removal::RemovalRules::current());
  EXPECT_TRUE(support::exists(h.path(repo + "/snapshots/r1/live.bin")));
  EXPECT_FALSE(support::exists(h.path(repo + "/snapshots/r1/gone.bin")));
  EXPECT_FALSE(support::exists(h.path(repo + "/snapshots/r2/deep/er/old.bin")));
}

}  // namespace
