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
#include "base/json.h"
#include "base/paths.h"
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
  EXPECT_NE(text->find("\nTryExec=/opt/my apps/tolva\n"), std::string::npos) << *text;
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

// The entry as the desktop reads it (GLib's key file and argument parser):
// TryExec and Exec name the program whatever its path holds, and GLib, like
// the session's autostart, passes the entry over once the program is gone.
TEST(Autostart, DesktopReadsTheProgramBackAndSkipsItOnceGone) {
  const char* reader = R"PY(
import json, sys
from gi.repository import GLib, Gio
kf = GLib.KeyFile()
kf.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)
ok, argv = GLib.shell_parse_argv(kf.get_string("Desktop Entry", "Exec").replace("%%", "%"))
try:
    loads = Gio.DesktopAppInfo.new_from_filename(sys.argv[1]) is not None
except TypeError:  # the constructor's NULL: the entry is passed over
    loads = False
print(json.dumps({"tryExec": kf.get_string("Desktop Entry", "TryExec"), "exec": argv, "loads": loads}))
)PY";
  struct Reading {
    std::string try_exec;
    std::vector<std::string> exec;
    bool loads = false;
  };
  auto read_back = [&](const std::string& entry) {
    base::ToolOptions opt;
    opt.search_path = "/usr/bin:/bin";
    auto run = base::run_tool("python3", {"-c", reader, entry}, opt);
    EXPECT_TRUE(run.started) << run.start_error;
    EXPECT_EQ(run.exit_code, 0) << "python3-gi reads the entry: " << run.err;
    Reading r;
    auto j = base::parse_json(run.out);
    if (!j.is_object()) return r;
    r.try_exec = j.value("tryExec", "");
    r.exec = j.value("exec", std::vector<std::string>{});
    r.loads = j.value("loads", false);
    return r;
  };
  // Folder and file names under a temporary folder. GLib's loader looks for
  // Exec's program before it undoes the doubled '%', so it passes over an
  // entry whose program path holds one, program or not.
  struct Case {
    std::string name;
    bool loads;
  } cases[] = {
      {"my apps/tolva", true},         {"a\"b$c\\e`f/tolva", true},     {"line\nbreak/tolva", true},
      {"tab\there/tolva", true},       {"ends in a blank /tolva ", true}, {"caf\u00e9/tolva", true},
      {"100%d/%u %f/tolva", false},
  };
  for (const auto& [name, loads] : cases) {
    TempDir t;
    setenv("XDG_CONFIG_HOME", t.path.c_str(), 1);
    std::string program = t.path + "/" + name;
    ASSERT_TRUE(base::make_dirs(base::parent(program), 0755).ok()) << name;
    ASSERT_TRUE(base::write_file_atomic(program, "#!/bin/sh\n", 0755).ok()) << name;
    ASSERT_TRUE(platform::linux_os::autostart_enable(program).ok()) << name;
    std::string entry = *platform::linux_os::autostart_entry_path();
    unsetenv("XDG_CONFIG_HOME");
    Reading present = read_back(entry);
    EXPECT_EQ(present.try_exec, program) << name;
    EXPECT_EQ(present.exec, (std::vector<std::string>{program, "--hidden"})) << name;
    EXPECT_EQ(present.loads, loads) << name;
    ASSERT_EQ(unlink(program.c_str()), 0);
    EXPECT_FALSE(read_back(entry).loads) << name << ": the entry still counts without its program";
  }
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
