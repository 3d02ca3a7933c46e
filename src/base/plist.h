// Property lists (XML or binary) read into a small typed value. The finders
// read the Info.plist of app bundles, installers and device backups and the
// launch-agent lists with it; nothing here writes a property list.
//
//   auto p = base::read_plist_file(bundle + "/Contents/Info.plist");
//   if (p && p->is_dictionary())
//     if (auto id = p->string_at("CFBundleIdentifier")) ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace base {

struct PlistEntry;

struct PlistValue {
  enum class Kind { String, Integer, Real, Boolean, Date, Data, Uid, Array, Dictionary };

  Kind kind = Kind::String;
  std::string string;              // String: the text as stored; Data: the raw bytes
  int64_t integer = 0;             // Integer (an unsigned value above 2^63 - 1 wraps), Uid
  double real = 0;                 // Real
  bool boolean = false;            // Boolean
  int64_t date = 0;                // Date: Unix seconds, rounded down
  std::vector<PlistValue> array;   // Array, in order
  std::vector<PlistEntry> entries; // Dictionary, in the file's order

  bool is_dictionary() const { return kind == Kind::Dictionary; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_string() const { return kind == Kind::String; }

  // The value stored under `key`, or nullptr when this is not a dictionary
  // or has no such key.
  const PlistValue* find(std::string_view key) const;

  // Typed lookups by key: nothing when the key is missing or holds another
  // kind of value.
  std::optional<std::string> string_at(std::string_view key) const;
  std::optional<int64_t> integer_at(std::string_view key) const;
  std::optional<bool> boolean_at(std::string_view key) const;
  std::optional<int64_t> date_at(std::string_view key) const;  // Unix seconds
  const PlistValue* array_at(std::string_view key) const;
  const PlistValue* dictionary_at(std::string_view key) const;
};

struct PlistEntry {
  std::string key;
  PlistValue value;
};

// Seconds between the Unix epoch and the property-list epoch (2001-01-01).
inline constexpr int64_t kPlistEpochOffset = 978'307'200;

// Files above this size are refused rather than read (an Info.plist is a
// few kilobytes; the library's length is 32-bit).
inline constexpr uint64_t kPlistMaxBytes = 64ull << 20;

// Parses XML or binary property-list bytes; an error text when they are
// neither.
Result<PlistValue> parse_plist(std::string_view bytes);

// Reads and parses a file (symbolic links followed); an error text when it
// cannot be read or parsed.
Result<PlistValue> read_plist_file(const std::string& path);

}  // namespace base
