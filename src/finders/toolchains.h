// Stale Rust toolchains: folders of ~/.rustup/toolchains that are neither
// rustup's default toolchain nor pinned by a directory override.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scan/progress.h"
#include "scan/records.h"

namespace toolchains {

inline constexpr const char* kExplanation =
    "An installed Rust toolchain that is not your default and is not pinned by any project. Safe to remove — "
    "your default toolchain and everything using it are untouched; reinstall later with `rustup toolchain "
    "install` if you need it again.";

// The toolchain names of `rustup override list` output: per line, the text
// after its last tab, trimmed; empty results left out.
std::vector<std::string> override_names(std::string_view output);

// Whether a toolchain folder name is covered by an in-use name: equal, or one
// is the other followed by "-" and more.
bool in_use(std::string_view folder, const std::vector<std::string>& in_use_names);

// The "staleToolchains" block. Empty without a toolchain folder, a working
// rustup or a default toolchain: nothing is offered that cannot be compared
// with the default.
scan::CategoryData scan(const std::string& home, scan::ScanState& state);

}  // namespace toolchains
