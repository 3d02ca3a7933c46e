// The JSON boundary: the page's message, the dispatcher's argument readers,
// the state files' readers and the text made for the page, on any bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/command_args.h"
#include "app/monitor.h"
#include "app/page_calls.h"
#include "app/prescan.h"
#include "app/volumes.h"
#include "base/json.h"
#include "context/permissions.h"

namespace {

// Tries every key with every reader, whatever type the value has, so each reader also meets values
// of the wrong kind.
void read_arguments(const base::Json& args) {
  for (const char* key : {"paths", "trashPaths", "keepPaths", "ids", "names", "path", "url", "enabled",
                          "skipNodeModules", "scanSnapshots", "ignoreSystemWriteFailures"}) {
    // Strings that were accepted are written out again, since text that was read without trouble
    // could still fail when dumped.
    if (auto t = commands::arg_texts("clean_files", args, key)) {
      for (const auto& s : *t) (void)base::dump_json(base::text(s));
    }
    (void)commands::arg_optional_texts("clean_files", args, key);
    (void)commands::arg_bool("start_scan", args, key);
    if (auto s = commands::arg_text("explore_path", args, key)) (void)base::dump_json(base::text(*s));
  }
  (void)base::dump_json(args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built with an explicit size, so NUL bytes stay part of the input.
  const std::string text(reinterpret_cast<const char*>(data), size);
  context::Call call;
  base::Json args;
  if (page_calls::parse_message(text, "0123456789abcdef", call, args)) read_arguments(args);
  base::Json j = base::parse_json(text);
  // The same bytes are read again as plain JSON, which lets inputs that are no valid message still
  // reach the argument readers.
  if (!j.is_discarded()) read_arguments(j);
  (void)base::dump_json(base::text(text));
  (void)prescan::parse_config(text);
  (void)prescan::parse_cache(text);
  (void)monitor::parse_config(text);
  (void)volumes::parse_selection(text);
  return 0;
}
