#include "finders/simulators.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/fixture.h"

namespace {

const char* kU1 = "AAAAAAAA-1111-2222-3333-444444444444";
const char* kU2 = "bbbbbbbb-1111-2222-3333-444444444444";

TEST(SimulatorIdentifier, Shape) {
  EXPECT_TRUE(simulators::is_identifier(kU1));
  EXPECT_TRUE(simulators::is_identifier(kU2));
  // Still 36 characters long, so a check of the length alone would let it through.
  EXPECT_FALSE(simulators::is_identifier("AAAAAAAAA-111-2222-3333-444444444444"));  // "-" at 9
  // G is not a hexadecimal digit.
  EXPECT_FALSE(simulators::is_identifier("GAAAAAAA-1111-2222-3333-444444444444"));
  // The last group has 11 digits instead of 12.
  EXPECT_FALSE(simulators::is_identifier("AAAAAAAA-1111-2222-3333-44444444444"));
}

class SimulatorsTest : public ::testing::Test {
 protected:
  // Tests start with a full Xcode selected. One that needs another answer has to add xcode-select
  // again.
  void SetUp() override {
    tools.add("xcode-select", "/Applications/Xcode.app/Contents/Developer\n");
  }
  // Writes both replies to files and has the script print them, so the JSON needs no shell
  // quoting. The script looks at the second and third arguments, since the first is "simctl". Both
  // "delete <id>" and "runtime delete <id>" fall to the last branch and exit with delete_status.
  void xcrun(const std::string& devices, const std::string& runtimes, int delete_status = 0) {
    support::write_file(tools.bin_dir() + "/devices.json", devices);
    support::write_file(tools.bin_dir() + "/runtimes.json", runtimes);
    tools.add_script("xcrun",
                     "case \"$2 $3\" in\n"
                     "  'list devices') /bin/cat \"$TOOL_DIR/devices.json\";;\n"
                     "  'runtime list') /bin/cat \"$TOOL_DIR/runtimes.json\";;\n"
                     "  *) exit " + std::to_string(delete_status) + ";;\n"
                     "esac\n");
  }
  support::FakeHome home;
  support::FakeTools tools;
};

TEST_F(SimulatorsTest, ReadsUnavailableDevicesAndDeletableRuntimes) {
  std::string data1 = home.dir("Devices/one");
  home.file_of_size("Devices/one/data/blob", 8192);
  // Of these four devices two count. "isAvailable" given as the string "no" is taken as
  // unavailable, while the entry with a misplaced hyphen is dropped despite having no availability
  // at all. "junk" holds an object where a list belongs and adds nothing.
  xcrun(std::string("{\"devices\":{") +
            "\"com.apple.CoreSimulator.SimRuntime.iOS-17\":[" +
            "{\"udid\":\"" + kU2 + "\",\"name\":\"Second\",\"isAvailable\":false,\"dataPath\":\"" + data1 + "/data\"}," +
            "{\"udid\":\"" + kU1 + "\",\"name\":\"Available\",\"isAvailable\":true}]," +
            "\"com.apple.CoreSimulator.SimRuntime.iOS-16\":[" +
            "{\"udid\":\"" + kU1 + "\",\"name\":\"First\",\"isAvailable\":\"no\"}," +
            "{\"udid\":\"AAAAAAAAA-111-2222-3333-444444444444\",\"name\":\"Bad\"}]," +
            "\"junk\":{}}}",
        std::string("{") +
            "\"" + kU1 + "\":{\"deletable\":true,\"platformIdentifier\":\"com.apple.platform.iphonesimulator\","
            "\"version\":\"17.2\",\"build\":\"21C62\",\"sizeBytes\":5000000000}," +
            "\"CCCCCCCC-1111-2222-3333-444444444444\":{\"deletable\":true,\"platformIdentifier\":"
            "\"com.apple.platform.xrsimulator\",\"build\":\"21N1\",\"sizeBytes\":7000000000}," +
            "\"DDDDDDDD-1111-2222-3333-444444444444\":{\"deletable\":true,\"identifier\":\"" + kU2 + "\","
            "\"platformIdentifier\":\"com.apple.platform.macosx\",\"version\":\"1\",\"build\":\"b\",\"sizeBytes\":5000000000}," +
            "\"EEEEEEEE-1111-2222-3333-444444444444\":{\"deletable\":false,\"sizeBytes\":1}," +
            "\"FFFFFFFF-1111-2222-3333-444444444444\":{\"sizeBytes\":1}}");

  auto devices = simulators::unavailable_devices();
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].name, "First");  // iOS-16 sorts before iOS-17
  // This entry has no dataPath, which gives an empty folder rather than dropping the device.
  EXPECT_EQ(devices[0].data_folder, "");
  EXPECT_EQ(devices[1].name, "Second");
  // The reported dataPath ends in "/data"; the folder kept is its parent, the whole device folder.
  EXPECT_EQ(devices[1].data_folder, data1);

  auto rts = simulators::runtimes();
  // Five entries, three kept: "deletable" must be true, so both false and absent rule a runtime
  // out.
  ASSERT_EQ(rts.size(), 3u);
  // The largest comes first, 7000000000 bytes against 5000000000. With no version given, only the
  // build follows the platform name.
  EXPECT_EQ(rts[0].name, "visionOS (21N1)");
  EXPECT_EQ(rts[1].name, "iOS 17.2 (21C62)");
  EXPECT_EQ(rts[1].identifier, kU1);
  EXPECT_EQ(rts[2].name, "Simulator 1 (b)");
  // The entry's own "identifier" wins over the key it is stored under, which starts with DDDDDDDD.
  EXPECT_EQ(rts[2].identifier, kU2);

  auto data = simulators::scan_simulators();
  ASSERT_EQ(data.items.size(), 2u);
  EXPECT_EQ(data.items[0].category_name, "Unavailable Simulators");
  EXPECT_EQ(data.items[0].path, "simctl://");
  // Without a data folder there is nothing to measure, yet the device stays listed so that it can
  // be removed.
  EXPECT_EQ(data.items[0].sub_items[0].size, 0u);
  EXPECT_EQ(data.items[0].sub_items[1].path, std::string("simctl://") + kU2);
  EXPECT_EQ(data.items[0].sub_items[1].size, 8192u);
  EXPECT_EQ(data.items[0].reclaim, scan::Reclaim::Free);
  EXPECT_EQ(data.items[1].category_name, "Simulator Runtimes");
  EXPECT_EQ(data.items[1].path, "simctl-runtime://");
  // 5000000000 + 7000000000 + 5000000000. The grand total below adds the 8192 bytes of the one
  // device that has data.
  EXPECT_EQ(data.items[1].size, 17000000000ULL);
  EXPECT_EQ(data.items[1].reclaim, scan::Reclaim::Costly);
  EXPECT_EQ(data.size, 17000008192ULL);
}

TEST_F(SimulatorsTest, RuntimeSizesSaturateInsteadOfWrapping) {
  // Each size is 2^63, so their plain 64-bit sum would wrap to 0 and the runtimes would seem to
  // take no space.
  xcrun("{\"devices\":{}}", std::string("{") +
      "\"" + kU1 + "\":{\"deletable\":true,\"sizeBytes\":9223372036854775808}," +
      "\"" + kU2 + "\":{\"deletable\":true,\"sizeBytes\":9223372036854775808}}");
  auto data = simulators::scan_simulators();
  ASSERT_EQ(data.items.size(), 1u);
  EXPECT_EQ(data.items[0].size, UINT64_MAX);
  EXPECT_EQ(data.size, UINT64_MAX);
}

TEST_F(SimulatorsTest, NoXcodeRunsNoXcrun) {
  tools.add("xcode-select", "/Library/Developer/CommandLineTools\n");
  xcrun("{\"devices\":{}}", "{}");
  tools.isolate();
  EXPECT_TRUE(simulators::scan_simulators().items.empty());
  // The replies above hold no devices or runtimes, so an empty result would come out even if xcrun
  // had run. Only the call log proves that it did not.
  EXPECT_TRUE(tools.calls("xcrun").empty());
}

TEST_F(SimulatorsTest, CleanRoutesByScheme) {
  xcrun("{}", "{}");
  EXPECT_TRUE(simulators::clean(std::string("simctl://") + kU1).ok());
  EXPECT_TRUE(simulators::clean(std::string("simctl-runtime://") + kU2).ok());
  // The exact list also shows that cleaning deletes straight away, without listing devices or
  // runtimes first.
  EXPECT_EQ(tools.calls("xcrun"),
            (support::Calls{{"simctl", "delete", kU1}, {"simctl", "runtime", "delete", kU2}}));

  // The scheme alone decides the wording, even when nothing follows it. A valid identifier with
  // one more character is refused too, so matching its beginning is not enough.
  struct Case {
    std::string path, error;
  } cases[] = {
      {"simctl://", "Unrecognised simulator."},
      {"simctl://not-a-udid", "Unrecognised simulator."},
      {"simctl-runtime://", "Unrecognised simulator runtime."},
      {std::string("simctl-runtime://") + kU1 + "x", "Unrecognised simulator runtime."},
  };
  for (const auto& c : cases) {
    auto r = simulators::clean(c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    EXPECT_EQ(r.error(), c.error);
  }

  // Replaces the script with one whose delete branch exits with 1. Both identifiers are well
  // formed, so these errors come from the tool run and not from the check of the path.
  xcrun("{}", "{}", 1);
  auto r = simulators::clean(std::string("simctl://") + kU1);
  EXPECT_EQ(r.error(), "Xcode couldn't remove this simulator. Quit Xcode and Simulator, then clean again.");
  r = simulators::clean(std::string("simctl-runtime://") + kU1);
  EXPECT_EQ(r.error(), "Xcode couldn't remove this simulator runtime. Quit Xcode and Simulator, then clean again.");
}

}  // namespace
