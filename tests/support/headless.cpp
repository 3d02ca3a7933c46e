#include "support/headless.h"

#include "base/text.h"
#include "base/tool_runner.h"

namespace support {

std::vector<std::string> HeadlessRun::event_payload_texts(const std::string& name) const {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.name == name) out.push_back(e.payload.is_string() ? e.payload.get<std::string>() : e.payload.dump());
  return out;
}

base::Json request(int id, const std::string& cmd, base::Json args) {
  base::Json j = base::Json::object();
  j["id"] = id;
  j["cmd"] = cmd;
  j["args"] = std::move(args);
  return j;
}

HeadlessRun run_headless(const std::vector<base::Json>& requests, const std::vector<std::string>& env,
                         std::chrono::seconds timeout) {
  base::ToolOptions options;
  std::string input;
  for (const auto& r : requests) input += base::dump_json(r) + "\n";
  options.input = input;
  options.env = env;
  bool xdg_given = false;
  for (const auto& e : env) xdg_given = xdg_given || base::starts_with(e, "XDG_DATA_HOME=");
  if (!xdg_given) options.unset_env.push_back("XDG_DATA_HOME");
  options.timeout = timeout;
  base::ToolRun run = base::run_tool(TOLVA_HEADLESS_BIN, {}, options);

  HeadlessRun out;
  out.exited_ok = run.success();
  out.err = run.started ? run.err : run.start_error;
  for (const auto& line : base::split_lines(run.out)) {
    base::Json j = base::parse_json(line);
    if (!j.is_object()) continue;
    if (j.contains("event")) {
      out.events.push_back({j["event"].get<std::string>(), j.value("payload", base::Json())});
    } else if (j.contains("id") && j["id"].is_number_integer()) {
      out.answers[j["id"].get<int>()] = j;
    }
  }
  return out;
}

}  // namespace support
