// The scan steps and scheme cleaners of simulators, Docker, dead git refs
// and local snapshots.
#include "finders/docker_data.h"
#include "finders/finders.h"
#include "finders/git_refs.h"
#include "finders/simulators.h"
#include "finders/snapshots.h"

namespace finders {

scan::CategoryData scan_simulators() { return simulators::scan_simulators(); }
scan::CategoryData scan_docker_data() { return docker_data::scan_docker_data(); }
scan::CategoryData scan_git_dead_refs(const std::vector<std::string>& projects, scan::ScanState& state) {
  return git_refs::scan_git_dead_refs(projects, state);
}
scan::SnapshotsData list_snapshots() { return snapshots::list_snapshots(); }

base::Result<uint64_t> clean_git_refs(const std::string& repository) { return git_refs::clean(repository); }
base::Result<uint64_t> clean_docker(const std::string& path) { return docker_data::clean(path); }
base::Status clean_simulator(const std::string& path) { return simulators::clean(path); }

}  // namespace finders
