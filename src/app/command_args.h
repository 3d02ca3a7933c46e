// Decoding of the page's arguments. Each reader fails with the shell's
// argument error, which names the command and the key.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace commands {

base::Result<bool> arg_bool(const std::string& cmd, const base::Json& args, const char* key);
base::Result<std::string> arg_text(const std::string& cmd, const base::Json& args, const char* key);
base::Result<std::vector<std::string>> arg_texts(const std::string& cmd, const base::Json& args, const char* key);
// Missing or null: no list.
base::Result<std::optional<std::vector<std::string>>> arg_optional_texts(const std::string& cmd,
                                                                         const base::Json& args,
                                                                         const char* key);

}  // namespace commands
