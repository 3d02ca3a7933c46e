// Build-time generator of the embedded asset table. Walks a build output
// folder, marks every style element of every HTML file with the style
// placeholder, computes the script digests (every ".js" file, and each
// page's inline scripts), compresses every file as one brotli stream and
// writes three files: the concatenated streams (.bin), an assembler file
// that embeds them with .incbin, and the C++ table with its perfect hashes.
//
//   tolva-assetgen --in DIR --out PREFIX --function NAME
//   tolva-assetgen --stand-in --out PREFIX --function NAME
//
// A folder without its index.html is refused: a program built from it would
// open a blank window. Only --stand-in, asked for by the builds that carry
// no page (the sanitizer runs), gives a table of one minimal page.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "context/assets.h"
#include "context/phf.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMinimalPage =
    "<!doctype html>\n<html lang=\"en\">\n<head><meta charset=\"UTF-8\"><title>Tolva</title></head>\n"
    "<body><div id=\"root\"></div></body>\n</html>\n";

struct File {
  std::string key;
  std::string bytes;
  std::string compressed;
  std::vector<std::string> inline_digests;
};

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool write_if_changed(const fs::path& p, const std::string& content) {
  if (fs::exists(p) && read_file(p) == content) return true;
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << content;
  return bool(out);
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string hash_source(const std::string& bytes) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), md);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, md, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), size_t(n)) + "'";
}

// Start tags named `tag` ("<style", "<script"), case-insensitive, as
// [begin of "<", end after ">").
std::vector<std::pair<size_t, size_t>> start_tags(const std::string& html, const std::string& lower_html,
                                                  const std::string& tag) {
  std::vector<std::pair<size_t, size_t>> out;
  size_t at = 0;
  while ((at = lower_html.find(tag, at)) != std::string::npos) {
    size_t after = at + tag.size();
    if (after < html.size() && (html[after] == '>' || std::isspace(static_cast<unsigned char>(html[after])))) {
      size_t end = html.find('>', after);
      if (end == std::string::npos) break;
      out.push_back({at, end + 1});
      at = end + 1;
    } else {
      at = after;
    }
  }
  return out;
}

bool has_attribute(const std::string& lower_tag, const std::string& name) {
  size_t at = 0;
  while ((at = lower_tag.find(name, at)) != std::string::npos) {
    char before = at ? lower_tag[at - 1] : ' ';
    size_t after = at + name.size();
    char next = after < lower_tag.size() ? lower_tag[after] : '>';
    if (std::isspace(static_cast<unsigned char>(before)) &&
        (next == '=' || next == '>' || next == '/' || std::isspace(static_cast<unsigned char>(next))))
      return true;
    at = after;
  }
  return false;
}

// Adds the style placeholder to every style element and returns the digests
// of the inline scripts.
std::vector<std::string> process_html(std::string& html) {
  std::string lo = lower(html);
  auto styles = start_tags(html, lo, "<style");
  for (auto it = styles.rbegin(); it != styles.rend(); ++it) {
    std::string tag = lo.substr(it->first, it->second - it->first);
    if (has_attribute(tag, "nonce")) continue;
    size_t insert_at = it->first + 6;  // after "<style"
    html.insert(insert_at, " nonce=\"" + std::string(assets::kStyleNonce) + "\"");
  }
  lo = lower(html);
  std::vector<std::string> digests;
  for (auto [b, e] : start_tags(html, lo, "<script")) {
    std::string tag = lo.substr(b, e - b);
    if (has_attribute(tag, "src")) continue;
    size_t close = lo.find("</script", e);
    if (close == std::string::npos) continue;
    std::string text = html.substr(e, close - e);
    if (!text.empty()) digests.push_back(hash_source(text));
  }
  return digests;
}

std::string compress(const std::string& in) {
  size_t cap = BrotliEncoderMaxCompressedSize(in.size());
  if (cap == 0) cap = in.size() + 1024;
  std::string out(cap, '\0');
  size_t n = cap;
  if (!BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &n, reinterpret_cast<uint8_t*>(out.data()))) {
    std::cerr << "tolva-assetgen: brotli compression failed\n";
    std::exit(1);
  }
  out.resize(n);
  return out;
}

struct Phf {
  uint64_t key = 0;
  std::vector<assets::Disp> disps;
  std::vector<size_t> slot_to_item;  // slot -> index into the key list
};

// Buckets of about five keys, largest first; each bucket gets the first
// displacement pair that puts all its keys into free slots.
Phf build_phf(const std::vector<std::string>& keys) {
  Phf phf;
  size_t n = keys.size();
  if (n == 0) return phf;
  size_t nb = (n + 4) / 5;
  std::mt19937_64 rng(0x746f6c7661ULL);
  for (int attempt = 0; attempt < 1000; ++attempt) {
    uint64_t key = rng();
    std::vector<assets::PhfHashes> hs;
    for (const auto& k : keys) hs.push_back(assets::phf_hash(key, k));
    std::vector<std::vector<size_t>> buckets(nb);
    for (size_t i = 0; i < n; ++i) buckets[hs[i].g % nb].push_back(i);
    std::vector<size_t> order(nb);
    for (size_t i = 0; i < nb; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });
    std::vector<assets::Disp> disps(nb, {0, 0});
    std::vector<long> slots(n, -1);
    bool ok = true;
    for (size_t b : order) {
      bool placed = false;
      for (uint32_t d1 = 0; d1 < n && !placed; ++d1) {
        for (uint32_t d2 = 0; d2 < n && !placed; ++d2) {
          std::vector<size_t> taken;
          bool fits = true;
          for (size_t i : buckets[b]) {
            size_t s = assets::phf_slot(hs[i], {d1, d2}, n);
            if (slots[s] != -1 || std::find(taken.begin(), taken.end(), s) != taken.end()) {
              fits = false;
              break;
            }
            taken.push_back(s);
          }
          if (!fits) continue;
          for (size_t j = 0; j < taken.size(); ++j) slots[taken[j]] = long(buckets[b][j]);
          disps[b] = {d1, d2};
          placed = true;
        }
      }
      if (!placed) {
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    phf.key = key;
    phf.disps = disps;
    for (long s : slots) phf.slot_to_item.push_back(size_t(s));
    return phf;
  }
  std::cerr << "tolva-assetgen: no perfect hash found\n";
  std::exit(1);
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(char(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(char(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string disps_text(const std::vector<assets::Disp>& d) {
  std::string s;
  for (const auto& x : d) s += "{" + std::to_string(x.d1) + "u, " + std::to_string(x.d2) + "u}, ";
  return s.empty() ? "{0u, 0u}" : s;
}

}  // namespace

int main(int argc, char** argv) {
  std::string in_dir, out_prefix, function = "embedded_table";
  bool stand_in = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--stand-in") stand_in = true;
    else if (i + 1 >= argc) break;
    else if (a == "--in") in_dir = argv[++i];
    else if (a == "--out") out_prefix = argv[++i];
    else if (a == "--function") function = argv[++i];
  }
  if (out_prefix.empty() || stand_in == !in_dir.empty()) {
    std::cerr << "usage: tolva-assetgen (--in DIR | --stand-in) --out PREFIX [--function NAME]\n";
    return 2;
  }

  std::vector<File> files;
  if (stand_in) {
    files.push_back({"/index.html", kMinimalPage, "", {}});
  } else {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(in_dir) / "index.html", ec)) {
      std::cerr << "tolva-assetgen: " << in_dir << " holds no index.html: the page is not built, and the program "
                << "would open a blank window. Build it with scripts/build (which sets up the page with npm ci "
                << "and builds it), or: cd ui && npm ci && npm run build\n";
      return 1;
    }
    for (auto it = fs::recursive_directory_iterator(in_dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      std::error_code entry_ec;
      if (!it->is_regular_file(entry_ec)) continue;
      std::string rel = fs::relative(it->path(), in_dir, entry_ec).generic_string();
      files.push_back({"/" + rel, read_file(it->path()), "", {}});
    }
    if (ec) {
      std::cerr << "tolva-assetgen: cannot read " << in_dir << ": " << ec.message() << "\n";
      return 1;
    }
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

  std::vector<std::string> global_digests;
  for (auto& f : files) {
    if (f.key.size() > 5 && f.key.compare(f.key.size() - 5, 5, ".html") == 0) f.inline_digests = process_html(f.bytes);
    if (f.key.size() > 3 && f.key.compare(f.key.size() - 3, 3, ".js") == 0) global_digests.push_back(hash_source(f.bytes));
    f.compressed = compress(f.bytes);
  }

  // The blob and its assembler wrapper.
  std::string blob;
  std::vector<size_t> offsets;
  for (const auto& f : files) {
    offsets.push_back(blob.size());
    blob += f.compressed;
  }
  std::string sym = "tolva_assets_blob_" + function;
  fs::path bin = fs::absolute(out_prefix + ".bin");
  write_if_changed(bin, blob);
  std::string asm_text = "  .section .rodata\n  .global " + sym + "\n  .type " + sym + ", @object\n  .balign 16\n" +
                         sym + ":\n  .incbin \"" + bin.string() + "\"\n  .byte 0\n" +
                         "  .section .note.GNU-stack,\"\",@progbits\n";
  // The blob's content is part of the assembler input: a changed stamp
  // line makes the build system re-assemble when only the blob changed.
  asm_text += "  # " + std::to_string(std::hash<std::string>{}(blob)) + "\n";
  write_if_changed(out_prefix + ".S", asm_text);

  std::vector<std::string> keys;
  for (const auto& f : files) keys.push_back(f.key);
  Phf fp = build_phf(keys);
  std::vector<size_t> pages;
  std::vector<std::string> page_keys;
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].key.size() > 5 && files[i].key.compare(files[i].key.size() - 5, 5, ".html") == 0) {
      pages.push_back(i);
      page_keys.push_back(files[i].key);
    }
  Phf pp = build_phf(page_keys);

  std::ostringstream cpp;
  cpp << "// Generated by tolva-assetgen; do not edit.\n#include \"context/assets.h\"\n\n";
  cpp << "extern \"C\" const unsigned char " << sym << "[];\n\nnamespace assets {\n\nnamespace {\n\n";
  cpp << "const Disp file_disps[] = {" << disps_text(fp.disps) << "};\n";
  cpp << "const FileEntry files[] = {\n";
  for (size_t s = 0; s < fp.slot_to_item.size(); ++s) {
    size_t i = fp.slot_to_item[s];
    cpp << "    {" << cpp_string(files[i].key) << ", " << sym << " + " << offsets[i] << ", " << files[i].compressed.size()
        << "},\n";
  }
  cpp << "};\n";
  cpp << "const char* const global_digests[] = {";
  for (const auto& d : global_digests) cpp << cpp_string(d) << ", ";
  cpp << "nullptr};\n";
  for (size_t p = 0; p < pages.size(); ++p) {
    cpp << "const char* const page_digests_" << p << "[] = {";
    for (const auto& d : files[pages[p]].inline_digests) cpp << cpp_string(d) << ", ";
    cpp << "nullptr};\n";
  }
  cpp << "const Disp page_disps[] = {" << disps_text(pp.disps) << "};\n";
  cpp << "const PageEntry pages[] = {\n";
  for (size_t s = 0; s < pp.slot_to_item.size(); ++s) {
    size_t p = pp.slot_to_item[s];
    cpp << "    {" << cpp_string(page_keys[p]) << ", page_digests_" << p << ", " << files[pages[p]].inline_digests.size()
        << "},\n";
  }
  if (pp.slot_to_item.empty()) cpp << "    {\"\", nullptr, 0},\n";
  cpp << "};\n\n}  // namespace\n\n";
  cpp << "const AssetTable& " << function << "() {\n  static const AssetTable t{" << fp.key << "ULL, file_disps, "
      << fp.disps.size() << ", files, " << files.size() << ", global_digests, " << global_digests.size() << ", " << pp.key
      << "ULL, page_disps, " << pp.disps.size() << ", pages, " << pp.slot_to_item.size() << "};\n  return t;\n}\n\n";
  cpp << "}  // namespace assets\n";
  if (!write_if_changed(out_prefix + ".cpp", cpp.str())) {
    std::cerr << "tolva-assetgen: cannot write " << out_prefix << ".cpp\n";
    return 1;
  }
  return 0;
}
