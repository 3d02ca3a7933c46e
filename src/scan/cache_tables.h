// The seven tables of CacheDefinition rows: editors, AI desktop apps, agent
// logs and recordings, creative tools, browsers and everyday apps, and the
// disk images of virtual machines and container engines. Each builds a new
// list from the home folder; none touches the file system.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "scan/catalogue.h"

namespace catalogue {

// The fixed relative-path lists of the NamedSubpaths rows.
extern const std::span<const char* const> kBrowserCacheParts;   // 8
extern const std::span<const char* const> kAdobeMediaCaches;    // 3
extern const std::span<const char* const> kAdobeDiagnosticLogs; // 2
extern const std::span<const char* const> kAutodeskCaches;      // 2
extern const std::span<const char* const> kSpotifyParts;        // 1
extern const std::span<const char* const> kGoogleUpdaterParts;  // 1

std::vector<CacheDefinition> ide_cache_definitions(const std::string& home);        // 14
std::vector<CacheDefinition> ai_app_cache_definitions(const std::string& home);     // 11
std::vector<CacheDefinition> agent_log_definitions(const std::string& home);        // 3
std::vector<CacheDefinition> agent_recording_definitions(const std::string& home);  // 2
std::vector<CacheDefinition> creative_cache_definitions(const std::string& home);   // 9
std::vector<CacheDefinition> app_cache_definitions(const std::string& home);        // 26
std::vector<CacheDefinition> vm_image_definitions(const std::string& home);         // 12

}  // namespace catalogue
