#include "scan/records.h"

namespace scan {

using base::Json;
using base::text;

const char* reclaim_name(Reclaim r) {
  switch (r) {
    case Reclaim::Free: return "free";
    case Reclaim::Costly: return "costly";
    case Reclaim::Judgment: return "judgment";
    case Reclaim::ReportOnly: return "reportOnly";
  }
  return "free";
}

Json to_json(Reclaim r) { return Json(reclaim_name(r)); }

Json to_json(const SubItem& s) {
  Json j = Json::object();
  j["name"] = text(s.name);
  j["path"] = text(s.path);
  j["size"] = s.size;
  j["type"] = text(s.type);
  if (!s.confidence.empty()) j["confidence"] = text(s.confidence);
  return j;
}

template <class T>
static Json list_json(const std::vector<T>& v) {
  Json a = Json::array();
  for (const auto& x : v) a.push_back(to_json(x));
  return a;
}

Json to_json(const CategoryItem& c) {
  Json j = Json::object();
  j["categoryName"] = text(c.category_name);
  j["path"] = text(c.path);
  j["size"] = c.size;
  j["subItems"] = list_json(c.sub_items);
  if (c.explanation) j["explanation"] = text(*c.explanation);
  j["reclaim"] = to_json(c.reclaim);
  return j;
}

Json to_json(const CategoryData& c) {
  Json j = Json::object();
  j["size"] = c.size;
  j["items"] = list_json(c.items);
  return j;
}

Json to_json(const LargeFileItem& f) {
  Json j = Json::object();
  j["name"] = text(f.name);
  j["path"] = text(f.path);
  j["size"] = f.size;
  j["type"] = text(f.type);
  j["atime"] = f.atime;
  j["mtime"] = f.mtime;
  return j;
}

Json to_json(const LargeFilesData& f) {
  Json j = Json::object();
  j["size"] = f.size;
  j["items"] = list_json(f.items);
  return j;
}

Json to_json(const SnapshotItem& s) {
  Json j = Json::object();
  j["id"] = text(s.id);
  j["name"] = text(s.name);
  j["date"] = text(s.date);
  j["size"] = s.size;
  return j;
}

Json to_json(const SnapshotsData& s) {
  Json j = Json::object();
  j["size"] = s.size;
  j["items"] = list_json(s.items);
  j["supported"] = s.supported;
  j["requiresAdmin"] = s.requires_admin;
  return j;
}

std::vector<NamedCategory> categories_of(ScanResults& r) {
  return {
      {"systemJunk", &r.system_junk},           {"trash", &r.trash},
      {"developerJunk", &r.developer_junk},     {"aiJunk", &r.ai_junk},
      {"ideJunk", &r.ide_junk},                 {"aiAppJunk", &r.ai_app_junk},
      {"creativeJunk", &r.creative_junk},       {"appJunk", &r.app_junk},
      {"appLeftovers", &r.app_leftovers},       {"projectDeps", &r.project_deps},
      {"buildArtifacts", &r.build_artifacts},   {"vmImages", &r.vm_images},
      {"staleToolchains", &r.stale_toolchains}, {"orphanedCaches", &r.orphaned_caches},
      {"downloadsClutter", &r.downloads_clutter}, {"gitRefs", &r.git_refs},
      {"startupItems", &r.startup_items},       {"agentSessions", &r.agent_sessions},
      {"simulators", &r.simulators},            {"appleDeviceFiles", &r.apple_device_files},
      {"dockerData", &r.docker_data},           {"duplicates", &r.duplicates},
  };
}

Json to_json(const ScanResults& r) {
  Json j = Json::object();
  for (const auto& c : categories_of(const_cast<ScanResults&>(r))) j[c.key] = to_json(*c.data);
  j["largeFiles"] = to_json(r.large_files);
  j["oldFiles"] = to_json(r.old_files);
  j["snapshots"] = to_json(r.snapshots);
  return j;
}

Json to_json(const CleanError& e) {
  Json j = Json::object();
  j["path"] = text(e.path);
  j["error"] = text(e.error);
  return j;
}

Json to_json(const CleanResult& r) {
  Json j = Json::object();
  j["success"] = r.success;
  j["reclaimedBytes"] = r.reclaimed_bytes;
  j["trashedBytes"] = r.trashed_bytes;
  Json u = Json::array();
  for (const auto& p : r.untouched_paths) u.push_back(text(p));
  j["untouchedPaths"] = std::move(u);
  j["errors"] = list_json(r.errors);
  return j;
}

Json to_json(const CleanProgressPayload& p) {
  Json j = Json::object();
  j["current"] = p.current;
  j["total"] = p.total;
  j["path"] = text(p.path);
  j["bytesReclaimed"] = p.bytes_reclaimed;
  return j;
}

}  // namespace scan
