#include "context/assets.h"

#include <brotli/decode.h>
#include <sys/random.h>

#include <cstring>
#include <map>

#include "base/text.h"

namespace assets {

namespace {

uint64_t random_u64() {
  uint64_t v = 0;
  unsigned char* p = reinterpret_cast<unsigned char*>(&v);
  size_t got = 0;
  while (got < sizeof v) {
    ssize_t n = getrandom(p + got, sizeof v - got, 0);
    if (n <= 0) continue;  // EINTR; the entropy pool is always there once booted
    got += size_t(n);
  }
  return v;
}

// Replaces every occurrence of `token` with a fresh number; returns the numbers.
std::vector<std::string> replace_placeholders(std::string& html, std::string_view token) {
  std::vector<std::string> nonces;
  size_t at = 0;
  while ((at = html.find(token, at)) != std::string::npos) {
    std::string n = std::to_string(random_u64());
    html.replace(at, token.size(), n);
    at += n.size();
    nonces.push_back(std::move(n));
  }
  return nonces;
}

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

void extend(std::vector<Directive>& ds, const char* name, const std::vector<std::string>& nonces,
            const std::vector<std::string>& digests) {
  if (nonces.empty() && digests.empty()) return;
  Directive* d = nullptr;
  for (auto& x : ds)
    if (x.name == name) d = &x;
  if (!d) {
    ds.push_back({name, {}});
    d = &ds.back();
  }
  bool has_self = false;
  for (const auto& s : d->sources)
    if (s == "'self'") has_self = true;
  if (!has_self) d->sources.push_back("'self'");
  for (const auto& n : nonces) d->sources.push_back("'nonce-" + n + "'");
  for (const auto& g : digests) d->sources.push_back(g);
}

bool starts_with_bytes(std::string_view body, std::string_view sig, size_t offset = 0) {
  return body.size() >= offset + sig.size() && body.compare(offset, sig.size(), sig) == 0;
}

std::string sniff(std::string_view b) {
  using namespace std::string_view_literals;
  struct Sig {
    std::string_view bytes;
    size_t offset;
    const char* type;
  };
  static const Sig sigs[] = {
      {"\x89PNG\r\n\x1a\n"sv, 0, "image/png"},
      {"\xFF\xD8\xFF"sv, 0, "image/jpeg"},
      {"GIF87a"sv, 0, "image/gif"},
      {"GIF89a"sv, 0, "image/gif"},
      {"\x00\x00\x01\x00"sv, 0, "image/vnd.microsoft.icon"},
      {"BM"sv, 0, "image/bmp"},
      {"II*\x00"sv, 0, "image/tiff"},
      {"MM\x00*"sv, 0, "image/tiff"},
      {"%PDF-"sv, 0, "application/pdf"},
      {"{\\rtf"sv, 0, "application/rtf"},
      {"PK\x03\x04"sv, 0, "application/zip"},
      {"\x1F\x8B"sv, 0, "application/gzip"},
      {"7z\xBC\xAF\x27\x1C"sv, 0, "application/x-7z-compressed"},
      {"wOFF"sv, 0, "application/font-woff"},
      {"wOF2"sv, 0, "font/woff2"},
      {"\x00\x01\x00\x00\x00"sv, 0, "application/font-sfnt"},
      {"OTTO"sv, 0, "application/font-sfnt"},
      {"ID3"sv, 0, "audio/mpeg"},
      {"OggS"sv, 0, "audio/ogg"},
      {"fLaC"sv, 0, "audio/x-flac"},
      {"ftyp"sv, 4, "video/mp4"},
      {"\x1A\x45\xDF\xA3"sv, 0, "video/webm"},
      {"\x00" "asm"sv, 0, "application/wasm"},
  };
  if (starts_with_bytes(b, "RIFF") && b.size() >= 12) {
    if (starts_with_bytes(b, "WEBP", 8)) return "image/webp";
    if (starts_with_bytes(b, "WAVE", 8)) return "audio/x-wav";
    if (starts_with_bytes(b, "AVI ", 8)) return "video/x-msvideo";
  }
  for (const auto& s : sigs)
    if (starts_with_bytes(b, s.bytes, s.offset)) return s.type;

  // Markup: after white space, a known tag followed by ">" or a blank.
  size_t i = 0;
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
  while (i < b.size() && is_ws(b[i])) ++i;
  static const char* tags[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",
                               "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE",
                               "<B", "<BODY", "<BR", "<P", "<!--"};
  for (const char* t : tags) {
    size_t n = std::strlen(t);
    if (b.size() < i + n + 1) continue;
    if (base::ascii_lower(b.substr(i, n)) != base::ascii_lower(t)) continue;
    char next = b[i + n];
    if (next == '>' || next == ' ') return "text/html";
  }
  size_t j = 0;
  if (starts_with_bytes(b, "\xEF\xBB\xBF")) j = 3;
  while (j < b.size() && is_ws(b[j])) ++j;
  if (b.size() >= j + 5 && base::ascii_lower(b.substr(j, 5)) == "<?xml") return "text/xml";
  return "";
}

}  // namespace

std::string Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (base::ascii_lower(k) == base::ascii_lower(name)) return v;
  return "";
}

const FileEntry* find(const AssetTable& t, std::string_view key) {
  if (t.nfiles == 0 || t.file_ndisps == 0) return nullptr;
  const FileEntry& e = t.files[phf_index(t.file_key, t.file_disps, t.file_ndisps, t.nfiles, key)];
  return e.key == key ? &e : nullptr;
}

std::optional<std::string> decompress(const unsigned char* data, size_t size) {
  BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!st) return std::nullopt;
  std::string out;
  out.reserve(size);
  unsigned char inbuf[4096], outbuf[4096];
  size_t pos = 0;
  size_t avail_in = 0;
  const uint8_t* next_in = inbuf;
  BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
  while (true) {
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      if (pos >= size) break;  // truncated stream
      size_t n = std::min(sizeof inbuf, size - pos);
      std::memcpy(inbuf, data + pos, n);
      pos += n;
      avail_in = n;
      next_in = inbuf;
    }
    size_t avail_out = sizeof outbuf;
    uint8_t* next_out = outbuf;
    r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(outbuf), sizeof outbuf - avail_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS || r == BROTLI_DECODER_RESULT_ERROR) break;
  }
  BrotliDecoderDestroyInstance(st);
  if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

std::optional<std::string> lookup(const AssetTable& t, std::string_view key) {
  const FileEntry* e = find(t, key);
  if (!e) return std::nullopt;
  return decompress(e->data, e->size);
}

std::vector<std::string> script_digests(const AssetTable& t, std::string_view page_key) {
  std::vector<std::string> out(t.global_digests, t.global_digests + t.nglobal);
  if (t.npages && t.page_ndisps) {
    const PageEntry& p = t.pages[phf_index(t.page_key, t.page_disps, t.page_ndisps, t.npages, page_key)];
    if (p.key == page_key) out.insert(out.end(), p.digests, p.digests + p.count);
  }
  return out;
}

std::string request_path(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  if (cut != std::string_view::npos) url = url.substr(0, cut);
  std::string_view path;
  if (url.substr(0, kOrigin.size()) == kOrigin) path = url.substr(kOrigin.size());
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string p = base::lossy_utf8(base::percent_decode(path));
  if (p.empty()) return "index.html";
  if (p.front() == '/') p.erase(0, 1);
  return p;
}

std::string compose_policy(const std::string& policy, const std::vector<std::string>& script_digests,
                           std::string& html) {
  std::vector<Directive> ds;
  for (const auto& piece : base::split(policy, ";")) {
    std::string t = base::trim(piece);
    if (t.empty()) continue;
    Directive d;
    bool first = true;
    for (const auto& w : base::split(t, " ")) {
      if (w.empty()) continue;
      if (first) d.name = w;
      else d.sources.push_back(w);
      first = false;
    }
    ds.push_back(std::move(d));
  }
  auto script_nonces = replace_placeholders(html, kScriptNonce);
  extend(ds, "script-src", script_nonces, script_digests);
  auto style_nonces = replace_placeholders(html, kStyleNonce);
  extend(ds, "style-src", style_nonces, {});
  std::string out;
  for (const auto& d : ds) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

std::string media_type(std::string_view body, std::string_view path) {
  if (!base::ends_with(path, ".svg")) {
    std::string s = sniff(body.substr(0, 512));
    if (!s.empty()) return s;
  }
  size_t dot = path.rfind('.');
  std::string ext = dot == std::string_view::npos ? "" : std::string(path.substr(dot + 1));
  static const std::map<std::string, const char*> by_ext = {
      {"js", "text/javascript"}, {"mjs", "text/javascript"}, {"css", "text/css"}, {"less", "text/css"},
      {"sass", "text/css"}, {"styl", "text/css"}, {"csv", "text/csv"}, {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"}, {"json", "application/json"}, {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"}, {"bin", "application/octet-stream"}, {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"}, {"txt", "text/plain"}};
  auto it = by_ext.find(ext);
  return it == by_ext.end() ? "text/html" : it->second;
}

Response serve(const AssetTable& t, std::string_view url, const std::string& policy) {
  std::string path = request_path(url);
  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
  std::optional<std::string> body;
  std::string found;
  for (const auto& c : candidates) {
    body = lookup(t, c);
    if (body) {
      found = c;
      break;
    }
  }
  Response r;
  if (!body) {
    r.status = 500;
    r.headers = {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", std::string(kOrigin)}};
    r.body = "asset not found: " + path;
    return r;
  }
  std::string csp;
  bool html = base::ends_with(found, ".html");
  if (html) {
    std::string text = base::lossy_utf8(*body);
    csp = compose_policy(policy, script_digests(t, found), text);
    body = std::move(text);
  }
  r.body = std::move(*body);
  r.headers.push_back({"Access-Control-Allow-Origin", std::string(kOrigin)});
  r.headers.push_back({"Content-Type", media_type(r.body, path)});
  if (html) r.headers.push_back({"Content-Security-Policy", csp});
  return r;
}

}  // namespace assets
