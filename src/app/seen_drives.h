// The drives the page's paths came from, kept for the clean: each drive a
// completed scan searched (and each drive Trash folder it measured) and each
// drive folder Explore Disk listed live,
// with the identity of that mounting of its file system then. The page
// keeps its results across restarts, so the record does too, in
// seen_drives.json in the data folder. A record that is missing, cannot be
// read or is not of its form holds nothing: a path on a drive is then not
// cleaned until a scan (or a listing) records its drive again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "removal/drives.h"

namespace seen_drives {

inline constexpr const char* kFile = "seen_drives.json";
// Listings kept, the newest ones: a folder listed longer ago than that
// asks for a new listing or scan.
inline constexpr size_t kMaxListings = 512;
// More drives than any machine attaches: a file with more is not one this
// program wrote.
inline constexpr size_t kMaxDrives = 4096;

using Seen = removal::SeenDrives::Seen;

// The identity of the mounting whose top folder is `root` now (the root
// opened without following a link); empty when it cannot be read.
std::string identity_of(const std::string& root);

// The drive root of `roots` that `path` is or lies in, or nothing.
std::optional<std::string> drive_of(const std::string& path, const std::vector<std::string>& roots);

// The file's text, and its reading: anything not of its form reads as an
// empty record.
std::string record_text(const removal::SeenDrives& seen);
removal::SeenDrives parse_record(std::string_view text);

// The record as stored; empty when there is none or it is not readable.
removal::SeenDrives load(const app::App& app);

// After a completed scan: the folders on drives it reported from (the
// drives it searched, the drive Trash folders it measured), each with the
// identity of its drive (of `roots`) at the scan's start, in place of those
// of the scan before. Only the ones whose drive has the same identity at the
// end are recorded.
void record_scan(const app::App& app, const std::vector<std::string>& roots, const std::vector<Seen>& at_start);

// After a live listing of a folder on a drive (its identity read before the
// listing; recorded only when it still holds after it).
void record_listing(const app::App& app, const std::string& root, const Seen& folder);

}  // namespace seen_drives
