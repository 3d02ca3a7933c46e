// The background services' rows of the dispatcher: argument keys, answers
// as JSON, rejections passed through unchanged.
#include <condition_variable>

#include "app/commands.h"
#include "app/setup.h"
#include "services_env.h"

namespace {

using services_test::ServicesEnv;

class ServiceCommands : public ServicesEnv {
 protected:
  app::App app;
  void SetUp() override {
    ServicesEnv::SetUp();
    app::load_managed_state(app);
  }
  // (ok, json or error) of one call; waits for an async answer.
  std::pair<bool, std::string> call(const std::string& name, const std::string& args_json = "{}") {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<std::pair<bool, std::string>> got;
    bool handled =
        commands::dispatch_command(app, name, base::parse_json(args_json), [&](bool ok, const std::string& out) {
          std::lock_guard<std::mutex> lock(mu);
          got.emplace(ok, out);
          cv.notify_all();
        });
    EXPECT_TRUE(handled) << name;
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return got.has_value(); });
    return *got;
  }
};

TEST_F(ServiceCommands, RowsAnswerAndReject) {
  fake_tool("df", "nothing useful");
  EXPECT_EQ(call("get_disk_status"), std::make_pair(false, std::string("Failed to parse disk status output")));
  fake_tool("df", df_output(1000, 500));
  EXPECT_EQ(
      call("get_disk_status"),
      std::make_pair(
          true, std::string(R"({"total":1024000,"free":512000,"used":512000,"percentageUsed":50.0,"purgeable":0})")));

  EXPECT_EQ(call("get_monitor_config").second.rfind("{\"monitorEnabled\":false,", 0), 0u);
  auto missing = call("set_monitor_config");
  EXPECT_FALSE(missing.first);
  EXPECT_NE(missing.second.find("enabled"), std::string::npos);
  auto on = call("set_monitor_config", R"({"enabled":true})");
  EXPECT_TRUE(on.first) << on.second;
  EXPECT_EQ(on.second.rfind("{\"monitorEnabled\":true,", 0), 0u);

  EXPECT_EQ(call("has_full_disk_access"), std::make_pair(true, std::string("true")));
  EXPECT_EQ(call("open_full_disk_access_settings"),
            std::make_pair(false, std::string("Could not open System Settings: This system has no Full Disk Access "
                                              "setting.")));
  EXPECT_EQ(call("explorer_roots"), std::make_pair(true, base::dump_json(base::Json::array({home}))));

  EXPECT_EQ(call("set_selected_volumes", R"({"paths":["/Volumes/Nope"]})"), std::make_pair(true, std::string("null")));
  EXPECT_FALSE(call("set_selected_volumes", R"({"paths":"/Volumes/Nope"})").first);
  auto list = base::parse_json(call("list_volumes").second);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["path"], "/");
  EXPECT_EQ(list[0]["isStartup"], true);

  auto explored = call("explore_path", R"({"path":""})");
  ASSERT_TRUE(explored.first) << explored.second;
  EXPECT_EQ(base::parse_json(explored.second)["path"], home);
  EXPECT_FALSE(call("explore_path", "{}").first);
  commands::wait_for_tasks();
}

}  // namespace
