// The embedded asset store: every file the window can load, each one brotli
// stream, in a perfect-hash table generated at build time from the page's
// build output (tools/assetgen). The shell's tolva://localhost scheme is
// answered by serve(); nothing is cached in decompressed form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/phf.h"

namespace assets {

// The page's origin: the custom scheme and its fixed host.
inline constexpr std::string_view kOrigin = "tolva://localhost";
// Written by the generator into the nonce attribute of every style element.
inline constexpr std::string_view kStyleNonce = "__TOLVA_STYLE_NONCE__";
// No element carries it in this build; honoured all the same.
inline constexpr std::string_view kScriptNonce = "__TOLVA_SCRIPT_NONCE__";

struct FileEntry {
  std::string_view key;  // "/index.html"
  const unsigned char* data;
  size_t size;  // compressed bytes
};

struct PageEntry {
  std::string_view key;
  const char* const* digests;  // inline scripts' hash sources, document order
  size_t count;
};

// The generated table. Slots are in hash order; every field points at
// static data, so the value is cheap to copy and move.
struct AssetTable {
  uint64_t file_key = 0;
  const Disp* file_disps = nullptr;
  size_t file_ndisps = 0;
  const FileEntry* files = nullptr;
  size_t nfiles = 0;
  const char* const* global_digests = nullptr;  // one per ".js" file: "'sha256-...'"
  size_t nglobal = 0;
  uint64_t page_key = 0;
  const Disp* page_disps = nullptr;
  size_t page_ndisps = 0;
  const PageEntry* pages = nullptr;
  size_t npages = 0;
};

// The application's table: the build output of ui/ (the tests of a build
// without the page may link a minimal stand-in page instead).
const AssetTable& embedded_table();

// The entry stored under `key` ("/index.html"), or nullptr.
const FileEntry* find(const AssetTable& t, std::string_view key);
// Decompressed bytes of `key`; nothing when absent or when the stream fails
// to decompress.
std::optional<std::string> lookup(const AssetTable& t, std::string_view key);
// Decompresses one brotli stream; nothing when it is damaged or truncated.
std::optional<std::string> decompress(const unsigned char* data, size_t size);

// The global script digests followed by the page's own.
std::vector<std::string> script_digests(const AssetTable& t, std::string_view page_key);

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string header(std::string_view name) const;
};

// Answers one request of the page's origin: the lookup rules, the composed
// policy for HTML files, the media type. `policy` is the configured one.
Response serve(const AssetTable& t, std::string_view url, const std::string& policy);

// The request path of a URL: query and fragment cut, the origin stripped,
// one trailing "/" removed, percent-decoded, leading "/" dropped, "" ->
// "index.html".
std::string request_path(std::string_view url);

// The policy for one HTML page, with its placeholders in `html` replaced by
// fresh nonces (64 random bits, in decimal) which also go into the policy.
std::string compose_policy(const std::string& policy, const std::vector<std::string>& script_digests,
                           std::string& html);

// The media type by the body's signature (never for ".svg"), else by the
// request path's extension.
std::string media_type(std::string_view body, std::string_view path);

}  // namespace assets
