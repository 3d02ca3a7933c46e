// A private world for the background-service tests: a temporary HOME and
// data folder, a PATH holding only fake tools (scripts that print recorded
// output and log their arguments), the headless desktop recorder, and the
// real clock restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/clock.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace services_test {

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class ServicesEnv : public ::testing::Test {
 protected:
  std::string root, bin, home, data_dir;
  std::shared_ptr<platform::headless::Recorder> rec;

  void SetUp() override {
    char tmpl[] = "/tmp/tolva-services-XXXXXX";
    root = mkdtemp(tmpl);
    bin = root + "/bin";
    home = root + "/home";
    mkdir(bin.c_str(), 0700);
    mkdir(home.c_str(), 0700);
    data_dir = root + "/data/com.tolva.app";
    save("PATH");
    save("HOME");
    save("XDG_DATA_HOME");
    setenv("PATH", bin.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    rec = platform::headless::install();
  }

  void TearDown() override {
    base::reset_clock();
    platform::services() = platform::default_services();
    for (auto& [name, value] : saved_) {
      if (value.has_value())
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::string cmd = "rm -rf '" + root + "'";
    (void)!std::system(cmd.c_str());
  }

  // A tool on the private PATH that prints `out` and exits with `status`;
  // each run appends its arguments (one line, space separated) to
  // bin/NAME.log. The output can be changed later with set_tool_output.
  void fake_tool(const std::string& name, const std::string& out, int status = 0) {
    set_tool_output(name, out);
    std::string script = "#!/bin/sh\n"
                         "echo \"$*\" >> '" + bin + "/" + name + ".log'\n"
                         "/bin/cat '" + bin + "/" + name + ".out'\n"
                         "exit " + std::to_string(status) + "\n";
    spit(bin + "/" + name, script);
    chmod((bin + "/" + name).c_str(), 0755);
  }
  // A tool whose behaviour is this /bin/sh text, run after its arguments
  // are logged ("$1", "$2", ... hold them).
  void fake_script(const std::string& name, const std::string& body) {
    std::string script = "#!/bin/sh\n"
                         "echo \"$*\" >> '" + bin + "/" + name + ".log'\n" + body + "\n";
    spit(bin + "/" + name, script);
    chmod((bin + "/" + name).c_str(), 0755);
  }
  void set_tool_output(const std::string& name, const std::string& out) { spit(bin + "/" + name + ".out", out); }
  std::string tool_log(const std::string& name) { return slurp(bin + "/" + name + ".log"); }
  bool tool_ran(const std::string& name) { return access((bin + "/" + name + ".log").c_str(), F_OK) == 0; }

  // `df -k` output for one volume: size S and available A, in 1 KiB blocks.
  static std::string df_output(unsigned long long size_blocks, unsigned long long avail_blocks) {
    unsigned long long used = size_blocks > avail_blocks ? size_blocks - avail_blocks : 0;
    return "Filesystem   1024-blocks      Used Available Capacity iused     ifree %iused  Mounted on\n"
           "/dev/disk3s1s1 " + std::to_string(size_blocks) + " " + std::to_string(used) + " " +
           std::to_string(avail_blocks) + "    10%  403755 4293564 9%   /\n";
  }

 private:
  void save(const char* name) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace services_test
