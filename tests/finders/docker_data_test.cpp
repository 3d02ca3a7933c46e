#include "finders/docker_data.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "platform/linux/linux.h"
#include "platform/platform.h"
#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

TEST(DockerParseSize, DecimalUnits) {
  struct Case {
    const char* text;
    uint64_t bytes;
  } cases[] = {
      {"1.2GB", 1200000000ULL}, {"523kB", 523000ULL},     {"0B", 0},          {"100", 100},
      {"12.5 MB", 12500000ULL}, {"1.5GiB", 0},            {"", 0},            {"abc", 0},
      {" 2TB ", 2000000000000ULL}, {"1e3MB", 0},          {"-5MB", 0},        {"99999999999TB", UINT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(docker_data::parse_size(c.text), c.bytes) << c.text;
}

class DockerTest : public ::testing::Test {
 protected:
  // An engine is named, so the client is asked (see the reachability table).
  support::ScopedEnv engine{"DOCKER_HOST", "unix:///nonexistent/docker.sock"};

  void SetUp() override { docker_data::set_locations_for_test({"/nonexistent/docker", tools.bin_dir() + "/docker"}); }
  void TearDown() override { docker_data::set_locations_for_test({}); }

  // A docker that answers the two queries and the prunes with recorded output.
  void fake_docker(const std::string& df, const std::string& images, const std::string& prune = "",
                   int df_status = 0) {
    tools.add_script("docker",
                     "case \"$1 $2\" in\n"
                     "  'system df') printf '%s' '" + df + "'; exit " + std::to_string(df_status) + ";;\n"
                     "  'images --filter') printf '%s' '" + images + "';;\n"
                     "  'image prune'|'builder prune') printf '%s' '" + prune + "';;\n"
                     "esac\n");
  }

  support::FakeTools tools;
};

TEST_F(DockerTest, FindsBuildCacheAndDanglingImages) {
  fake_docker(
      "{\"Type\":\"Images\",\"Reclaimable\":\"3GB (50%)\"}\nnot json\n"
      "{\"Type\":\"Build Cache\",\"Reclaimable\":\"1.2GB (100%)\"}\n"
      "{\"Type\":\"Build Cache\",\"Reclaimable\":\"9GB\"}\n",
      "{\"Size\":\"100MB\"}\n{\"Size\":\"100MB\"}\r\n{\"Size\":\"100MB\"}\n{\"Size\":5}\n");
  auto [cache, dangling] = docker_data::reclaimable();
  EXPECT_EQ(cache, 1200000000ULL);
  EXPECT_EQ(dangling, 300000000ULL);

  scan::CategoryData data = docker_data::scan_docker_data();
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[0].category_name, "Docker Build Cache");
  EXPECT_EQ(data.items[0].path, "docker://builder");
  EXPECT_EQ(data.items[0].reclaim, scan::Reclaim::Costly);
  ASSERT_EQ(data.items[0].sub_items.size(), 1u);
  EXPECT_EQ(data.items[0].sub_items[0].name, "Docker Build Cache");
  EXPECT_EQ(data.items[0].sub_items[0].path, "docker://builder");
  EXPECT_EQ(data.items[0].sub_items[0].type, "directory");
  EXPECT_EQ(data.items[1].category_name, "Unused Docker Images");
  EXPECT_EQ(data.items[1].reclaim, scan::Reclaim::Free);
  EXPECT_EQ(data.size, 1500000000ULL);
  EXPECT_EQ(tools.calls("docker")[0], (std::vector<std::string>{"system", "df", "--format", "{{json .}}"}));
  EXPECT_EQ(tools.calls("docker")[1],
            (std::vector<std::string>{"images", "--filter", "dangling=true", "--format", "{{json .}}"}));
}

TEST_F(DockerTest, SizesSaturateInsteadOfWrapping) {
  // 2^63 bytes twice: a wrapped sum would be 0 and the finding would vanish.
  fake_docker("{\"Type\":\"Build Cache\",\"Reclaimable\":\"9223372036854775808B\"}\n",
              "{\"Size\":\"9223372036854775808B\"}\n{\"Size\":\"9223372036854775808B\"}\n");
  auto [cache, dangling] = docker_data::reclaimable();
  EXPECT_EQ(cache, uint64_t{1} << 63);
  EXPECT_EQ(dangling, UINT64_MAX);
  scan::CategoryData data = docker_data::scan_docker_data();
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[1].size, UINT64_MAX);
  EXPECT_EQ(data.size, UINT64_MAX);
}

TEST_F(DockerTest, EmptyCacheLeavesOnlyTheImages) {
  fake_docker("{\"Type\":\"Build Cache\",\"Reclaimable\":\"0B\"}\n", "{\"Size\":\"5MB\"}\n");
  auto data = docker_data::scan_docker_data();
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.items[0].category_name, "Unused Docker Images");
  EXPECT_EQ(data.size, 5000000u);
}

TEST_F(DockerTest, AFailingOrMissingDockerGivesNothing) {
  fake_docker("{\"Type\":\"Build Cache\",\"Reclaimable\":\"1GB\"}\n", "{\"Size\":\"5MB\"}\n", "", 1);
  EXPECT_TRUE(docker_data::scan_docker_data().items.empty());
  EXPECT_EQ(tools.calls("docker").size(), 1u) << "the image query is skipped after a failed cache query";

  tools.add("docker", "\xFF\xFE not text\n");
  EXPECT_TRUE(docker_data::scan_docker_data().items.empty());

  docker_data::set_locations_for_test({"/nonexistent/a", "/nonexistent/b"});
  EXPECT_TRUE(docker_data::scan_docker_data().items.empty());
  auto cleaned = docker_data::clean("docker://builder");
  ASSERT_FALSE(cleaned.ok());
  EXPECT_EQ(cleaned.error(), "Docker didn't respond. Start Docker Desktop, then clean again.");
}

// Debian, Ubuntu and Fedora install docker in /usr/bin: on Linux it is also
// looked up on the search path (absolute folders only) when none of the fixed
// locations has it; macOS looks nowhere else.
TEST_F(DockerTest, LinuxAlsoFindsDockerOnTheSearchPath) {
  fake_docker("{\"Type\":\"Build Cache\",\"Reclaimable\":\"1GB\"}\n", "");
  docker_data::set_locations_for_test({"/nonexistent/a"});
  support::ScopedEnv path("PATH", "relative/bin:" + tools.bin_dir());
  EXPECT_EQ(platform::services().find_installed_tool("docker"), tools.bin_dir() + "/docker");
  auto found = docker_data::scan_docker_data();
  ASSERT_EQ(found.items.size(), 1u);
  EXPECT_EQ(found.items[0].size, 1000000000u);

  // Only absolute folders count: a docker in a relative one is not run.
  support::ScopedEnv relative("PATH", "bin");
  char buf[4096];
  std::string here = ::getcwd(buf, sizeof buf) ? buf : "/";
  ASSERT_EQ(::chdir(tools.bin_dir().c_str()), 0);
  ASSERT_EQ(::chdir(".."), 0);
  const size_t runs = tools.calls("docker").size();
  EXPECT_TRUE(docker_data::scan_docker_data().items.empty());
  ASSERT_EQ(::chdir(here.c_str()), 0);

  // macOS: the fixed locations only.
  support::ScopedEnv again("PATH", tools.bin_dir());
  auto saved = platform::services().find_installed_tool;
  platform::services().find_installed_tool = nullptr;
  EXPECT_TRUE(docker_data::scan_docker_data().items.empty());
  platform::services().find_installed_tool = saved;
  EXPECT_EQ(tools.calls("docker").size(), runs);
}

// A Unix socket bound at `path`: listening (a connection is accepted into
// its queue), or closed again, which leaves the file behind as an engine that
// ended does, and refuses.
class Socket {
 public:
  Socket(const std::string& path, bool listening) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), std::min(path.size(), sizeof addr.sun_path - 1));
    EXPECT_EQ(::bind(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << path;
    EXPECT_EQ(::listen(fd_, 8), 0);
    if (!listening) close();
  }
  ~Socket() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// The client is asked only where an engine may answer; elsewhere the step
// gives what a client that reaches no engine gives, without starting it.
TEST(DockerReachability, TheClientIsAskedOnlyWhereAnEngineMayAnswer) {
  struct Case {
    const char* name;
    // Makes the machine's state: the home, the config folder named by
    // DOCKER_CONFIG, the runtime folder and the system socket's path.
    std::function<void(support::FakeHome& h, const std::string& config, const std::string& runtime,
                       const std::string& system_socket, std::vector<std::unique_ptr<Socket>>& sockets)>
        make;
    bool use_docker_config;  // DOCKER_CONFIG names `config`, else it is unset
    std::vector<std::pair<const char*, const char*>> env;
    bool reachable;
  };
  using Sockets = std::vector<std::unique_ptr<Socket>>;
  auto nothing = [](support::FakeHome&, const std::string&, const std::string&, const std::string&, Sockets&) {};
  auto config_file = [](const char* text) {
    return [text](support::FakeHome& h, const std::string&, const std::string&, const std::string&, Sockets&) {
      h.file(".docker/config.json", text);
    };
  };
  auto socket_at = [](std::function<std::string(support::FakeHome&, const std::string&, const std::string&)> where,
                      bool listening) {
    return [where, listening](support::FakeHome& h, const std::string&, const std::string& runtime,
                              const std::string& system_socket, Sockets& sockets) {
      sockets.push_back(std::make_unique<Socket>(where(h, runtime, system_socket), listening));
    };
  };
  auto system = [](support::FakeHome&, const std::string&, const std::string& s) { return s; };
  auto rootless = [](support::FakeHome&, const std::string& runtime, const std::string&) {
    return runtime + "/docker.sock";
  };
  auto desktop = [](support::FakeHome& h, const std::string&, const std::string&) {
    return h.dir(".docker/desktop") + "/docker.sock";
  };
  const Case cases[] = {
      {"nothing at all", nothing, false, {}, false},
      {"DOCKER_HOST", nothing, false, {{"DOCKER_HOST", "tcp://10.0.0.2:2376"}}, true},
      {"DOCKER_HOST empty", nothing, false, {{"DOCKER_HOST", ""}}, false},
      {"DOCKER_CONTEXT", nothing, false, {{"DOCKER_CONTEXT", "remote"}}, true},
      {"DOCKER_CONTEXT empty", nothing, false, {{"DOCKER_CONTEXT", ""}}, false},
      {"a current context in ~/.docker", config_file(R"({"auths":{},"currentContext":"desktop-linux"})"), false, {},
       true},
      {"an empty current context", config_file(R"({"currentContext":""})"), false, {}, false},
      {"a current context that is not text", config_file(R"({"currentContext":7})"), false, {}, false},
      {"a config without a context", config_file(R"({"auths":{}})"), false, {}, false},
      {"a config that is not JSON", config_file(R"({"currentContext":"desktop-linux")"), false, {}, false},
      {"a context in DOCKER_CONFIG",
       [](support::FakeHome&, const std::string& config, const std::string&, const std::string&, Sockets&) {
         support::write_file(config + "/config.json", R"({"currentContext":"colima"})");
       },
       true, {}, true},
      {"DOCKER_CONFIG names another folder than ~/.docker", config_file(R"({"currentContext":"desktop-linux"})"),
       true, {}, false},
      {"the system socket listening", socket_at(system, true), false, {}, true},
      {"the system socket left by an engine that ended", socket_at(system, false), false, {}, false},
      {"a plain file at the system socket's place",
       [](support::FakeHome&, const std::string&, const std::string&, const std::string& s, Sockets&) {
         support::write_file(s, "");
       },
       false, {}, false},
      {"a rootless engine's socket listening", socket_at(rootless, true), false, {}, true},
      {"a rootless engine's socket left behind", socket_at(rootless, false), false, {}, false},
      {"the desktop engine's socket listening", socket_at(desktop, true), false, {}, true},
      {"the desktop engine's socket left behind", socket_at(desktop, false), false, {}, false},
  };

  const auto linux_check = platform::services().docker_engine_may_answer;
  ASSERT_TRUE(linux_check) << "Linux looks for an engine before asking the client";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::FakeHome h;
    support::FakeTools tools;
    support::TempDir config, runtime, system_dir;
    const std::string system_socket = system_dir.path() + "/docker.sock";
    Sockets sockets;
    c.make(h, config.path(), runtime.path(), system_socket, sockets);
    support::ScopedEnv host("DOCKER_HOST", std::nullopt), context("DOCKER_CONTEXT", std::nullopt);
    support::ScopedEnv config_env("DOCKER_CONFIG",
                                  c.use_docker_config ? std::optional<std::string>(config.path()) : std::nullopt);
    support::ScopedEnv runtime_env("XDG_RUNTIME_DIR", runtime.path());
    std::vector<std::unique_ptr<support::ScopedEnv>> env;
    for (auto [name, value] : c.env) env.push_back(std::make_unique<support::ScopedEnv>(name, value));
    // The system's own socket is replaced by the case's.
    platform::services().docker_engine_may_answer = [&] {
      auto places = platform::linux_os::docker_places();
      EXPECT_EQ(places.sockets.front(), "/var/run/docker.sock");
      places.sockets.front() = system_socket;
      return platform::linux_os::docker_engine_may_answer(places);
    };
    // A client that answers as the real one does: with the engine's figures
    // where one is there, else that it cannot connect.
    docker_data::set_locations_for_test({tools.bin_dir() + "/docker"});
    tools.add_script("docker", std::string(c.reachable ? "" : "echo 'Cannot connect to the Docker daemon' >&2; exit 1\n") +
                                   "case \"$1\" in\n"
                                   "  system) echo '{\"Type\":\"Build Cache\",\"Reclaimable\":\"2GB (100%)\"}';;\n"
                                   "  images) echo '{\"Size\":\"5MB\"}';;\n"
                                   "esac\n");
    const scan::CategoryData checked = docker_data::scan_docker_data();
    EXPECT_EQ(tools.calls("docker").size(), c.reachable ? 2u : 0u);
    // Asked without the check, the client gives the same findings.
    platform::services().docker_engine_may_answer = nullptr;
    const scan::CategoryData asked = docker_data::scan_docker_data();
    EXPECT_EQ(tools.calls("docker").size(), c.reachable ? 4u : 1u);
    EXPECT_EQ(base::dump_json(scan::to_json(checked)), base::dump_json(scan::to_json(asked)));
    EXPECT_EQ(checked.items.size(), c.reachable ? 2u : 0u);
    platform::services().docker_engine_may_answer = linux_check;
    docker_data::set_locations_for_test({});
  }
}

TEST_F(DockerTest, CleanRunsThePruneAndReadsTheReclaimedLine) {
  fake_docker("", "", "Deleted build cache objects:\nabc\n\nTotal reclaimed space: 1.5GB\n");
  auto freed = docker_data::clean("docker://builder");
  ASSERT_TRUE(freed.ok());
  EXPECT_EQ(*freed, 1500000000ULL);
  freed = docker_data::clean("docker://dangling-images");
  ASSERT_TRUE(freed.ok());
  EXPECT_EQ(tools.calls("docker"),
            (support::Calls{{"builder", "prune", "-f"}, {"image", "prune", "-f"}}));

  fake_docker("", "", "nothing to prune\n");
  freed = docker_data::clean("docker://builder");
  ASSERT_TRUE(freed.ok());
  EXPECT_EQ(*freed, 0u);

  for (const char* bad : {"docker://builder/", "docker://", "docker://volumes"}) {
    auto r = docker_data::clean(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "Unrecognised Docker item.");
  }
}

TEST_F(DockerTest, AHangingDockerIsKilledWithItsGroup) {
  std::string pidfile = tools.bin_dir() + "/grandchild.pid";
  tools.add_script("docker", "/bin/sleep 30 & echo $! > '" + pidfile + "'; wait");
  auto out = docker_data::docker({"system", "df"}, 1);
  EXPECT_FALSE(out);
  std::string pid = support::read_text(pidfile);
  ASSERT_FALSE(pid.empty());
  // The grandchild was killed with the group (give the kernel a moment). Its
  // new parent may be slow to reap it, so a zombie counts as gone.
  auto dead = [](int p) {
    if (kill(p, 0) != 0) return true;
    std::string stat = support::read_text("/proc/" + std::to_string(p) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
  };
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    gone = dead(std::stoi(pid));
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
