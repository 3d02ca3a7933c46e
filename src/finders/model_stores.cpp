/*
 * Collects the model files of Ollama and Hugging Face stores as candidates for the duplicate
 * search, and tidies a store once one of its blobs has been removed. Blob names are bare digests,
 * so readable labels come from elsewhere: from the manifests that list a digest in an Ollama
 * store, from the snapshot links that point at a blob in a Hugging Face one. tidy_after_removal
 * follows the same ties backwards, and must run after the blob is gone, because a link is removed
 * only when its target can no longer be reached.
 */
#include "finders/model_stores.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_file.h"
#include "base/json.h"
#include "base/paths.h"
#include "base/text.h"
#include "finders/common/fswalk.h"
#include "scan/trash_move.h"
#include "base/remove.h"

namespace model_stores {

namespace {

constexpr uint64_t kMaxManifestBytes = 1 << 20;

// True for an empty string, so both callers check the length first.
bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The 64 digest characters of an Ollama blob name ("sha256-…" or "sha256:…").
std::optional<std::string> ollama_blob_digest(const std::string& name) {
  // Both prefixes are 7 characters long, so a length of 71 leaves exactly the 64 digest
  // characters.
  if (name.size() != 71 || !(base::starts_with(name, "sha256-") || base::starts_with(name, "sha256:"))) return {};
  std::string hex = name.substr(7);
  if (!all_hex(hex)) return {};
  return hex;
}

// `parts` holds the names below the manifests folder, the file's own last. With four of them the
// first is dropped: {host, library, m, 7b} gives "m:7b" and {host, bob, m, 7b} gives "bob/m:7b". A
// file at another depth is shown by its bare name.
std::string model_name(const std::vector<std::string>& parts, const std::string& file) {
  if (parts.size() == 4) {
    if (parts[1] == "library") return base::lossy_utf8(parts[2] + ":" + parts[3]);
    return base::lossy_utf8(parts[1] + "/" + parts[2] + ":" + parts[3]);
  }
  return base::lossy_utf8(file);
}

// Drops all up to the first "--" and turns each later "--" into a slash: "models--org--name" gives
// "org/name". A name without "--" gives an empty string.
std::string display_name(const std::string& repo_folder) {
  size_t at = repo_folder.find("--");
  std::string rest = at == std::string::npos ? "" : repo_folder.substr(at + 2);
  std::string out;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest.compare(i, 2, "--") == 0) {
      out.push_back('/');
      ++i;
    } else {
      out.push_back(rest[i]);
    }
  }
  return out;
}

// Removes the symbolic links under the open folder whose targets are gone,
// down to six folder levels below the top (depth 0). The folder is named
// `written` as the clean reached it; a kept link stays.
void remove_dangling_at(const fswalk::Folder& dir, const std::string& written, uint32_t depth,
                        const removal::RemovalRules& rules) {
  if (depth >= 7) return;
  auto listing = fswalk::entries(dir);
  if (!listing) return;
  for (const auto& e : *listing) {
    if (e.kind == fswalk::Kind::Link) {
      struct stat target;
      // Asked as any companion is: kept as written or where it really is,
      // in a kept folder seen through another mount, or kept by identity.
      auto c = rules.open_companion(base::join(written, e.name));
      // The kind came from the listing; what the rules opened must itself be a link before
      // anything is removed.
      if (!c || !S_ISLNK(c->own.st_mode)) continue;
      // Flags of 0 make fstatat follow the link, so it fails when the target cannot be reached;
      // the entry removed is the link itself.
      if (::fstatat(c->target.parent.get(), c->target.name.c_str(), &target, 0) != 0)
        (void)base::remove_entry(c->target.parent.get(), c->target.name, c->own);
    } else if (e.kind == fswalk::Kind::Dir) {
      fswalk::Folder sub = fswalk::open_child(dir, e.name);
      if (sub.ok())
        remove_dangling_at(sub, base::join(written, e.name), depth + 1, rules);
    }
  }
}

// The store's own folder `name` (manifests, snapshots), opened: it passes
// the clean's whitelist where it really is and is a folder, not a link.
std::optional<removal::RemovalRules::Companion> store_folder(const std::string& store, const char* name,
                                                         const removal::RemovalRules& rules) {
  auto c = rules.open_inside(base::join(store, name));
  if (!c || !S_ISDIR(c->own.st_mode)) return std::nullopt;
  return c;
}

}  // namespace

// Pairs each manifest's path with its model name. The order follows the stack and the listing, so
// callers that need sorted names sort them.
std::vector<std::pair<std::string, std::string>> ollama_manifests(const std::string& store) {
  std::vector<std::pair<std::string, std::string>> out;
  struct Pending {
    std::string path;
    std::vector<std::string> parts;
    uint32_t depth;
  };
  std::vector<Pending> stack{{base::join(store, "manifests"), {}, 0}};
  while (!stack.empty()) {
    Pending cur = std::move(stack.back());
    stack.pop_back();
    // Only the manifests folder itself may be a symbolic link; folders below it are not opened
    // through one.
    auto listing = fswalk::entries(fswalk::open_dir(cur.path, cur.depth == 0));
    if (!listing) continue;
    for (const auto& e : *listing) {
      std::vector<std::string> parts = cur.parts;
      parts.push_back(e.name);
      std::string path = base::join(cur.path, e.name);
      if (e.kind == fswalk::Kind::Dir) {
        // Folders at depths 0 to 5 are listed. A file in a folder at depth 3 has the four parts
        // model_name looks for.
        if (cur.depth < 5) stack.push_back({std::move(path), std::move(parts), cur.depth + 1});
      } else if (e.kind == fswalk::Kind::File) {
        out.emplace_back(path, model_name(parts, e.name));
      }
    }
  }
  return out;
}

// The config digest comes first, then those of the layers, as written and with repeats kept. An
// unreadable or malformed manifest gives an empty list, so its models lose their labels here and
// tidy_after_removal leaves the file where it is.
std::vector<std::string> manifest_digests(const std::string& manifest) {
  // A manifest is a few hundred bytes; a huge one only loses its labels.
  auto read = base::read_regular_file(manifest, kMaxManifestBytes);
  if (!read) return {};
  const std::string& text = *read;
  if (!base::is_valid_utf8(text)) return {};
  base::Json j = base::parse_json(text);
  if (j.is_discarded()) return {};
  std::vector<std::string> out;
  if (j.is_object()) {
    auto cfg = j.find("config");
    if (cfg != j.end() && cfg->is_object()) {
      auto d = cfg->find("digest");
      if (d != cfg->end() && d->is_string()) out.push_back(d->get<std::string>());
    }
    auto layers = j.find("layers");
    if (layers != j.end() && layers->is_array())
      for (const auto& l : *layers) {
        if (!l.is_object()) continue;
        auto d = l.find("digest");
        if (d != l.end() && d->is_string()) out.push_back(d->get<std::string>());
      }
  }
  return out;
}

void collect_ollama_store(const std::string& store, std::vector<duplicates::Copy>& list) {
  std::string blobs = base::join(store, "blobs");
  auto listing = fswalk::entries(fswalk::open_dir(blobs, true));
  if (!listing) return;
  // Digest without its prefix to the names of the models using it. A blob shared by "b:1" and
  // "a:1" is labelled "a:1, b:1"; one that no manifest lists keeps its file name as label.
  std::map<std::string, std::vector<std::string>> users;
  for (const auto& [path, name] : ollama_manifests(store))
    for (const auto& d : manifest_digests(path))
      if (base::starts_with(d, "sha256:")) users[d.substr(7)].push_back(name);
  for (const auto& e : *listing) {
    std::string file = base::lossy_utf8(e.name);
    auto hex = ollama_blob_digest(file);
    if (!hex) continue;
    std::string label = file;
    if (auto it = users.find(*hex); it != users.end()) {
      std::vector<std::string> names = it->second;
      std::sort(names.begin(), names.end());
      label.clear();
      for (size_t i = 0; i < names.size(); ++i) label += (i ? ", " : "") + names[i];
    }
    if (auto c = duplicates::candidate(base::join(blobs, e.name), duplicates::kStoreMinLength, "Ollama", label, *hex))
      list.push_back(std::move(*c));
  }
}

void collect_hugging_face_store(const std::string& hub, std::vector<duplicates::Copy>& list) {
  auto repos = fswalk::entries(fswalk::open_dir(hub, true));
  if (!repos) return;
  for (const auto& r : *repos) {
    std::string folder = base::lossy_utf8(r.name);
    if (!base::starts_with(folder, "models--")) continue;
    std::string repo = base::join(hub, r.name);
    std::string shown = display_name(folder);
    std::map<std::string, std::string> link_names;  // blob name -> first link naming it

    struct Pending {
      std::string path;
      uint32_t depth;
    };
    std::vector<Pending> stack{{base::join(repo, "snapshots"), 0}};
    while (!stack.empty()) {
      Pending cur = std::move(stack.back());
      stack.pop_back();
      // Kept in a variable because readlinkat below still needs the open descriptor after the
      // listing is done.
      fswalk::Folder dir = fswalk::open_dir(cur.path, cur.depth == 0);
      auto listing = fswalk::entries(dir);
      if (!listing) continue;
      for (const auto& e : *listing) {
        std::string path = base::join(cur.path, e.name);
        if (e.kind == fswalk::Kind::Dir) {
          // Depths 0 to 6 are listed, the same levels remove_dangling_at tidies.
          if (cur.depth <= 5) stack.push_back({std::move(path), cur.depth + 1});
        } else if (e.kind == fswalk::Kind::File) {
          // A plain file in a snapshot holds its content itself, and its name gives no digest to
          // pass on.
          if (auto c = duplicates::candidate(path, duplicates::kStoreMinLength, "Hugging Face", shown + "/" + base::lossy_utf8(e.name),
                                 std::nullopt))
            list.push_back(std::move(*c));
        } else if (e.kind == fswalk::Kind::Link) {
          char buf[4096];
          // readlinkat adds no closing zero byte, so the text must be taken by the returned
          // length.
          ssize_t n = ::readlinkat(dir.fd(), e.name.c_str(), buf, sizeof buf);
          if (n < 0) continue;
          // Only the last component matters: a link to "../../blobs/X" is noted under X, the name
          // looked up among the blobs below.
          std::string target = base::lossy_utf8(base::file_name(std::string_view(buf, static_cast<size_t>(n))));
          link_names.emplace(target, base::lossy_utf8(e.name));
        }
      }
    }

    std::string blobs = base::join(repo, "blobs");
    auto listing = fswalk::entries(fswalk::open_dir(blobs, true));
    if (!listing) continue;
    for (const auto& e : *listing) {
      // Blobs whose names are not 64 hex digits are left out, as the name is passed on as the
      // digest.
      if (e.name.size() != 64 || !all_hex(e.name)) continue;
      auto it = link_names.find(e.name);
      std::string label = it != link_names.end() ? shown + "/" + it->second : shown;
      if (auto c = duplicates::candidate(base::join(blobs, e.name), duplicates::kStoreMinLength, "Hugging Face", label,
                             base::ascii_lower(e.name)))
        list.push_back(std::move(*c));
    }
  }
}

// The path alone decides what happens: a file in "models--org--name/blobs" has its repository's
// snapshot links tidied, a digest-named file in another "blobs" folder has its manifests tidied,
// and for other paths nothing is done.
void tidy_after_removal(const std::string& removed, const removal::RemovalRules& rules) {
  std::string parent = base::parent(removed);
  if (parent.empty() || base::file_name(parent) != "blobs") return;
  std::string store = base::parent(parent);
  if (store.empty()) return;
  if (base::starts_with(base::lossy_utf8(base::file_name(store)), "models--")) {
    auto snapshots = store_folder(store, "snapshots", rules);
    if (!snapshots) return;
    // Opened by name from the held parent folder and without following a link, so a link put in
    // its place is refused.
    fswalk::Folder dir(::openat(snapshots->target.parent.get(), snapshots->target.name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.ok()) return;
    remove_dangling_at(dir, base::join(store, "snapshots"), 0, rules);
    return;
  }
  auto hex = ollama_blob_digest(base::lossy_utf8(base::file_name(removed)));
  if (!hex) return;
  // ollama_manifests would follow a link at the top, so this test comes first and leaves a store
  // with a linked or kept manifests folder alone.
  if (!store_folder(store, "manifests", rules)) return;
  // Manifests write the digest with a colon while the blob's name may use a dash, so the text to
  // look for is built anew.
  const std::string digest = "sha256:" + *hex;
  for (const auto& [manifest, name] : ollama_manifests(store)) {
    auto digests = manifest_digests(manifest);
    // One match is enough, as config or as layer: a model lacking any blob is incomplete, so its
    // manifest goes. The other blobs it lists are not touched here.
    if (std::find(digests.begin(), digests.end(), digest) == digests.end()) continue;
    auto c = rules.open_companion(manifest);
    // A manifest the rules keep, or that is not a regular file, stays, and the loop goes on to the
    // next one.
    if (!c || !S_ISREG(c->own.st_mode)) continue;
    (void)scan::move_to_trash(c->target.parent.get(), c->target.name, c->own, c->target.resolved, rules.trash_check());
  }
}

}  // namespace model_stores
