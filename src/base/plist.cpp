#include "base/plist.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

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
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return err("not a property list");
  PlistPtr hold(root);
  return convert(root);
}

Result<PlistValue> read_plist_file(const std::string& path) {
  // O_NONBLOCK so that a pipe planted under a plist's name cannot hang the
  // caller; only regular files are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return err(os_error_text(errno));
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int e = errno;
    ::close(fd);
    return err(os_error_text(e));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return err("not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > kPlistMaxBytes) {
    ::close(fd);
    return err("property list too large");
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return err(os_error_text(e));
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
    if (data.size() > kPlistMaxBytes) {
      ::close(fd);
      return err("property list too large");
    }
  }
  ::close(fd);
  return parse_plist(data);
}

}  // namespace base
