// Fake home folders for tests: a private temporary folder, removed with all
// it holds when the fixture goes out of scope, with builders for the kinds
// of entries the scanners meet (files of a chosen allocated size, sparse
// files, set times, symbolic links, non-UTF-8 names).
//
//   support::FakeHome h;                      // HOME points at h.home()
//   h.file_of_size("Library/Caches/x/blob", 8192);
//   h.set_age("Downloads/old.dmg", 200 * 86400);
//   h.symlink("Library/Caches/link", "/etc");
//
// Paths handed to the builders are relative to the home folder; an absolute
// path is used as it stands (for entries beside the home, under root()).
// Every builder creates missing parent folders and returns the full path.
// Builders abort the test (gtest fatal failure) when the system refuses.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// A file name that is not valid UTF-8 (a Latin-1 "é").
inline constexpr const char* kNonUtf8Name = "caf\xE9.txt";

// A private temporary folder ("/tmp/tolva-XXXXXX"), removed at the end
// without following symbolic links or crossing into other file systems.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with `rel`.
  std::string operator/(std::string_view rel) const;

 private:
  std::string path_;
};

// Sets an environment variable for the fixture's lifetime and restores the
// old value (or its absence) at the end.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);  // nullopt: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class FakeHome {
 public:
  // Creates root()/home and, unless set_home_env is false, points HOME at
  // it until the fixture ends.
  explicit FakeHome(bool set_home_env = true);
  ~FakeHome();
  FakeHome(const FakeHome&) = delete;
  FakeHome& operator=(const FakeHome&) = delete;

  const std::string& root() const { return tmp_.path(); }  // holds home and any neighbours
  const std::string& home() const { return home_; }

  // The full path of `rel` (relative to home, or absolute).
  std::string path(std::string_view rel) const;

  std::string dir(std::string_view rel, unsigned mode = 0755);
  // A file holding exactly these bytes.
  std::string file(std::string_view rel, std::string_view contents = "");
  // A file of length `bytes` whose blocks are all allocated (fallocate), so
  // its allocated size is exactly `bytes`.
  std::string file_of_size(std::string_view rel, uint64_t bytes);
  // A sparse file of length `length` with only its first `allocated` bytes
  // written; its allocated size is what the file system rounds that up to
  // (read it back with allocated_size).
  std::string sparse_file(std::string_view rel, uint64_t length, uint64_t allocated = 0);
  std::string symlink(std::string_view rel, std::string_view target);

  // Access and modification times, in Unix seconds, of the entry itself (a
  // symbolic link is not followed).
  void set_times(std::string_view rel, int64_t atime, int64_t mtime);
  void set_mtime(std::string_view rel, int64_t mtime);  // access time left as it is
  // Both times set to `seconds` before base::unix_now() (the test clock).
  void set_age(std::string_view rel, int64_t seconds);

 private:
  TempDir tmp_;
  std::string home_;
  std::optional<ScopedEnv> env_;
};

// A real folder under "/Volumes/" ("/Volumes/tolva-XXXXXX"), for the rules
// that name that folder literally. Needs the right to create "/Volumes";
// tests skip when ok() is false. Removed with its contents at the end;
// "/Volumes" itself stays: a test running beside this one may have mounted
// over it in a namespace of its own, and removing the folder would unmount
// that test's volumes under it.
class ScratchVolume {
 public:
  ScratchVolume();
  ~ScratchVolume();
  ScratchVolume(const ScratchVolume&) = delete;
  ScratchVolume& operator=(const ScratchVolume&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const;

 private:
  std::string path_;
};

// The allocated size by the core's rule: min(blocks * 512, length); 0 when
// the path cannot be read. Links are not followed.
uint64_t allocated_size(const std::string& path);

bool exists(const std::string& path);  // without following a final link

// Writes `bytes` to an absolute path, creating missing parent folders.
void write_file(const std::string& path, std::string_view bytes);

// The whole file, or "" when it cannot be read.
std::string read_text(const std::string& path);

// Makes a named pipe at `path` (parents created) and runs `body` with no
// writer on it. True when `body` returned within `wait` (a fraction of a
// second unless told); a body stuck on the pipe is then released by one
// writer and false returned.
bool returns_despite_pipe(const std::string& path, const std::function<void()>& body,
                          std::chrono::milliseconds wait = std::chrono::milliseconds(300));

}  // namespace support
