#include "support/plist_file.h"

#include <gtest/gtest.h>

#include <string_view>

#include "support/fixture.h"

namespace support {

void write_plist(const std::string& path, plist_t root, PlistFormat format) {
  char* data = nullptr;
  uint32_t len = 0;
  if (format == PlistFormat::Xml)
    plist_to_xml(root, &data, &len);
  else
    plist_to_bin(root, &data, &len);
  if (!data) {
    ADD_FAILURE() << "libplist could not write " << path;
    return;
  }
  write_file(path, std::string_view(data, len));
  if (format == PlistFormat::Xml)
    plist_to_xml_free(data);
  else
    plist_to_bin_free(data);
}

void write_string_plist(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries,
                        PlistFormat format) {
  plist_t dict = plist_new_dict();
  for (const auto& [k, v] : entries) plist_dict_set_item(dict, k.c_str(), plist_new_string(v.c_str()));
  write_plist(path, dict, format);
  plist_free(dict);
}

}  // namespace support
