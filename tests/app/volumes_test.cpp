#include "app/volumes.h"

#include "services_env.h"
#include "support/clean_support.h"

namespace {

using services_test::ServicesEnv;

// `diskutil info /` on a MacBook, trimmed.
constexpr const char* kDiskutilStartup =
    "   Device Identifier:         disk3s1s1\n"
    "   Device Node:               /dev/disk3s1s1\n"
    "   Whole:                     No\n"
    "   Part of Whole:             disk3\n"
    "\n"
    "   Volume Name:               Macintosh HD\n"
    "   Mounted:                   Yes\n"
    "   Mount Point:               /\n"
    "\n"
    "   File System Personality:   APFS\n"
    "   Device Location:           Internal\n"
    "   Removable Media:           Fixed\n";

constexpr const char* kDiskutilExternal =
    "   Device Identifier:         disk5s2\r\n"
    "   Volume Name:               Data Disk\r\n"
    "   Device Location:           external\r\n";

// `mount` on a Mac with an external data disk, a read-only disk image and a
// Time Machine disk.
constexpr const char* kMount =
    "/dev/disk3s1s1 on / (apfs, sealed, local, read-only, journaled)\n"
    "devfs on /dev (devfs, local, nobrowse)\n"
    "/dev/disk3s5 on /System/Volumes/Data (apfs, local, journaled, nobrowse, protect)\n"
    "/dev/disk5s2 on /Volumes/Data (apfs, local, nodev, nosuid, journaled, noowners)\n"
    "/dev/disk6s1 on /Volumes/Installer (hfs, local, nodev, nosuid, read-only, noowners, quarantine, mounted by me)\n"
    "//me@nas/share on /Volumes/share (smbfs, nodev, nosuid, mounted by me)\n";

constexpr const char* kMountWithoutData = "/dev/disk3s1s1 on / (apfs, sealed, local, read-only, journaled)\n";

TEST(VolumesParse, DescribeTable) {
  const struct {
    const char* what;
    const char* text;
    const char* key;
    std::optional<std::string> want;
  } cases[] = {
      {"startup name", kDiskutilStartup, "Volume Name", "Macintosh HD"},
      {"location", kDiskutilStartup, "Device Location", "Internal"},
      {"CRLF", kDiskutilExternal, "Volume Name", "Data Disk"},
      {"missing key", kDiskutilStartup, "Volume UUID", std::nullopt},
      {"first value empty stops the lookup", "Volume Name:   \nVolume Name: Later\n", "Volume Name", std::nullopt},
      {"a line without a colon is passed over", "Volume Name is unknown\nVolume Name: Real\n", "Volume Name", "Real"},
      {"the value runs to the end, colons included", "Mount Point: /Volumes/a:b\n", "Mount Point", "/Volumes/a:b"},
      {"the key must begin the line", "Old Volume Name: X\n", "Volume Name", std::nullopt},
      {"empty output", "", "Volume Name", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(volumes::describe(c.text, c.key), c.want);
  }
}

TEST(VolumesParse, PathEquality) {
  EXPECT_TRUE(volumes::same_path("/Volumes/Data", "/Volumes/Data/"));
  EXPECT_TRUE(volumes::same_path("/Volumes//Data", "/Volumes/./Data"));
  EXPECT_TRUE(volumes::same_path("/", "//"));
  EXPECT_FALSE(volumes::same_path("/Volumes/data", "/Volumes/Data"));
  EXPECT_FALSE(volumes::same_path("/Volumes/Data2", "/Volumes/Data"));
  EXPECT_FALSE(volumes::same_path("Volumes/Data", "/Volumes/Data"));
  EXPECT_FALSE(volumes::same_path("/Volumes/Data/..", "/Volumes"));
}

TEST(VolumesParse, SelectionFile) {
  EXPECT_EQ(volumes::selection_text({}), "[]");
  EXPECT_EQ(volumes::selection_text({"/Volumes/A", "/Volumes/B/"}), "[\n  \"/Volumes/A\",\n  \"/Volumes/B/\"\n]");
  EXPECT_EQ(volumes::parse_selection("[\"/Volumes/A\"]"), (std::vector<std::string>{"/Volumes/A"}));
  EXPECT_EQ(volumes::parse_selection("{\"paths\":[]}"), std::nullopt);
  EXPECT_EQ(volumes::parse_selection("not json"), std::nullopt);
  EXPECT_EQ(volumes::parse_selection("[1]"), std::nullopt);
}

class Volumes : public ServicesEnv {
 protected:
  app::App app;

  // Real mount points under the names `mount` prints: a root is a mount of
  // its own.
  std::optional<clean_support::OwnMounts> mounts;

  void SetUp() override {
    ServicesEnv::SetUp();
    mounts.emplace();
    for (const char* dir : {"/Volumes", "/Volumes/Data", "/Volumes/Installer", "/Volumes/share"})
      if (!mounts->tmpfs(dir)) GTEST_SKIP() << "this system does not allow a test to mount";
    fake_tool("mount", kMount);
    tools->add_script("diskutil",
                      "case \"$2\" in\n"
                      "  /) /bin/cat <<'EOF'\n" +
                          std::string(kDiskutilStartup) +
                          "EOF\n;;\n"
                          "  /Volumes/Data) printf '%s' '" +
                          std::string(kDiskutilExternal) +
                          "';;\n"
                          "esac");
    tools->add_script(
        "df",
        "case \"$2\" in\n"
        "  /) printf 'Filesystem 1024-blocks Used Available\\n/dev/disk3s1s1 1000 1 400\\n';;\n"
        "  /Volumes/Data) printf 'Filesystem 1024-blocks Used Available\\n/dev/disk5s2 2000 1 1500\\n';;\n"
        "  *) exit 1;;\n"
        "esac");
    restart();
  }

  // A new process: the selection is read back from the file.
  void restart() {
    app = app::App{};
    app.volumes = std::make_shared<volumes::VolumeSelection>(volumes::load_selection(app));
  }
  std::string selection_file() { return support::read_text(data_dir + "/scan_volumes.json"); }
};

TEST_F(Volumes, ListsStartupDiskFirstThenScannableRoots) {
  auto list = volumes::list_volumes(app);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(
      base::dump_json(volumes::to_json(list[0])),
      R"({"path":"/","name":"Macintosh HD","isStartup":true,"isExternal":false,"total":1024000,"free":409600,"selected":true})");
  EXPECT_EQ(
      base::dump_json(volumes::to_json(list[1])),
      R"({"path":"/Volumes/Data","name":"Data Disk","isStartup":false,"isExternal":true,"total":2048000,"free":1536000,"selected":false})");
}

TEST_F(Volumes, ChoiceIsFilteredKeptAcrossRestartAndSurvivesUnplugging) {
  ASSERT_TRUE(volumes::set_selected_volumes(app, {"/", "/Volumes/Nope", "/Volumes/Data/"}).ok());
  EXPECT_EQ(selection_file(), "[\n  \"/Volumes/Data/\"\n]");
  EXPECT_EQ(app.volumes->get(), (std::vector<std::string>{"/Volumes/Data/"}));

  restart();
  EXPECT_EQ(app.volumes->get(), (std::vector<std::string>{"/Volumes/Data/"}));
  EXPECT_TRUE(volumes::list_volumes(app)[1].selected);
  EXPECT_EQ(volumes::selected_roots(app), (std::vector<std::string>{"/Volumes/Data"}));

  fake_tool("mount", kMountWithoutData);  // unplugged
  EXPECT_EQ(volumes::list_volumes(app).size(), 1u);
  EXPECT_TRUE(volumes::selected_roots(app).empty());
  EXPECT_EQ(selection_file(), "[\n  \"/Volumes/Data/\"\n]");

  fake_tool("mount", kMount);  // back under the same mount point
  EXPECT_EQ(volumes::selected_roots(app), (std::vector<std::string>{"/Volumes/Data"}));
}

TEST_F(Volumes, EmptyChoiceRunsNoMount) {
  ASSERT_TRUE(volumes::set_selected_volumes(app, {}).ok());
  EXPECT_EQ(selection_file(), "[]");
  const size_t runs = runs_of("mount");
  EXPECT_TRUE(volumes::selected_roots(app).empty());
  EXPECT_EQ(runs_of("mount"), runs);
}

TEST_F(Volumes, DuplicatesStoredAsSentButRootsListedOnce) {
  ASSERT_TRUE(volumes::set_selected_volumes(app, {"/Volumes/Data", "/Volumes/Data/"}).ok());
  EXPECT_EQ(app.volumes->get().size(), 2u);
  EXPECT_EQ(volumes::selected_roots(app), (std::vector<std::string>{"/Volumes/Data"}));
}

TEST_F(Volumes, FallbacksWithoutTools) {
  tools->remove("diskutil");
  tools->remove("df");
  // "/" goes by the name each system gives it.
  for (const auto& [texts, name] : {std::pair{&platform::macos_texts(), "/"}, {&platform::linux_texts(), "Computer"}}) {
    platform::services().texts = *texts;
    auto startup = volumes::info_for("/", true, true);
    EXPECT_EQ(startup.name, name);
    EXPECT_FALSE(startup.is_external);
    EXPECT_EQ(startup.total, 0u);
  }
  auto data = volumes::info_for("/Volumes/Data", false, false);
  EXPECT_EQ(data.name, "Data");
  // A location that only begins with "External" is not external.
  fake_tool("diskutil", "   Device Location:           External Bay\n");
  EXPECT_FALSE(volumes::info_for("/Volumes/Data", false, false).is_external);
}

TEST_F(Volumes, BadFileLoadsEmptyAndWriteFailureIsReported) {
  support::write_file(data_dir + "/scan_volumes.json", "{\"paths\":[\"/Volumes/Data\"]}");
  restart();
  EXPECT_TRUE(app.volumes->get().empty());

  support::write_file(root + "/blocker", "");
  setenv("XDG_DATA_HOME", (root + "/blocker").c_str(), 1);
  auto st = volumes::set_selected_volumes(app, {"/Volumes/Data"});
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("os error"), std::string::npos) << st.error();
  EXPECT_EQ(app.volumes->get(), (std::vector<std::string>{"/Volumes/Data"})) << "memory is replaced first";
}

}  // namespace
