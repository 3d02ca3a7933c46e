#include "platform/linux/desktop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "base/atomic_file.h"
#include "base/tool_runner.h"

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    char tmpl[] = "/tmp/tolva-desktop-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(Autostart, EntryStartsTheProgramHidden) {
  TempDir t;
  setenv("XDG_CONFIG_HOME", t.path.c_str(), 1);
  using namespace platform::linux_os;
  EXPECT_EQ(*autostart_entry_path(), t.path + "/autostart/com.tolva.app.desktop");
  EXPECT_FALSE(*autostart_is_enabled());
  EXPECT_TRUE(autostart_disable().ok());  // nothing to remove is fine
  ASSERT_TRUE(autostart_enable("/opt/my apps/tolva").ok());
  EXPECT_TRUE(*autostart_is_enabled());
  auto text = base::read_file(*autostart_entry_path());
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nExec=\"/opt/my apps/tolva\" --hidden\n"), std::string::npos);
  EXPECT_NE(text->find("Type=Application\n"), std::string::npos);
  ASSERT_TRUE(autostart_disable().ok());
  EXPECT_FALSE(*autostart_is_enabled());
  unsetenv("XDG_CONFIG_HOME");

  // Characters the Exec rules treat specially are escaped.
  std::string e = autostart_entry_text("/a\"b$c%d\\e");
  EXPECT_NE(e.find("Exec=\"/a\\\\\"b\\\\$c%%d\\\\\\\\e\" --hidden"), std::string::npos) << e;
}

TEST(Autostart, EntryIsValidAndNamedAfterTheApp) {
  TempDir t;
  setenv("XDG_CONFIG_HOME", t.path.c_str(), 1);
  ASSERT_TRUE(platform::linux_os::autostart_enable("/opt/my apps/tolva").ok());
  std::string path = *platform::linux_os::autostart_entry_path();
  unsetenv("XDG_CONFIG_HOME");
  auto text = base::read_file(path);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\nIcon=com.tolva.app\n"), std::string::npos) << *text;
  base::ToolOptions opt;
  opt.search_path = "/usr/bin:/bin";
  auto run = base::run_tool("desktop-file-validate", {path}, opt);
  ASSERT_TRUE(run.started) << "desktop-file-validate (desktop-file-utils) is missing: " << run.start_error;
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out + run.err, "");
}

TEST(Autostart, DesktopsTurningTheEntryOffAreHeard) {
  struct Case {
    const char* text;
    bool off;
  } cases[] = {
      {"[Desktop Entry]\nType=Application\nExec=tolva --hidden\n", false},
      {"[Desktop Entry]\nExec=tolva --hidden\nHidden=true\n", true},
      {"[Desktop Entry]\nExec=tolva --hidden\nHidden = true\n", true},
      {"[Desktop Entry]\nHidden=false\n", false},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", true},
      {"[Desktop Entry]\r\nX-GNOME-Autostart-enabled=false\r\n", true},
      {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", false},
      {"# Hidden=true\n[Desktop Entry]\nExec=tolva\n", false},
      {"[Desktop Entry]\nExec=tolva\n[Desktop Action x]\nHidden=true\n", false},
      {"[Desktop Entry]\nhidden=true\n", false},  // keys are case-sensitive
      {"[Desktop Entry]\nHidden=True\n", false},  // so are the boolean values
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::linux_os::autostart_entry_turned_off(c.text), c.off) << c.text;

  // The entry the desktop turned off reads as off, stays as it is, and the
  // user's own request in Tolva turns it back on.
  TempDir t;
  setenv("XDG_CONFIG_HOME", t.path.c_str(), 1);
  using namespace platform::linux_os;
  ASSERT_TRUE(autostart_enable("/usr/bin/tolva").ok());
  EXPECT_FALSE(*autostart_turned_off_by_user());
  std::string turned_off = *base::read_file(*autostart_entry_path()) + "Hidden=true\n";
  ASSERT_TRUE(base::write_file_atomic(*autostart_entry_path(), turned_off, 0644).ok());
  EXPECT_FALSE(*autostart_is_enabled());
  EXPECT_TRUE(*autostart_turned_off_by_user());
  EXPECT_EQ(*base::read_file(*autostart_entry_path()), turned_off);
  ASSERT_TRUE(autostart_enable("/usr/bin/tolva").ok());
  EXPECT_TRUE(*autostart_is_enabled());
  EXPECT_FALSE(*autostart_turned_off_by_user());
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Autostart, LineBreakInProgramPathAddsNoLine) {
  // A folder name may hold a line break; written raw it would end the Exec
  // line and start a key of its own.
  std::string e = platform::linux_os::autostart_entry_text("/opt/x\nExec=/bin/evil\r\tX");
  EXPECT_EQ(e.find("\nExec=/bin/evil"), std::string::npos) << e;
  EXPECT_EQ(e.find('\r'), std::string::npos) << e;
  EXPECT_NE(e.find("\nExec=\"/opt/x\\nExec=/bin/evil\\r\\tX\" --hidden\n"), std::string::npos) << e;
}

TEST(SingleInstance, SecondLaunchReachesTheFirst) {
  TempDir t;
  setenv("XDG_RUNTIME_DIR", t.path.c_str(), 1);
  using namespace platform::linux_os;
  auto dir = runtime_dir();
  ASSERT_TRUE(dir) << dir.error();
  struct stat st;
  ASSERT_EQ(stat(dir->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  auto first = acquire_instance_lock(*dir);
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->primary);
  auto second = acquire_instance_lock(*dir);  // a new descriptor: flock conflicts like another process
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->primary);

  std::thread sender([&] {
    EXPECT_TRUE(notify_primary(*second, {{"tolva", "--hidden"}, "/work", "launcher-token_TIME1234"}).ok());
  });
  auto launch = accept_second_launch(first->listen_fd);
  sender.join();
  ASSERT_TRUE(launch) << launch.error();
  EXPECT_EQ(launch->args, (std::vector<std::string>{"tolva", "--hidden"}));
  EXPECT_EQ(launch->cwd, "/work");
  EXPECT_EQ(launch->activation_token, "launcher-token_TIME1234");
  close(second->lock_fd);
  close(first->listen_fd);
  close(first->lock_fd);

  // Once the first instance is gone the lock is free again.
  auto third = acquire_instance_lock(*dir);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->primary);
  close(third->listen_fd);
  close(third->lock_fd);
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(SingleInstance, DeeplyNestedLaunchMessageIsHarmless) {
  // Any process of the user can write to the socket: a message nested deep,
  // followed by another key, must not take the running instance down.
  TempDir t;
  auto first = platform::linux_os::acquire_instance_lock(t.path);
  ASSERT_TRUE(first) << first.error();
  std::string msg = R"({"args":)" + std::string(300'000, '[') + std::string(300'000, ']') + R"(,"cwd":"/w"})" + "\n";
  std::thread sender([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, first->socket_path.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (size_t done = 0; done < msg.size();) {
      ssize_t n = send(fd, msg.data() + done, msg.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += size_t(n);
    }
    close(fd);
  });
  auto launch = platform::linux_os::accept_second_launch(first->listen_fd);
  sender.join();
  ASSERT_TRUE(launch);  // a later launch all the same; its content is dropped
  EXPECT_TRUE(launch->args.empty());
  close(first->listen_fd);
  close(first->lock_fd);
}

TEST(SingleInstance, RuntimeFolderOpenToOthersIsRefused) {
  TempDir t;
  std::string d = t.path + "/tolva";
  ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
  chmod(d.c_str(), 0777);
  setenv("XDG_RUNTIME_DIR", t.path.c_str(), 1);
  auto r = platform::linux_os::runtime_dir();
  EXPECT_FALSE(r);
  rmdir(d.c_str());
  ASSERT_EQ(symlink("/tmp", d.c_str()), 0);
  EXPECT_FALSE(platform::linux_os::runtime_dir());
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
