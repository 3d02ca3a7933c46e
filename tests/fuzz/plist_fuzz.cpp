// The property-list reader on any bytes: an error or a value, never a crash,
// an abort inside the library or runaway memory.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = base::parse_plist(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!r) return 0;
  // Every value is reachable and readable (without recursion here).
  std::vector<const base::PlistValue*> todo{&*r};
  size_t seen = 0;
  while (!todo.empty()) {
    const base::PlistValue* v = todo.back();
    todo.pop_back();
    ++seen;
    for (const auto& item : v->array) todo.push_back(&item);
    for (const auto& e : v->entries) {
      (void)v->find(e.key);
      todo.push_back(&e.value);
    }
  }
  return seen == 0;
}
