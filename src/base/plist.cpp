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

// The library copies an object each time it is referenced, so a small
// hostile binary list can expand past any memory; that and the nesting are
// measured on the bytes before it reads them. XML cannot share: its nesting
// is measured on the tree the parser built (the text can hide it in
// comments or CDATA), since the library's free and convert() recurse.
constexpr size_t kMaxDepth = 512;
constexpr uint64_t kMaxNodes = 1u << 20;

// The first value a container holds (an array's item, a dictionary's
// value), or nullptr. Never reads a key.
plist_t first_child(plist_t node) {
  plist_t child = nullptr;
  if (plist_get_node_type(node) == PLIST_ARRAY) {
    plist_array_iter it = nullptr;
    plist_array_new_iter(node, &it);
    if (it) plist_array_next_item(node, it, &child);
    free(it);
  } else if (plist_get_node_type(node) == PLIST_DICT) {
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    if (it) plist_dict_next_item(node, it, nullptr, &child);
    free(it);
  }
  return child;
}

// Whether the tree nests deeper than kMaxDepth containers; without recursion.
bool deeper_than_limit(plist_t root) {
  struct Level {
    plist_t node;
    plist_array_iter it;  // the array or dictionary iterator (both are a cursor)
  };
  std::vector<Level> path;
  auto enter = [&](plist_t node) {
    const plist_type t = plist_get_node_type(node);
    if (t != PLIST_ARRAY && t != PLIST_DICT) return;
    Level l{node, nullptr};
    if (t == PLIST_ARRAY) plist_array_new_iter(node, &l.it);
    else plist_dict_new_iter(node, &l.it);
    path.push_back(l);
  };
  enter(root);
  bool deep = false;
  while (!path.empty() && !deep) {
    Level& l = path.back();
    plist_t child = nullptr;
    if (l.it) {
      if (plist_get_node_type(l.node) == PLIST_ARRAY) plist_array_next_item(l.node, l.it, &child);
      else plist_dict_next_item(l.node, l.it, nullptr, &child);
    }
    if (!child) {
      free(l.it);
      path.pop_back();
      continue;
    }
    enter(child);
    deep = path.size() > kMaxDepth;
  }
  for (auto& l : path) free(l.it);
  return deep;
}

// Frees a tree of any depth: each node once its children are gone, so the
// library's recursive free never goes more than one level down.
void free_without_recursion(plist_t root) {
  std::vector<plist_t> stack{root};
  while (!stack.empty()) {
    if (plist_t child = first_child(stack.back())) {
      stack.push_back(child);
      continue;
    }
    plist_free(stack.back());  // detaches it from its parent
    stack.pop_back();
  }
}

uint64_t read_be(std::string_view s, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = 0; i < width; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// Whether a dictionary key object is one the library reads without
// aborting: a UTF-16 key holding a NUL code unit trips its assertion that
// the key's length is that of a C string.
bool key_is_safe(std::string_view s, uint64_t at, uint64_t table) {
  if (at >= table) return true;  // unreadable: the library refuses it
  const uint8_t marker = static_cast<uint8_t>(s[at]);
  if ((marker >> 4) != 0x6) return true;
  uint64_t n = marker & 0x0F;
  size_t pos = at + 1;
  if (n == 0x0F) {
    if (pos >= table || (static_cast<uint8_t>(s[pos]) >> 4) != 0x1) return true;
    const size_t width = size_t{1} << (static_cast<uint8_t>(s[pos]) & 0x0F);
    if (width > 8 || pos + 1 + width > table) return true;
    n = read_be(s, pos + 1, width);
    pos += 1 + width;
  }
  if (n > (table - pos) / 2) return true;
  for (uint64_t i = 0; i < n; ++i)
    if (s[pos + 2 * i] == 0 && s[pos + 2 * i + 1] == 0) return false;
  return true;
}

// Whether a binary list stays within kMaxDepth levels and kMaxNodes values
// once every reference is expanded, and holds no key the library aborts on.
// Other layout faults are left to the library.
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
  auto refs_of = [&](uint64_t obj, size_t* first, uint64_t* keys) -> uint64_t {
    *keys = 0;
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
    if (type == 0xD) {
      if (n > UINT64_MAX / 2) return 0;
      *keys = n;
      n *= 2;
    }
    if (n > (table - pos) / ref_width) {
      *keys = 0;
      return 0;
    }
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
    uint64_t n, keys, next, total;
  };
  std::vector<Frame> stack;
  auto open = [&](uint64_t obj) {
    Frame f{obj, 0, 0, 0, 0, 1};
    f.n = refs_of(obj, &f.first, &f.keys);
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
    const bool is_key = f.next < f.keys;
    ++f.next;
    if (child >= count) continue;
    if (is_key && !key_is_safe(s, read_be(s, table + child * offset_width, offset_width), table)) return false;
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
  if (binary && !binary_within_limits(bytes)) return err("property list nested or shared too deeply");
  // XML holds no NUL byte; the library would cut text at one and then trip
  // over the length it kept.
  if (!binary && bytes.find('\0') != std::string_view::npos) return err("not a property list");
  // Every XML value takes at least one tag, and each costs the library
  // about a hundred bytes: a flat list of tiny tags would cost gigabytes.
  if (!binary && static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '<')) > 2 * kMaxNodes)
    return err("property list too large");
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return err("not a property list");
  if (!binary && deeper_than_limit(root)) {
    free_without_recursion(root);
    return err("property list nested or shared too deeply");
  }
  PlistPtr hold(root);
  return convert(root);
}

Result<PlistValue> read_plist_file(const std::string& path) {
  auto data = read_regular_file(path, kPlistMaxBytes);
  if (!data) return err(data.error());
  return parse_plist(*data);
}

}  // namespace base
