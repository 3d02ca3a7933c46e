// State files are replaced whole: a temporary file in the same folder,
// flushed, then renamed over the target. A reader sees the old file or the
// new one, never a torn one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// Writes `contents` to `path` atomically with the given mode (0600 for the
// application's state files). The temporary file is removed on failure.
Status write_file_atomic(const std::string& path, std::string_view contents, unsigned mode = 0600);

// Removes the temporaries that interrupted writes left in `dir`
// (".NAME.tmp-PID-N", regular files only) whose writer is no longer running.
// Only a real folder owned by the user is swept, never one reached through
// a link in its place. Called at start-up; returns how many it removed.
size_t sweep_interrupted_writes(const std::string& dir);

// Whole file as bytes, or the system's error text.
Result<std::string> read_file(const std::string& path);

// A file met while scanning, as bytes (symbolic links followed). Only a
// regular file of at most `max_bytes` is read: a pipe, a device or a huge
// file planted under an expected name is an error at once, never a hang or
// a flood.
Result<std::string> read_regular_file(const std::string& path, uint64_t max_bytes);

// The first `max_bytes` bytes (at most) of a regular file, under the same
// rules; a larger file is not an error, only cut short.
Result<std::string> read_regular_file_start(const std::string& path, uint64_t max_bytes);

// Creates `dir` and its missing parents; the folders it creates get `mode`.
Status make_dirs(const std::string& dir, unsigned mode = 0700);
// The same for a path that is not empty: 0, or the system's error number of
// the step that failed.
int make_dirs_code(const std::string& dir, unsigned mode = 0700);

// "{message} (os error {n})", the form used in every message that carries a
// system error.
std::string os_error_text(int err);

}  // namespace base
