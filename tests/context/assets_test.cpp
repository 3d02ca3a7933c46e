#include "context/assets.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <regex>
#include <set>

#include "base/text.h"
#include "context/config.h"

namespace assets {
const AssetTable& fixture_table();  // generated from tests/context/fixture_dist
}

namespace {

using assets::fixture_table;

const std::string kPolicy = context::content_security_policy();

assets::Response get(const std::string& url) { return assets::serve(fixture_table(), url, kPolicy); }

std::string body_of(const std::string& key) { return *assets::lookup(fixture_table(), key); }

TEST(AssetRequest, ResolvesPathsByTheCandidateRules) {
  struct Case {
    const char* url;
    const char* serves;  // key whose bytes are the body (HTML compared after nonces)
  } cases[] = {
      {"tolva://localhost/", "/index.html"},
      {"tolva://localhost", "/index.html"},
      {"tolva://localhost/index.html", "/index.html"},
      {"tolva://localhost/guides/", "/guides/index.html"},
      {"tolva://localhost/guides", "/guides/index.html"},
      {"tolva://localhost/changelog", "/changelog.html"},
      {"tolva://localhost/tolva-analytics.js?v=20261101", "/tolva-analytics.js"},
      {"tolva://localhost/tolva-analytics.js#top", "/tolva-analytics.js"},
      {"tolva://localhost/space%20dir/a%20b.txt", "/space dir/a b.txt"},
      {"tolva://localhost/no/such/file", "/index.html"},
      {"tolva://localhost/assets/", "/index.html"},
      {"https://elsewhere.example/changelog.html", "/index.html"},  // another origin: empty path
  };
  for (const auto& c : cases) {
    auto r = get(c.url);
    EXPECT_EQ(r.status, 200) << c.url;
    if (base::ends_with(c.serves, ".html")) {
      // Nonces differ per response: compare with them blanked out.
      std::regex nonce("nonce=\"[0-9]+\"");
      std::string want = std::regex_replace(body_of(c.serves), std::regex(std::string(assets::kStyleNonce)), "N");
      std::string got = std::regex_replace(r.body, std::regex("nonce=\"[0-9]+\""), "nonce=\"N\"");
      EXPECT_EQ(got, want) << c.url;
    } else {
      EXPECT_EQ(r.body, body_of(c.serves)) << c.url;
    }
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "tolva://localhost") << c.url;
  }
}

TEST(AssetRequest, MediaTypeComesFromBodyThenRequestPath) {
  struct Case {
    const char* url;
    const char* type;
  } cases[] = {
      {"tolva://localhost/_headers", "text/html"},   // no signature, no known extension
      {"tolva://localhost/_redirects", "text/html"},
      {"tolva://localhost/sitemap.xml", "text/xml"},  // by its first bytes
      {"tolva://localhost/robots.txt", "text/plain"},
      {"tolva://localhost/icon.svg", "image/svg+xml"},  // starts with <?xml, never sniffed
      {"tolva://localhost/logo.png", "image/png"},
      {"tolva://localhost/assets/app.js", "text/javascript"},
      {"tolva://localhost/data.json", "application/json"},
      {"tolva://localhost/", "text/html"},
      {"tolva://localhost/missing.css", "text/html"},  // the app page, by its body
  };
  for (const auto& c : cases) EXPECT_EQ(get(c.url).header("Content-Type"), c.type) << c.url;

  // The request path decides, not the found key.
  EXPECT_EQ(assets::media_type("body {}", "assets/x.css"), "text/css");
  EXPECT_EQ(assets::media_type("  <pre>hi", "x.txt"), "text/plain");  // "<P" needs ">" or a blank after it
  EXPECT_EQ(assets::media_type("  <P >hi", "x.txt"), "text/html");
  EXPECT_EQ(assets::media_type("\xEF\xBB\xBF<?XML version", "feed"), "text/xml");
  EXPECT_EQ(assets::media_type(std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "a.bin"), "image/webp");
  EXPECT_EQ(assets::media_type(std::string("\0\0\1\0", 4), "favicon.ico"), "image/vnd.microsoft.icon");
  EXPECT_EQ(assets::media_type("x", "noextension"), "text/html");
}

TEST(AssetRequest, OnlyHtmlCarriesThePolicy) {
  EXPECT_EQ(get("tolva://localhost/robots.txt").header("Content-Security-Policy"), "");
  EXPECT_NE(get("tolva://localhost/missing").header("Content-Security-Policy"), "");
}

TEST(AssetRequest, DamagedStreamIsAMissAndFallsBackToTheAppPage) {
  const auto& t = fixture_table();
  std::vector<assets::FileEntry> files(t.files, t.files + t.nfiles);
  for (auto& f : files)
    if (f.key == "/changelog.html") f.size /= 2;  // truncated stream
  assets::AssetTable damaged = t;
  damaged.files = files.data();
  EXPECT_FALSE(assets::lookup(damaged, "/changelog.html"));
  auto r = assets::serve(damaged, "tolva://localhost/changelog", kPolicy);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, body_of("/index.html"));

  for (auto& f : files)
    if (f.key == "/index.html") f.size = 3;
  r = assets::serve(damaged, "tolva://localhost/nothing/here", kPolicy);
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(r.body, "asset not found: nothing/here");
  EXPECT_EQ(r.header("Content-Type"), "text/plain");
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "tolva://localhost");
}

TEST(AssetRequest, RequestPathRules) {
  EXPECT_EQ(assets::request_path("tolva://localhost"), "index.html");
  EXPECT_EQ(assets::request_path("tolva://localhost/?a=b"), "index.html");
  EXPECT_EQ(assets::request_path("tolva://localhost/a//"), "a/");  // one "/" removed
  EXPECT_EQ(assets::request_path("tolva://localhost/%E2%9C%93"), "\xE2\x9C\x93");
  EXPECT_EQ(assets::request_path("tolva://localhost/%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(assets::request_path("tolva://localhost/100%"), "100%");
}

std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& piece : base::split(policy, "; ")) {
    auto w = base::split(piece, " ");
    EXPECT_FALSE(out.count(w[0])) << "directive twice: " << w[0];
    out[w[0]] = std::vector<std::string>(w.begin() + 1, w.end());
  }
  return out;
}

TEST(ComposedPolicy, AppPageGetsEveryScriptDigestAndNoStyleNonce) {
  auto r = get("tolva://localhost/index.html");
  auto d = directives(r.header("Content-Security-Policy"));
  auto configured = directives(kPolicy);
  ASSERT_EQ(d.size(), configured.size());
  for (const auto& [name, sources] : configured) {
    if (name == "script-src") continue;
    EXPECT_EQ(d[name], sources) << name;
  }
  // 'self' stays once, then one digest per ".js" file of the store.
  const auto& t = fixture_table();
  ASSERT_EQ(t.nglobal, 2u);
  std::vector<std::string> want = {"'self'", t.global_digests[0], t.global_digests[1]};
  EXPECT_EQ(d["script-src"], want);
  for (const auto& s : d["script-src"]) {
    if (s != "'self'") {
      EXPECT_EQ(s.size(), 53u);
    }
  }
  for (const auto& s : d["style-src"]) EXPECT_FALSE(base::starts_with(s, "'nonce-"));
}

TEST(ComposedPolicy, EachStyleElementGetsAFreshNoncePerLoad) {
  auto a = get("tolva://localhost/changelog.html");
  auto b = get("tolva://localhost/changelog.html");
  auto nonces = [](const assets::Response& r) {
    std::vector<std::string> out;
    std::regex re("nonce=\"([0-9]+)\"");
    for (std::sregex_iterator it(r.body.begin(), r.body.end(), re), end; it != end; ++it) out.push_back((*it)[1]);
    return out;
  };
  auto na = nonces(a), nb = nonces(b);
  ASSERT_EQ(na.size(), 2u);  // two style elements, either case
  ASSERT_EQ(nb.size(), 2u);
  EXPECT_NE(na[0], nb[0]);
  EXPECT_NE(na[0], na[1]);
  auto d = directives(a.header("Content-Security-Policy"));
  std::vector<std::string> style = d["style-src"];
  EXPECT_EQ(std::count(style.begin(), style.end(), "'nonce-" + na[0] + "'"), 1);
  EXPECT_EQ(std::count(style.begin(), style.end(), "'nonce-" + na[1] + "'"), 1);
  EXPECT_EQ(std::count(style.begin(), style.end(), "'self'"), 1);
  // Inline scripts (the structured-data block too, not the empty one) are
  // digested after the global list.
  auto digests = assets::script_digests(fixture_table(), "/changelog.html");
  EXPECT_EQ(digests.size(), fixture_table().nglobal + 2);
  auto& script = d["script-src"];
  EXPECT_EQ(std::vector<std::string>(script.begin() + 1, script.end()), digests);
}

std::string hash_source(const std::string& text) {
  unsigned char md[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), md);
  unsigned char b64[64];
  int n = EVP_EncodeBlock(b64, md, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64), size_t(n)) + "'";
}

TEST(ComposedPolicy, DigestsAreOfTheExactScriptText) {
  const auto& t = fixture_table();
  auto page = assets::script_digests(t, "/changelog.html");
  ASSERT_EQ(page.size(), t.nglobal + 2);
  EXPECT_EQ(page[t.nglobal], hash_source(R"({"@type":"WebPage"})"));
  EXPECT_EQ(page[t.nglobal + 1], hash_source(R"(document.title = "x";)"));
  // Global digests: one per ".js" file, of its bytes, in key order.
  EXPECT_EQ(std::string(t.global_digests[0]), hash_source(body_of("/assets/app.js")));
  EXPECT_EQ(std::string(t.global_digests[1]), hash_source(body_of("/tolva-analytics.js")));
}

TEST(ComposedPolicy, CreatesMissingDirectiveAndAddsSelf) {
  std::string html = std::string("<style nonce=\"") + std::string(assets::kStyleNonce) + "\"></style>";
  std::string p = assets::compose_policy("default-src 'none'", {"'sha256-x'"}, html);
  auto d = directives(p);
  EXPECT_EQ(d["default-src"], std::vector<std::string>{"'none'"});
  EXPECT_EQ(d["script-src"], (std::vector<std::string>{"'self'", "'sha256-x'"}));
  ASSERT_EQ(d["style-src"].size(), 2u);
  EXPECT_EQ(d["style-src"][0], "'self'");
  EXPECT_EQ(html.find(std::string(assets::kStyleNonce)), std::string::npos);
  // Nothing to add: the policy comes back as configured.
  std::string plain = "<p>";
  EXPECT_EQ(assets::compose_policy(kPolicy, {}, plain), kPolicy);
}

TEST(ComposedPolicy, ConfiguredPolicyText) {
  EXPECT_EQ(kPolicy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline' https://fonts.tolva.example; "
            "font-src 'self' data: https://fontfiles.tolva.example; img-src 'self' data: blob: asset: "
            "http://asset.localhost; connect-src 'self' ipc: http://ipc.localhost https://tolva.example "
            "http://localhost:3001 http://localhost:5173 ws://localhost:5173");
}

TEST(AssetTable, EveryFixtureFileIsFoundAndDecompresses) {
  const auto& t = fixture_table();
  EXPECT_EQ(t.nfiles, 13u);
  std::set<std::string> keys;
  for (size_t i = 0; i < t.nfiles; ++i) {
    keys.insert(std::string(t.files[i].key));
    EXPECT_EQ(assets::find(t, t.files[i].key), &t.files[i]);
    EXPECT_TRUE(assets::lookup(t, t.files[i].key)) << t.files[i].key;
  }
  EXPECT_TRUE(keys.count("/space dir/a b.txt"));
  EXPECT_EQ(assets::find(t, "/nope"), nullptr);
  EXPECT_EQ(assets::find(t, "index.html"), nullptr);  // keys keep their leading "/"
}

// The application's own table: the page's files under their fixed names.
TEST(EmbeddedTable, HoldsTheAppPageFiles) {
  const auto& t = assets::embedded_table();
  ASSERT_TRUE(assets::lookup(t, "/index.html"));
#ifdef TOLVA_STAND_IN_PAGE
  GTEST_SKIP() << "built with the stand-in page (TOLVA_STAND_IN_PAGE)";
#endif
  for (const char* key : {"/index.html", "/assets/main-9rqriXox.js", "/assets/main-DgvBnqNB.css",
                          "/assets/app-m4pxrFb1.js", "/assets/dist-js-BDBQcqDF.js", "/assets/dist-js-D4lLjJG9.js",
                          "/assets/dist-js-CFHZgRXR.js", "/assets/dist-js-D7XYa9G_.js", "/tolva-analytics.js",
                          "/favicon.ico", "/favicon-32x32.png", "/favicon-16x16.png", "/apple-touch-icon.png"})
    EXPECT_TRUE(assets::lookup(t, key)) << key;
  EXPECT_EQ(assets::script_digests(t, "/index.html").size(), t.nglobal);  // no inline script
  std::string index = *assets::lookup(t, "/index.html");
  EXPECT_NE(index.find("<div id=\"root\"></div>"), std::string::npos);
  EXPECT_NE(index.find("/tolva-analytics.js?v=20261101"), std::string::npos);
  EXPECT_EQ(index.find("<style"), std::string::npos);
}

}  // namespace
