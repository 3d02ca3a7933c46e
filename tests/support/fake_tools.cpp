#include "support/fake_tools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace support {

namespace {

// Arguments are separated by the unit separator (0x1F) in the log, so that
// an argument holding spaces comes back whole.
constexpr char kSep = '\x1f';

void write_whole(const std::string& path, std::string_view bytes, mode_t mode) {
  // Written under a temporary name and renamed, so that a fake replaced
  // between calls is never run half-written.
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    ADD_FAILURE() << "open " << tmp << ": " << std::strerror(errno);
    return;
  }
  size_t off = 0;
  while (off < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + off, bytes.size() - off);
    if (w <= 0) break;
    off += static_cast<size_t>(w);
  }
  ::fchmod(fd, mode);
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) ADD_FAILURE() << "rename " << path << ": " << std::strerror(errno);
}

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

FakeTools::FakeTools() {
  bin_ = dir_ / "bin";
  if (::mkdir(bin_.c_str(), 0755) != 0) ADD_FAILURE() << "mkdir " << bin_ << ": " << std::strerror(errno);
  write_whole(log_path(), "", 0644);
  if (const char* p = std::getenv("PATH")) {
    had_path_ = true;
    old_path_ = p;
  }
  std::string path = had_path_ && !old_path_.empty() ? bin_ + ":" + old_path_ : bin_;
  ::setenv("PATH", path.c_str(), 1);
}

FakeTools::~FakeTools() {
  if (had_path_)
    ::setenv("PATH", old_path_.c_str(), 1);
  else
    ::unsetenv("PATH");
}

std::string FakeTools::log_path() const { return dir_ / "calls.log"; }

void FakeTools::write_script(const std::string& name, const std::string& body) {
  // The log line is built whole and written with one printf, so concurrent
  // calls do not interleave inside a line.
  std::string script =
      "#!/bin/sh\n"
      "TOOL_DIR=" + shell_quote(bin_) + "\n"
      "line=" + shell_quote(name) + "\n"
      "for a in \"$@\"; do line=\"$line$(printf '\\037')$a\"; done\n"
      "printf '%s\\n' \"$line\" >> " + shell_quote(log_path()) + "\n" +
      body + "\n";
  write_whole(bin_ + "/" + name, script, 0755);
}

void FakeTools::add(const std::string& name, std::string_view out, int status, std::string_view err) {
  std::string out_file = bin_ + "/." + name + ".out";
  std::string err_file = bin_ + "/." + name + ".err";
  write_whole(out_file, out, 0644);
  write_whole(err_file, err, 0644);
  write_script(name, "/bin/cat " + shell_quote(out_file) + "\n/bin/cat " + shell_quote(err_file) +
                         " >&2\nexit " + std::to_string(status));
}

void FakeTools::add_script(const std::string& name, const std::string& body) { write_script(name, body); }

void FakeTools::remove(const std::string& name) { ::unlink((bin_ + "/" + name).c_str()); }

void FakeTools::isolate() { ::setenv("PATH", bin_.c_str(), 1); }

namespace {

// The log's lines as written, arguments still joined by the separator.
std::vector<std::string> raw_lines(const std::string& log_path) {
  std::vector<std::string> out;
  std::string log = read_text(log_path);
  size_t start = 0;
  while (start < log.size()) {
    size_t nl = log.find('\n', start);
    if (nl == std::string::npos) nl = log.size();
    out.push_back(log.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

}  // namespace

Calls FakeTools::calls(const std::string& name) const {
  Calls out;
  for (const std::string& line : raw_lines(log_path())) {
    std::vector<std::string> fields;
    size_t f = 0;
    for (;;) {
      size_t s = line.find(kSep, f);
      fields.push_back(line.substr(f, s == std::string::npos ? std::string::npos : s - f));
      if (s == std::string::npos) break;
      f = s + 1;
    }
    if (fields.front() != name) continue;
    fields.erase(fields.begin());
    out.push_back(std::move(fields));
  }
  return out;
}

std::vector<std::string> FakeTools::log_lines() const {
  std::vector<std::string> out = raw_lines(log_path());
  for (std::string& line : out)
    for (char& c : line)
      if (c == kSep) c = ' ';
  return out;
}

}  // namespace support
