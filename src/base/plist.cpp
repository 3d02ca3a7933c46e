#include "base/plist.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/atomic_file.h"

namespace base {

namespace {

struct PlistFree {
  void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

PlistValue convert(plist_t node) {
  PlistValue v;
  switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
      v.kind = PlistValue::Kind::String;
      uint64_t len = 0;
      const char* s = plist_get_string_ptr(node, &len);
      if (s) v.string.assign(s, len);
      break;
    }
    case PLIST_UINT: {
      v.kind = PlistValue::Kind::Integer;
      uint64_t n = 0;
      plist_get_uint_val(node, &n);
      v.integer = static_cast<int64_t>(n);
      break;
    }
    case PLIST_REAL:
      v.kind = PlistValue::Kind::Real;
      plist_get_real_val(node, &v.real);
      break;
    case PLIST_BOOLEAN: {
      v.kind = PlistValue::Kind::Boolean;
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      v.boolean = b != 0;
      break;
    }
    case PLIST_DATE: {
      v.kind = PlistValue::Kind::Date;
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      int64_t s = sec;
      if (usec < 0) s -= 1;  // round down for dates before 2001
      v.date = s + kPlistEpochOffset;
      break;
    }
    case PLIST_DATA: {
      v.kind = PlistValue::Kind::Data;
      uint64_t len = 0;
      const char* d = plist_get_data_ptr(node, &len);
      if (d) v.string.assign(d, len);
      break;
    }
    case PLIST_UID: {
      v.kind = PlistValue::Kind::Uid;
      uint64_t n = 0;
      plist_get_uid_val(node, &n);
      v.integer = static_cast<int64_t>(n);
      break;
    }
    case PLIST_ARRAY: {
      v.kind = PlistValue::Kind::Array;
      uint32_t n = plist_array_get_size(node);
      v.array.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        plist_t item = plist_array_get_item(node, i);
        if (item) v.array.push_back(convert(item));
      }
      break;
    }
    case PLIST_DICT: {
      v.kind = PlistValue::Kind::Dictionary;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t val = nullptr;
        plist_dict_next_item(node, it, &key, &val);
        if (!val) {
          free(key);
          break;
        }
        PlistEntry e{key ? std::string(key) : std::string(), convert(val)};
        free(key);
        v.entries.push_back(std::move(e));
      }
      free(it);
      break;
    }
    default:
      // Keys never reach here (the dictionary walk consumes them); anything
      // else the library may add reads as an empty string.
      v.kind = PlistValue::Kind::String;
      break;
  }
  return v;
}

// The library recurses once per level of nesting and copies an object each
// time it is referenced, so a small hostile list can overflow the stack or
// expand past any memory. Both are measured on the bytes before it reads them.
constexpr size_t kMaxDepth = 512;
constexpr uint64_t kMaxNodes = 1u << 20;

size_t xml_depth(std::string_view s) {
  auto names = [&](size_t at, std::string_view tag) {
    if (s.substr(at, tag.size()) != tag) return false;
    size_t end = at + tag.size();
    return end >= s.size() || s[end] == '>' || s[end] == '/' || s[end] == ' ' || s[end] == '\t' ||
           s[end] == '\r' || s[end] == '\n';
  };
  size_t depth = 0, deepest = 0;
  for (size_t i = s.find('<'); i != std::string_view::npos; i = s.find('<', i + 1)) {
    const bool closing = i + 1 < s.size() && s[i + 1] == '/';
    const size_t name = i + 1 + (closing ? 1 : 0);
    if (!names(name, "array") && !names(name, "dict")) continue;
    if (closing) {
      if (depth > 0) --depth;
      continue;
    }
    size_t end = s.find('>', name);
    if (end != std::string_view::npos && s[end - 1] == '/') continue;  // <array/>
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

uint64_t read_be(std::string_view s, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Whether a binary list stays within kMaxDepth levels and kMaxNodes values
// once every reference is expanded. Layout faults are left to the library.
bool binary_within_limits(std::string_view s) {
  if (s.size() < 8 + 32) return true;
  const size_t trailer = s.size() - 32;
  const size_t offset_width = static_cast<uint8_t>(s[trailer + 6]);
  const size_t ref_width = static_cast<uint8_t>(s[trailer + 7]);
  const uint64_t count = read_be(s, trailer + 8, 8);
  const uint64_t top = read_be(s, trailer + 16, 8);
  const uint64_t table = read_be(s, trailer + 24, 8);
  if (offset_width < 1 || offset_width > 8 || ref_width < 1 || ref_width > 8) return true;
  if (count == 0 || top >= count || table > trailer || count > (trailer - table) / offset_width) return true;

  // The references an object holds, as (first byte, how many); none for a
  // value that holds none or cannot be read.
  auto refs_of = [&](uint64_t obj, size_t* first) -> uint64_t {
    uint64_t at = read_be(s, table + obj * offset_width, offset_width);
    if (at >= table) return 0;
    const uint8_t marker = static_cast<uint8_t>(s[at]);
    const uint8_t type = marker >> 4;
    if (type != 0xA && type != 0xC && type != 0xD) return 0;
    uint64_t n = marker & 0x0F;
    size_t pos = at + 1;
    if (n == 0x0F) {
      if (pos >= table || (static_cast<uint8_t>(s[pos]) >> 4) != 0x1) return 0;
      const size_t width = size_t{1} << (static_cast<uint8_t>(s[pos]) & 0x0F);
      if (width > 8 || pos + 1 + width > table) return 0;
      n = read_be(s, pos + 1, width);
      pos += 1 + width;
    }
    if (type == 0xD) n = n > UINT64_MAX / 2 ? UINT64_MAX : n * 2;
    if (n > (table - pos) / ref_width) return 0;
    *first = pos;
    return n;
  };

  // Depth-first with each object's expanded size remembered, so shared
  // objects are measured once; a reference back into the open path is a
  // cycle and refused.
  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> mark(count, kNew);
  std::vector<uint64_t> nodes(count, 0);
  struct Frame {
    uint64_t obj;
    size_t first;
    uint64_t n, next, total;
  };
  std::vector<Frame> stack;
  auto open = [&](uint64_t obj) {
    Frame f{obj, 0, 0, 0, 1};
    f.n = refs_of(obj, &f.first);
    mark[obj] = kOpen;
    stack.push_back(f);
    return stack.size() <= kMaxDepth;
  };
  if (!open(top)) return false;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.n) {
      const uint64_t obj = f.obj, total = f.total;
      mark[obj] = kDone;
      nodes[obj] = total;
      stack.pop_back();
      if (!stack.empty()) stack.back().total += total;
      if (!stack.empty() && stack.back().total > kMaxNodes) return false;
      continue;
    }
    const uint64_t child = read_be(s, f.first + f.next * ref_width, ref_width);
    ++f.next;
    if (child >= count) continue;
    if (mark[child] == kOpen) return false;
    if (mark[child] == kDone) {
      f.total += nodes[child];
      if (f.total > kMaxNodes) return false;
      continue;
    }
    if (!open(child)) return false;
  }
  return nodes[top] <= kMaxNodes;
}

}  // namespace

const PlistValue* PlistValue::find(std::string_view key) const {
  if (kind != Kind::Dictionary) return nullptr;
  for (const auto& e : entries)
    if (e.key == key) return &e.value;
  return nullptr;
}

std::optional<std::string> PlistValue::string_at(std::string_view key) const {
  const PlistValue* v = find(key);
  if (!v || v->kind != Kind::String) return std::nullopt;
  return v->string;
}

std::optional<int64_t> PlistValue::integer_at(std::string_view key) const {
  const PlistValue* v = find(key);
  if (!v || v->kind != Kind::Integer) return std::nullopt;
  return v->integer;
}

std::optional<bool> PlistValue::boolean_at(std::string_view key) const {
  const PlistValue* v = find(key);
  if (!v || v->kind != Kind::Boolean) return std::nullopt;
  return v->boolean;
}

std::optional<int64_t> PlistValue::date_at(std::string_view key) const {
  const PlistValue* v = find(key);
  if (!v || v->kind != Kind::Date) return std::nullopt;
  return v->date;
}

const PlistValue* PlistValue::array_at(std::string_view key) const {
  const PlistValue* v = find(key);
  return v && v->kind == Kind::Array ? v : nullptr;
}

const PlistValue* PlistValue::dictionary_at(std::string_view key) const {
  const PlistValue* v = find(key);
  return v && v->kind == Kind::Dictionary ? v : nullptr;
}

Result<PlistValue> parse_plist(std::string_view bytes) {
  if (bytes.empty()) return err("empty property list");
  if (bytes.size() > kPlistMaxBytes) return err("property list too large");
  const bool binary = bytes.substr(0, 8) == "bplist00";
  if (binary ? !binary_within_limits(bytes) : xml_depth(bytes) > kMaxDepth)
    return err("property list nested or shared too deeply");
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return err("not a property list");
  PlistPtr hold(root);
  return convert(root);
}

Result<PlistValue> read_plist_file(const std::string& path) {
  auto data = read_regular_file(path, kPlistMaxBytes);
  if (!data) return err(data.error());
  return parse_plist(*data);
}

}  // namespace base
