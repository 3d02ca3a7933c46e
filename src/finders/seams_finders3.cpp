// Placeholders for the finders and cleaners of simulators, Docker, dead git
// refs and local snapshots, until they land.
#include "finders/finders.h"

namespace finders {

scan::CategoryData scan_simulators() { return {}; }
scan::CategoryData scan_docker_data() { return {}; }
scan::CategoryData scan_git_dead_refs(const std::vector<std::string>&, scan::ScanState&) { return {}; }
scan::SnapshotsData list_snapshots() { return {}; }

// An unknown item: the cleaners are not built yet.
base::Result<uint64_t> clean_git_refs(const std::string&) { return base::err("Unrecognised item."); }
base::Result<uint64_t> clean_docker(const std::string&) { return base::err("Unrecognised Docker item."); }
base::Status clean_simulator(const std::string&) { return base::err("Unrecognised simulator item."); }

}  // namespace finders
