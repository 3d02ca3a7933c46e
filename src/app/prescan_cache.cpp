#include "app/prescan_cache.h"

#include <unordered_set>

#include "base/json.h"
#include "base/text.h"
#include "scan/walks.h"

namespace prescan {

namespace {

// Reads prescan_cache.json in one pass, building the index as it goes: no
// document is built, and every object's keys are checked for repeats (a
// plain parse would keep the last of two equal keys; the file is refused
// instead), so the time grows with the file's length alone. Keys the index
// does not know are read over, repeats and nesting deeper than the JSON
// boundary allows included.
class CacheReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  using string_t = nlohmann::json::string_t;

  Cache cache;

  bool finished() const { return done_; }

  bool null() override { return value(Kind::Null, 0); }
  bool boolean(bool v) override { return value(Kind::Bool, v ? 1 : 0); }
  bool number_integer(int64_t) override { return value(Kind::Other, 0); }
  bool number_unsigned(uint64_t v) override { return value(Kind::Unsigned, v); }
  bool number_float(double, const string_t&) override { return value(Kind::Other, 0); }
  bool binary(nlohmann::json::binary_t&) override { return false; }

  bool string(string_t& v) override {
    if (top() == Frame::Child && key_ == "n") {
      child_.n = std::move(v);
      return mark(kName);
    }
    return value(Kind::Other, 0);
  }

  bool start_object(size_t) override {
    switch (top()) {
      case Frame::None: return push(Frame::Root);
      case Frame::Root:
        if (key_ != "dirs") return skip_start(true);
        return mark(kDirs) && push(Frame::Dirs);
      case Frame::Dirs:
        dir_ = CachedDir{};
        return push(Frame::Dir);
      case Frame::Dir:
        if (key_ == "sz" || key_ == "at" || key_ == "mt" || key_ == "ch" || key_ == "dp") return false;
        return skip_start(true);
      case Frame::Children:
        child_ = PrescanChild{};
        return push(Frame::Child);
      case Frame::Child:
        if (key_ == "n" || key_ == "s" || key_ == "d") return false;
        return skip_start(true);
      case Frame::Deep: return false;
      case Frame::Skip: return skip_start(true);
    }
    return false;
  }

  bool key(string_t& k) override {
    switch (top()) {
      case Frame::Dirs:
        if (cache.dirs.count(k)) return false;
        dir_key_ = std::move(k);
        return true;
      case Frame::Skip:
        if (!skip_keys_.back().insert(k).second) return false;
        return true;
      default:
        if (!frame_keys_.back().insert(k).second) return false;
        key_ = std::move(k);
        return true;
    }
  }

  bool end_object() override {
    const Frame f = top();
    pop();
    switch (f) {
      case Frame::Root:
        if (!(seen_ & kDirs)) return false;
        done_ = true;
        return true;
      case Frame::Dirs: return true;
      case Frame::Dir:
        if ((seen_ & (kSz | kAt | kMt)) != (kSz | kAt | kMt)) return false;
        seen_ &= ~(kSz | kAt | kMt | kCh | kDeep);
        cache.dirs.emplace(std::move(dir_key_), std::move(dir_));
        return true;
      case Frame::Child:
        if ((seen_ & (kName | kSize)) != (kName | kSize)) return false;
        seen_ &= ~(kName | kSize | kFolder);
        dir_.ch->push_back(std::move(child_));
        return true;
      case Frame::Skip: return skip_end();
      default: return false;
    }
  }

  bool start_array(size_t) override {
    if (top() == Frame::Dir && key_ == "ch") {
      dir_.ch.emplace();
      return mark(kCh) && push(Frame::Children);
    }
    if (top() == Frame::Dir && key_ == "dp") {
      dir_.deep_known = true;
      return mark(kDeep) && push(Frame::Deep);
    }
    if (top() == Frame::Dir || top() == Frame::Child || top() == Frame::Root || top() == Frame::Skip) {
      if (top() == Frame::Dir && (key_ == "sz" || key_ == "at" || key_ == "mt")) return false;
      if (top() == Frame::Child && (key_ == "n" || key_ == "s" || key_ == "d")) return false;
      if (top() == Frame::Root && key_ == "dirs") return false;
      return skip_start(false);
    }
    return false;  // a root, a stored folder or a child that is not an object
  }

  bool end_array() override {
    const Frame f = top();
    pop();
    if (f == Frame::Skip) return skip_end();
    return f == Frame::Children || f == Frame::Deep;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Frame : uint8_t { None, Root, Dirs, Dir, Children, Child, Deep, Skip };
  enum class Kind : uint8_t { Null, Bool, Unsigned, Other };
  enum : unsigned { kDirs = 1, kSz = 2, kAt = 4, kMt = 8, kCh = 16, kName = 32, kSize = 64, kFolder = 128, kDeep = 256 };

  Frame top() const { return frames_.empty() ? Frame::None : frames_.back(); }

  bool push(Frame f) {
    if (frames_.size() >= static_cast<size_t>(base::kMaxJsonDepth)) return false;
    frames_.push_back(f);
    if (f == Frame::Root || f == Frame::Dir || f == Frame::Child) frame_keys_.emplace_back();
    return true;
  }

  void pop() {
    const Frame f = top();
    if (f == Frame::Root || f == Frame::Dir || f == Frame::Child) frame_keys_.pop_back();
    if (!frames_.empty()) frames_.pop_back();
  }

  bool mark(unsigned bit) {
    seen_ |= bit;
    return true;
  }

  bool skip_start(bool object) {
    if (!push(Frame::Skip)) return false;
    skip_is_object_.push_back(object);
    if (object) skip_keys_.emplace_back();
    return true;
  }

  bool skip_end() {
    if (skip_is_object_.back()) skip_keys_.pop_back();
    skip_is_object_.pop_back();
    return true;
  }

  // A scalar: where the index expects one it must have the right type;
  // elsewhere it is read over.
  bool value(Kind kind, uint64_t v) {
    switch (top()) {
      case Frame::Root:
        return key_ != "dirs";
      case Frame::Dirs:
      case Frame::Children:
        return false;  // a stored folder or a child that is not an object
      case Frame::Deep:
        // Bytes at each of the deepest levels: one number a level, no more
        // levels than a walk counts.
        if (kind != Kind::Unsigned || dir_.deep.size() > scan::kMaxDepth) return false;
        dir_.deep.push_back(v);
        return true;
      case Frame::Dir:
        if (key_ == "sz") return kind == Kind::Unsigned && (dir_.sz = v, mark(kSz));
        if (key_ == "at") return kind == Kind::Unsigned && (dir_.at = v, mark(kAt));
        if (key_ == "mt") return kind == Kind::Unsigned && (dir_.mt = v, mark(kMt));
        if (key_ == "ch") return kind == Kind::Null && mark(kCh);
        if (key_ == "dp") return false;
        return true;
      case Frame::Child:
        if (key_ == "n") return false;
        if (key_ == "s") return kind == Kind::Unsigned && (child_.s = v, mark(kSize));
        if (key_ == "d") return kind == Kind::Bool && (child_.d = v != 0, mark(kFolder));
        return true;
      case Frame::Skip:
        return true;
      case Frame::None:
        return false;  // the file is not an object
    }
    return false;
  }

  std::vector<Frame> frames_;
  std::vector<std::unordered_set<std::string>> frame_keys_;  // Root, Dir and Child frames
  std::vector<std::unordered_set<std::string>> skip_keys_;   // objects read over
  std::vector<bool> skip_is_object_;
  std::string key_;      // the last key of the innermost Root, Dir or Child frame
  std::string dir_key_;  // the folder being read
  CachedDir dir_;
  PrescanChild child_;
  unsigned seen_ = 0;
  bool done_ = false;
};

}  // namespace

std::optional<Cache> parse_cache(std::string_view bytes) {
  CacheReader reader;
  const bool ok = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &reader, nlohmann::json::input_format_t::json,
                                            /*strict=*/true);
  if (!ok || !reader.finished()) return std::nullopt;
  return std::move(reader.cache);
}

std::string cache_json(const Cache& cache) {
  std::string out = "{\"dirs\":{";
  bool first = true;
  for (const auto& [key, d] : cache.dirs) {
    if (!first) out.push_back(',');
    first = false;
    out += base::dump_json(base::text(key));
    base::Json o = base::Json::object();
    o["sz"] = d.sz;
    o["at"] = d.at;
    o["mt"] = d.mt;
    if (d.deep_known) o["dp"] = d.deep;
    if (d.ch) {
      base::Json arr = base::Json::array();
      for (const auto& c : *d.ch) {
        base::Json k = base::Json::object();
        k["n"] = base::text(c.n);
        k["s"] = c.s;
        if (c.d) k["d"] = true;
        arr.push_back(std::move(k));
      }
      o["ch"] = std::move(arr);
    }
    out.push_back(':');
    out += base::dump_json(o);
  }
  out += "}}";
  return out;
}

}  // namespace prescan
