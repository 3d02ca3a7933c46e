// Duplicate files: identical copies in the everyday folders and the local AI
// model stores, found by length, then the SHA-256 of the first MiB and the
// last 64 KiB, then byte for byte against the first copy. Fills `duplicates`.
// Where a copy of a length carries its digest in its name (model-store files,
// see model_stores.h), that length is told apart by whole-file SHA-256
// digests instead, and not read at all when every copy has one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "finders/common/fswalk.h"
#include "scan/progress.h"
#include "scan/records.h"

namespace duplicates {

inline constexpr uint64_t kStoreMinLength = 104'857'600;   // 100 MiB, model stores
inline constexpr uint64_t kFolderMinLength = 10'485'760;   // 10 MiB, the user's folders
inline constexpr uint32_t kLmStudioDepth = 4;
inline constexpr uint32_t kFolderDepth = 6;
inline constexpr size_t kPrefixBytes = 1'048'576;
inline constexpr size_t kBufferBytes = 1'048'576;

// The explanation itself names how a copy can share space on this system:
// platform::texts().duplicates_explanation; stores add this.
inline constexpr const char* kStoreExplanation =
    " Removing the Ollama copy also removes the Ollama models that use it; removing a Hugging Face copy means it is "
    "downloaded again if a script asks for it.";

struct Roots {
  std::string ollama;        // home/".ollama/models"
  std::string hugging_face;  // home/".cache/huggingface/hub"
  std::vector<std::string> lm_studio;
  std::vector<std::pair<std::string, std::string>> extra;  // (label, folder)
  fswalk::Listings* listings = nullptr;  // what the scan listed before, when given

  static Roots for_home(const std::string& home, const std::vector<std::pair<std::string, std::string>>& extra);
};

// One candidate file.
struct Copy {
  std::string path;
  std::string label;
  // 64 hex characters. In a DupSet: the whole file's digest where the set
  // was told apart by digests; empty where it was compared byte for byte.
  std::optional<std::string> known_digest;
  std::string store;
  uint64_t size = 0;       // length in bytes
  uint64_t allocated = 0;  // allocated size
  // The file's identity: one file reached by two paths is one copy.
  uint64_t dev = 0;
  uint64_t ino = 0;
};

struct DupSet {
  std::string name;
  std::vector<Copy> copies;  // by store, then label, then path
  uint64_t reclaimable = 0;  // sum of allocated sizes minus the largest; never 0
};

using Progress = std::function<void(const std::string& path)>;

// The sets, largest reclaimable first; empty when cancelled while hashing.
std::vector<DupSet> find_duplicates(const Roots& roots, const std::atomic<bool>& cancel, const Progress& progress);

// Appends the candidates of one folder tree.
void collect_tree(const std::string& root, uint64_t min_length, uint32_t max_depth, const std::string& store,
                  const std::atomic<bool>& cancel, std::vector<Copy>& list);

// One folder tree to search.
struct Tree {
  std::string root;
  uint64_t min_length = 0;
  uint32_t max_depth = 0;
  std::string store;
};

// Appends the candidates of several trees in the order `collect_tree` on
// each in turn gives; folders are listed on a few threads at once, since on
// a cold disk every listing waits for a read.
void collect_trees(const std::vector<Tree>& trees, const std::atomic<bool>& cancel, std::vector<Copy>& list,
                   fswalk::Listings* listings = nullptr);

// The candidate for a path: a regular file (not a link) with one link and
// at least `min_length` bytes.
std::optional<Copy> candidate(const std::string& path, uint64_t min_length, const std::string& store,
                              const std::string& label, std::optional<std::string> known_digest);

// Lower-case hex SHA-256 of the file (or of its first MiB); nothing when it
// cannot be read or the cancel flag is set.
std::optional<std::string> hash_file(const std::string& path, bool prefix, const std::atomic<bool>& cancel);

std::string set_name(const std::vector<Copy>& copies);

// The scan step: the extra folders are labelled "Desktop", "Downloads" or
// "Documents" by their last component; folders are listed through
// `listings` when given.
// The folders scan_duplicates lists in one of the user's `folders`, for
// listing them ahead.
fswalk::TreeWay folder_way(const std::string& folder);

scan::CategoryData scan_duplicates(const std::string& home, const std::vector<std::string>& folders,
                                   scan::ScanState& state, fswalk::Listings* listings = nullptr);

}  // namespace duplicates
