#include "base/plist.h"

#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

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

TEST(PlistFile, MissingFolderAndPipeAreErrors) {
  support::TempDir tmp;
  EXPECT_FALSE(base::read_plist_file(tmp / "missing.plist").ok());
  EXPECT_FALSE(base::read_plist_file(tmp.path()).ok());
  std::string fifo = tmp / "Info.plist";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_FALSE(base::read_plist_file(fifo).ok());  // refused at once, never blocks
}

}  // namespace
