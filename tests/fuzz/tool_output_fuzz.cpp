// The readers of the tools' printed output, on any bytes: the first byte
// picks the reader, the rest is the output. Each answer is checked against
// what the reader promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/disk_status.h"
#include "app/volumes.h"
#include "base/text.h"
#include "finders/docker_data.h"
#include "finders/simulators.h"
#include "finders/snapshots.h"
#include "finders/toolchains.h"
#include "scan/path_rules.h"
#include "scan/running_apps.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view out(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 9) {
    case 0:  // mount
      for (const auto& root : scan::parse_scannable_volume_roots(out)) {
        // One plain name right below /Volumes, as printed.
        check(base::starts_with(root, "/Volumes/") && root.size() > 9);
        std::string_view name = std::string_view(root).substr(9);
        if (name.back() == '/') name.remove_suffix(1);
        check(!name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos);
        check(out.find(root) != std::string_view::npos);
      }
      break;
    case 1:  // df
      if (auto u = disk_status::parse_df_output(out)) check(u->used <= u->total);
      break;
    case 2:  // osascript's purgeable figure
      (void)disk_status::parse_purgeable(out, out.size() * 977);
      break;
    case 3:  // docker sizes
      (void)docker_data::parse_size(out);
      break;
    case 4:  // rustup override list
      for (const auto& n : toolchains::override_names(out)) (void)toolchains::in_use(n, {"stable"});
      break;
    case 5:  // lsappinfo
      (void)running_apps::parse_bundle_ids(out);
      break;
    case 6:  // diskutil
      (void)volumes::describe(out, "Volume Name");
      (void)volumes::describe(out, "Device Location");
      break;
    case 7:  // simctl
      for (const auto& d : simulators::parse_unavailable_devices(out)) check(simulators::is_identifier(d.udid));
      for (const auto& r : simulators::parse_runtimes(out)) check(simulators::is_identifier(r.identifier));
      break;
    case 8:  // tmutil
      for (const auto& s : snapshots::parse_stamps(out)) check(snapshots::is_stamp(s));
      break;
  }
  return 0;
}
