#include "base/plist.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/plist_file.h"

namespace {

using base::PlistValue;
using support::PlistFormat;

class PlistRead : public testing::TestWithParam<PlistFormat> {};

// A launch-agent-like list holding every kind of value the reader knows.
plist_t sample() {
  plist_t d = plist_new_dict();
  plist_dict_set_item(d, "Label", plist_new_string("com.example.agent"));
  plist_dict_set_item(d, "Count", plist_new_uint(42));
  plist_dict_set_item(d, "Big", plist_new_uint(18446744073709551615ull));
  plist_dict_set_item(d, "RunAtLoad", plist_new_bool(1));
  plist_dict_set_item(d, "Ratio", plist_new_real(0.5));
  // 2023-11-14T22:13:20Z is Unix 1,700,000,000.
  plist_dict_set_item(d, "Date", plist_new_date(1'700'000'000 - 978'307'200, 0));
  plist_dict_set_item(d, "Blob", plist_new_data("\x00\xFF\x01", 3));
  plist_t args = plist_new_array();
  plist_array_append_item(args, plist_new_string("/usr/bin/true"));
  plist_array_append_item(args, plist_new_string("--flag"));
  plist_dict_set_item(d, "ProgramArguments", args);
  plist_t inner = plist_new_dict();
  plist_dict_set_item(inner, "Name", plist_new_string("Caf\xC3\xA9"));
  plist_dict_set_item(d, "Inner", inner);
  return d;
}

TEST_P(PlistRead, ReadsEveryKindOfValue) {
  support::TempDir tmp;
  std::string path = tmp / "Info.plist";
  plist_t root = sample();
  support::write_plist(path, root, GetParam());
  plist_free(root);

  auto r = base::read_plist_file(path);
  ASSERT_TRUE(r.ok()) << r.error();
  const PlistValue& p = *r;
  ASSERT_TRUE(p.is_dictionary());
  EXPECT_EQ(p.string_at("Label"), "com.example.agent");
  EXPECT_EQ(p.integer_at("Count"), 42);
  EXPECT_EQ(static_cast<uint64_t>(*p.integer_at("Big")), 18446744073709551615ull);
  EXPECT_EQ(p.boolean_at("RunAtLoad"), true);
  ASSERT_NE(p.find("Ratio"), nullptr);
  EXPECT_DOUBLE_EQ(p.find("Ratio")->real, 0.5);
  EXPECT_EQ(p.date_at("Date"), 1'700'000'000);
  ASSERT_NE(p.find("Blob"), nullptr);
  EXPECT_EQ(p.find("Blob")->kind, PlistValue::Kind::Data);
  EXPECT_EQ(p.find("Blob")->string, std::string("\x00\xFF\x01", 3));

  const PlistValue* args = p.array_at("ProgramArguments");
  ASSERT_NE(args, nullptr);
  ASSERT_EQ(args->array.size(), 2u);
  EXPECT_EQ(args->array[0].string, "/usr/bin/true");
  EXPECT_EQ(args->array[1].string, "--flag");
  const PlistValue* inner = p.dictionary_at("Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->string_at("Name"), "Caf\xC3\xA9");

  // Lookups of a missing key, or of a key holding another kind, give nothing.
  EXPECT_EQ(p.string_at("Missing"), std::nullopt);
  EXPECT_EQ(p.string_at("Count"), std::nullopt);
  EXPECT_EQ(p.integer_at("Label"), std::nullopt);
  EXPECT_EQ(p.array_at("Inner"), nullptr);
  EXPECT_EQ(args->find("Label"), nullptr);  // not a dictionary
}

TEST_P(PlistRead, DatesBeforeTheListEpochAndTopLevelArrays) {
  support::TempDir tmp;
  std::string path = tmp / "a.plist";
  plist_t arr = plist_new_array();
  plist_array_append_item(arr, plist_new_date(-978'307'200, 0));  // the Unix epoch
  plist_array_append_item(arr, plist_new_date(0, 0));             // 2001-01-01
  support::write_plist(path, arr, GetParam());
  plist_free(arr);

  auto r = base::read_plist_file(path);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->is_array());
  ASSERT_EQ(r->array.size(), 2u);
  EXPECT_EQ(r->array[0].date, 0);
  EXPECT_EQ(r->array[1].date, 978'307'200);
  EXPECT_FALSE(r->is_dictionary());
  EXPECT_EQ(r->find("x"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothFormats, PlistRead, testing::ValuesIn(support::kPlistFormats),
                         [](const auto& info) { return info.param == PlistFormat::Xml ? "Xml" : "Binary"; });

TEST(PlistParse, XmlTextAsAppleWritesIt) {
  const char* xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n<dict>\n"
      "\t<key>CFBundleIdentifier</key>\n\t<string>com.apple.InstallAssistant.macOSSonoma</string>\n"
      "\t<key>Date</key>\n\t<date>2023-11-14T22:13:20Z</date>\n"
      "</dict>\n</plist>\n";
  auto r = base::parse_plist(xml);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->string_at("CFBundleIdentifier"), "com.apple.InstallAssistant.macOSSonoma");
  EXPECT_EQ(r->date_at("Date"), 1'700'000'000);
}

TEST(PlistParse, BadInputIsAnErrorNotACrash) {
  const std::string cases[] = {
      "",
      "not a plist at all",
      "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
      std::string("bplist00\xFF\xFF\xFF", 11),
      std::string("bplist00") + std::string(40, '\0'),
  };
  for (const auto& c : cases) {
    auto r = base::parse_plist(c);
    EXPECT_FALSE(r.ok()) << "accepted: " << c.size() << " bytes";
  }
}

// A binary list of `n` arrays, each holding `refs` references to the next;
// the last one is empty.
std::string chained_binary(size_t n, int refs) {
  auto be = [](std::string& s, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::string s = "bplist00";
  std::vector<uint64_t> offsets;
  for (size_t i = 0; i < n; ++i) {
    offsets.push_back(s.size());
    if (i + 1 == n) {
      s.push_back(static_cast<char>(0xA0));
      continue;
    }
    if (refs < 15) {
      s.push_back(static_cast<char>(0xA0 | refs));
    } else {  // the count follows as a one-byte integer
      s.push_back(static_cast<char>(0xAF));
      s.push_back(static_cast<char>(0x10));
      s.push_back(static_cast<char>(refs));
    }
    for (int r = 0; r < refs; ++r) be(s, i + 1, 4);
  }
  uint64_t table = s.size();
  for (uint64_t o : offsets) be(s, o, 4);
  s.append(6, '\0');
  s.push_back(4);  // offset width
  s.push_back(4);  // reference width
  be(s, n, 8);
  be(s, 0, 8);
  be(s, table, 8);
  return s;
}

TEST(PlistParse, HostileNestingAndSharingAreRefused) {
  // Deep nesting overflows the stack of a recursive reader; a chain of
  // objects each referenced twice expands to 2^60 copies from a kilobyte.
  std::string deep_xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
  for (int i = 0; i < 200'000; ++i) deep_xml += "<array>";
  for (int i = 0; i < 200'000; ++i) deep_xml += "</array>";
  deep_xml += "</plist>";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"deep XML", deep_xml},
      {"deep binary", chained_binary(200'000, 1)},
      {"shared binary", chained_binary(60, 2)},
      {"shared binary, long arrays", chained_binary(20, 16)},
  };
  for (const auto& c : cases) EXPECT_FALSE(base::parse_plist(c.bytes).ok()) << c.what;

  // Ordinary nesting and sharing still read.
  auto shallow = base::parse_plist(chained_binary(40, 1));
  ASSERT_TRUE(shallow.ok()) << shallow.error();
  EXPECT_TRUE(shallow->is_array());
  auto shared = base::parse_plist(chained_binary(8, 2));
  ASSERT_TRUE(shared.ok()) << shared.error();
  EXPECT_EQ(shared->array.size(), 2u);

  // A wide dictionary as the library writes it (counts past 14 take an
  // extra length field; equal values are stored once and shared).
  support::TempDir tmp;
  std::vector<std::pair<std::string, std::string>> wide;
  for (int i = 0; i < 40; ++i) wide.emplace_back("key" + std::to_string(i), "same value");
  support::write_string_plist(tmp / "wide.plist", wide, PlistFormat::Binary);
  auto read = base::read_plist_file(tmp / "wide.plist");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->entries.size(), 40u);
  EXPECT_EQ(read->string_at("key39"), "same value");
}

TEST(PlistParse, NestingHiddenFromATextCountIsRefused) {
  // Closing tags inside comments, CDATA or a doctype would fool a count of
  // the text; the depth is measured on what the parser built. Deeper than
  // the library's own recursive free can take, too.
  auto nested = [](int levels, const std::string& open, const std::string& close) {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int i = 0; i < levels; ++i) s += open;
    for (int i = 0; i < levels; ++i) s += close;
    return s + "</plist>";
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"comments", nested(100'000, "<array><!--</array>-->", "</array>")},
      {"comments, deeper than a recursive free", nested(600'000, "<array><!---->", "</array>")},
      {"dictionaries", nested(100'000, "<dict><key>k</key><!--</dict>-->", "</dict>")},
      {"CDATA", nested(100'000, "<array><string><![CDATA[</array>]]></string>", "</array>")},
      {"just past the limit", nested(513, "<array>", "</array>")},
  };
  for (const auto& c : cases) EXPECT_FALSE(base::parse_plist(c.bytes).ok()) << c.what;

  auto at_limit = base::parse_plist(nested(512, "<array><!-- </array> -->", "</array>"));
  ASSERT_TRUE(at_limit.ok()) << at_limit.error();
  EXPECT_TRUE(at_limit->is_array());
}

TEST(PlistParse, XmlOfMillionsOfTinyValuesIsRefused) {
  // A flat list of 15 MB costs the library about a gigabyte, and its copy
  // here as much again.
  std::string flat = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
  for (int i = 0; i < 2'200'000; ++i) flat += "<true/>";
  EXPECT_FALSE(base::parse_plist(flat + "</array></plist>").ok());
  std::string fine = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array>";
  for (int i = 0; i < 10'000; ++i) fine += "<true/>";
  auto r = base::parse_plist(fine + "</array></plist>");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->array.size(), 10'000u);
}

// A binary list whose top dictionary maps each of `keys` (object bytes as
// stored) to the integer 1, every key referenced `shares` times from nested
// dictionaries as well.
std::string binary_with_keys(const std::vector<std::string>& keys, int shares) {
  std::vector<std::string> objects;
  const size_t first_key = 2;  // 0: top, 1: the integer
  objects.push_back("");       // top, filled below
  objects.push_back(std::string("\x10\x01", 2));
  for (const auto& k : keys) objects.push_back(k);
  std::string top;
  const size_t n = keys.size() + static_cast<size_t>(shares);
  top.push_back(static_cast<char>(0xD0 | n));
  std::vector<size_t> inner;
  for (int i = 0; i < shares; ++i) {
    inner.push_back(objects.size());
    std::string d;
    d.push_back(static_cast<char>(0xD1));
    d.push_back(static_cast<char>(first_key));
    d.push_back(1);
    objects.push_back(d);
  }
  for (size_t i = 0; i < keys.size(); ++i) top.push_back(static_cast<char>(first_key + i));
  for (int i = 0; i < shares; ++i) top.push_back(static_cast<char>(first_key));  // the first key again
  for (size_t i = 0; i < keys.size(); ++i) top.push_back(1);
  for (size_t o : inner) top.push_back(static_cast<char>(o));
  objects[0] = top;
  std::string s = "bplist00";
  std::vector<size_t> offsets;
  for (const auto& o : objects) offsets.push_back(s.size()), s += o;
  const size_t table = s.size();
  for (size_t o : offsets) s.push_back(static_cast<char>(o));
  s.append(6, '\0');
  s.push_back(1);  // offset width
  s.push_back(1);  // reference width
  auto be8 = [&](uint64_t v) {
    for (int i = 7; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  be8(objects.size());
  be8(0);
  be8(table);
  return s;
}

TEST(PlistParse, DictionaryKeysTheLibraryWouldAbortOnAreRefused) {
  // A key holding a NUL code unit: the library asserts its length matches
  // the C string's, and its assertions are on.
  const std::string utf16_nul("\x62\x00\x61\x00\x00", 5);
  const std::string utf16_nul_first("\x61\x00\x00", 3);
  for (const std::string& key : {utf16_nul, utf16_nul_first}) {
    for (int shares : {0, 3}) {
      auto r = base::parse_plist(binary_with_keys({key}, shares));
      EXPECT_FALSE(r.ok()) << shares;
    }
  }
  // ASCII and UTF-16 keys without one still read.
  auto ok = base::parse_plist(binary_with_keys({"\x51" "a", std::string("\x62\x00\x61\x00\xE9", 5)}, 2));
  ASSERT_TRUE(ok.ok()) << ok.error();
  ASSERT_TRUE(ok->is_dictionary());
  EXPECT_EQ(ok->integer_at("a"), 1);
  EXPECT_EQ(ok->integer_at("a\xC3\xA9"), 1);
}

TEST(PlistFile, MissingFolderAndPipeAreErrors) {
  support::TempDir tmp;
  EXPECT_FALSE(base::read_plist_file(tmp / "missing.plist").ok());
  EXPECT_FALSE(base::read_plist_file(tmp.path()).ok());
  std::string fifo = tmp / "Info.plist";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(base::read_plist_file(fifo).ok());  // refused at once, never blocks
}

}  // namespace
