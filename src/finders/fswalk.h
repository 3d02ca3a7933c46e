// Small directory-descriptor helpers shared by the finders: folders are
// opened by descriptor (children never through a symbolic link), listed in
// the order the system returns them, and whatever cannot be read is left out.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fswalk {

enum class Kind : uint8_t { Dir, File, Link, Other };

struct Entry {
  std::string name;  // bytes, as listed
  Kind kind;         // taken without following links
};

// An open folder descriptor, closed when it goes out of scope.
class Folder {
 public:
  Folder() = default;
  explicit Folder(int fd) : fd_(fd) {}
  Folder(Folder&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Folder& operator=(Folder&& o) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder();

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Opens a folder by path; a symbolic link as the last component is followed
// only when `follow` is true.
Folder open_dir(const std::string& path, bool follow);
// Opens the child folder `name` of an open folder, never through a link.
Folder open_child(const Folder& dir, const std::string& name);

// The entries of an open folder in listing order ("." and ".." left out);
// entries whose type cannot be read are left out. Nothing when the folder
// cannot be listed.
std::optional<std::vector<Entry>> entries(const Folder& dir);

// Whether the path is a folder, following links.
bool is_dir(const std::string& path);
// Whether the path exists, following links.
bool exists(const std::string& path);

// Whole Unix seconds; 0 for a time before 1970.
uint64_t unix_seconds(const struct timespec& ts);

// Path order component by component ("a/b" < "a-b" < "a/c" as paths).
bool path_less(std::string_view a, std::string_view b);
// Whether `path` equals `base` or lies under it, compared component-wise.
bool path_within(std::string_view path, std::string_view base);
// `path` relative to `base` when it lies strictly under it.
std::optional<std::string> relative_to(std::string_view path, std::string_view base);

// Sorts paths component-wise and drops repeated equal paths.
void sort_unique_paths(std::vector<std::string>& paths);

}  // namespace fswalk
