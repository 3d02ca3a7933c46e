// Runs the headless driver (build/tolva-headless) as the page would use the
// core: JSON requests in, answers and events out.
//
//   auto run = support::run_headless({start_scan_request}, {"HOME=" + h.home()});
//   const base::Json& results = run.answers.at(1)["ok"];
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"

namespace support {

struct HeadlessEvent {
  std::string name;
  base::Json payload;
};

struct HeadlessRun {
  bool exited_ok = false;          // the driver ran and exited 0
  std::string err;                 // its standard error (or why it did not start)
  std::map<int, base::Json> answers;  // request id -> {"id":..,"ok":..} or {"id":..,"error":..}
  std::vector<HeadlessEvent> events;  // in order

  std::vector<std::string> event_payload_texts(const std::string& name) const;
};

// One request: {"id":id,"cmd":cmd,"args":args}.
base::Json request(int id, const std::string& cmd, base::Json args = base::Json::object());

// `env` entries ("NAME=value") are added to the test process's environment;
// XDG_DATA_HOME is removed unless given, so the data folder and the Trash
// follow HOME.
HeadlessRun run_headless(const std::vector<base::Json>& requests, const std::vector<std::string>& env,
                         std::chrono::seconds timeout = std::chrono::seconds(120));

}  // namespace support
