// A JSON-lines driver over the command dispatcher, for tests and benchmarks.
// Each line on standard input is one request:
//   {"id":1,"cmd":"get_disk_status","args":{}}
// Each answer and each emitted event is one line on standard output:
//   {"id":1,"ok":<result>}   {"id":1,"error":"text"}   {"event":"name","payload":<json>}
// It waits for every async command to answer before it exits at end of input.
//
// Background threads (the size index and the free-space monitor) start only
// when TOLVA_HEADLESS_BACKGROUND=1. TOLVA_HEADLESS_INDEX_DELAY_MS then
// replaces the index's two-minute first wait, so a test in another process
// (which cannot share a fake clock) sees a burst within a second.
// TOLVA_HEADLESS_DOCKER names the only Docker tool it may run (tests, and
// the benchmarks' runs with and without a client).
// TOLVA_HEADLESS_PEAK_MEMORY=1 adds a last line {"peakMemoryKiB":N}: the
// driver's own peak resident memory (VmHWM), for the benchmarks; the tools it
// ran are not in it. TOLVA_HEADLESS_TIMES=1 adds, after each answer, a line
// {"id":<id>,"seconds":S}: the time from the request's dispatch to its
// answer, which the benchmarks set beside the driver's whole run (the
// program's own start-up is no part of a command a window sends).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "app/commands.h"
#include "app/monitor.h"
#include "app/prescan_burst.h"
#include "app/setup.h"
#include "base/json.h"
#include "finders/docker_data.h"
#include "platform/headless/headless.h"

namespace {

std::mutex g_out_mu;

void print_line(const base::Json& j) {
  std::lock_guard<std::mutex> lock(g_out_mu);
  std::string line = base::dump_json(j);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

// An answer is the dispatcher's own compact JSON text: it goes out as it is,
// not parsed and written again (a scan's answer runs to megabytes). Text that
// would break the one-line framing goes out as a JSON string instead.
void print_answer(const base::Json& id, const std::string& out) {
  if (out.empty() || out.find('\n') != std::string::npos) {
    print_line(base::Json{{"id", id}, {"ok", out}});
    return;
  }
  std::string head = "{\"id\":" + base::dump_json(id) + ",\"ok\":";
  std::lock_guard<std::mutex> lock(g_out_mu);
  std::fwrite(head.data(), 1, head.size(), stdout);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite("}\n", 1, 2, stdout);
  std::fflush(stdout);
}

// VmHWM of /proc/self/status in KiB; 0 when it cannot be read.
uint64_t own_peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

}  // namespace

int main() {
  if (!std::getenv("HOME")) {
    std::fputs("tolva-headless: HOME is not set\n", stderr);
    return 2;
  }
  auto recorder = platform::headless::install();
  recorder->on_event = [](const platform::headless::Event& e) {
    base::Json j = base::Json::object();
    j["event"] = e.name;
    base::Json payload = base::parse_json(e.payload);
    j["payload"] = payload.is_discarded() ? base::Json(e.payload) : payload;
    print_line(j);
  };

  // Tests put a fake Docker in place of the three fixed install locations,
  // and it is the only one: none is looked for on the search path (a path
  // that does not exist gives a machine without a client).
  if (const char* docker = std::getenv("TOLVA_HEADLESS_DOCKER"); docker && *docker) {
    docker_data::set_locations_for_test({docker});
    auto find = platform::services().find_installed_tool;
    platform::services().find_installed_tool = [find](const std::string& name) -> std::optional<std::string> {
      if (name == "docker" || !find) return std::nullopt;
      return find(name);
    };
  }

  app::App app;
  app::load_managed_state(app);
  if (const char* bg = std::getenv("TOLVA_HEADLESS_BACKGROUND"); bg && std::string(bg) == "1") {
    const char* delay = std::getenv("TOLVA_HEADLESS_INDEX_DELAY_MS");
    if (delay && *delay) {
      prescan::start_index_thread(app, std::chrono::milliseconds(std::strtoll(delay, nullptr, 10)));
    } else {
      prescan::start_index_thread(app);
    }
    monitor::start_monitor_thread(app);
  }

  const char* times_env = std::getenv("TOLVA_HEADLESS_TIMES");
  const bool times = times_env && std::string(times_env) == "1";
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    base::Json req = base::parse_json(line);
    base::Json id = nullptr;
    if (req.is_object() && req.contains("id")) id = req["id"];
    if (!req.is_object() || !req.contains("cmd") || !req["cmd"].is_string()) {
      print_line(base::Json{{"id", id}, {"error", "bad request: expected {\"id\":..,\"cmd\":\"..\",\"args\":{..}}"}});
      continue;
    }
    std::string cmd = req["cmd"].get<std::string>();
    base::Json args = req.contains("args") ? req["args"] : base::Json::object();
    const auto sent = std::chrono::steady_clock::now();
    bool handled = commands::dispatch_command(app, cmd, args, [id, sent, times](bool ok, const std::string& out) {
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
      if (ok) print_answer(id, out);
      else print_line(base::Json{{"id", id}, {"error", out}});
      if (times) print_line(base::Json{{"id", id}, {"seconds", took.count()}});
    });
    if (!handled) print_line(base::Json{{"id", id}, {"error", commands::not_found_text(cmd)}});
  }
  commands::wait_for_tasks();
  if (const char* peak = std::getenv("TOLVA_HEADLESS_PEAK_MEMORY"); peak && std::string(peak) == "1")
    print_line(base::Json{{"peakMemoryKiB", own_peak_kib()}});
  return 0;
}
