#include "app/command_args.h"

namespace commands {

namespace {

base::Error arg_error(const std::string& cmd, const char* key, const std::string& detail) {
  return base::err("invalid args `" + std::string(key) + "` for command `" + cmd + "`: " + detail);
}

const base::Json* find(const base::Json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Texts name files, folders and items. The system reads a name only up to
// a NUL while every check here reads all of it, so "kept\0" would pass the
// keep list and protection rules yet act on "kept": such a text is refused.
constexpr const char* kNulText = "invalid value: a text holding a NUL character";

bool holds_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

base::Result<std::vector<std::string>> texts_of(const std::string& cmd, const base::Json& v, const char* key) {
  if (!v.is_array()) return arg_error(cmd, key, "invalid type: expected a list of strings");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) return arg_error(cmd, key, "invalid type: expected a list of strings");
    out.push_back(e.get<std::string>());
    if (holds_nul(out.back())) return arg_error(cmd, key, kNulText);
  }
  return out;
}

}  // namespace

base::Result<bool> arg_bool(const std::string& cmd, const base::Json& args, const char* key) {
  const base::Json* v = find(args, key);
  if (!v) return arg_error(cmd, key, "command " + cmd + " missing required key " + key);
  if (!v->is_boolean()) return arg_error(cmd, key, "invalid type: expected a boolean");
  return v->get<bool>();
}

base::Result<std::string> arg_text(const std::string& cmd, const base::Json& args, const char* key) {
  const base::Json* v = find(args, key);
  if (!v) return arg_error(cmd, key, "command " + cmd + " missing required key " + key);
  if (!v->is_string()) return arg_error(cmd, key, "invalid type: expected a string");
  std::string text = v->get<std::string>();
  if (holds_nul(text)) return arg_error(cmd, key, kNulText);
  return text;
}

base::Result<std::vector<std::string>> arg_texts(const std::string& cmd, const base::Json& args, const char* key) {
  const base::Json* v = find(args, key);
  if (!v) return arg_error(cmd, key, "command " + cmd + " missing required key " + key);
  return texts_of(cmd, *v, key);
}

base::Result<std::optional<std::vector<std::string>>> arg_optional_texts(const std::string& cmd,
                                                                         const base::Json& args,
                                                                         const char* key) {
  const base::Json* v = find(args, key);
  if (!v || v->is_null()) return std::optional<std::vector<std::string>>();
  auto list = texts_of(cmd, *v, key);
  if (!list) return base::err(list.error());
  return std::optional<std::vector<std::string>>(std::move(list).value());
}

}  // namespace commands
