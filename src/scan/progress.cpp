#include "scan/progress.h"

#include "platform/platform.h"
#include "scan/own_folders.h"
#include "scan/real_bases.h"

namespace scan {

base::Json to_json(const ProgressPayload& p) {
  base::Json j = base::Json::object();
  j["path"] = base::text(p.path);
  j["bytesScanned"] = p.bytes_scanned;
  return j;
}

std::shared_ptr<ScanControl> CancelTokens::begin() {
  auto token = std::make_shared<ScanControl>();
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(running_, [](const std::weak_ptr<ScanControl>& w) { return w.expired(); });
  running_.push_back(token);
  return token;
}

void CancelTokens::cancel() {
  std::lock_guard<std::mutex> lock(mu_);
  std::erase_if(running_, [](const std::weak_ptr<ScanControl>& w) { return w.expired(); });
  for (const auto& w : running_)
    if (auto token = w.lock()) token->cancel_requested.store(true, std::memory_order_release);
}

ScanState::ScanState(std::shared_ptr<ScanControl> c, const char* ev)
    : last_emit(base::now()), control(std::move(c)), event(ev) {}

bool ScanState::may_walk(const std::string& root) const { return !bases || bases->may_walk(root); }

bool ScanState::may_walk_row(const std::string& folder) const {
  return may_walk(folder) && !(own && own->reached_by(folder));
}

void ScanState::notify_progress(std::string_view path, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  total += bytes;
  const base::Monotonic now = base::now();
  auto elapsed = now - last_emit;
  if (elapsed < decltype(elapsed)::zero()) elapsed = decltype(elapsed)::zero();
  if (elapsed <= std::chrono::milliseconds(50)) return;
  ProgressPayload p{std::string(path), total};
  (void)platform::emit(event, base::dump_json(to_json(p)));
  last_emit = now;
}

}  // namespace scan
