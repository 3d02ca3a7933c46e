#include "scan/installer_checks.h"

#include <gtest/gtest.h>

#include "support/fake_tools.h"
#include "support/fixture.h"
#include "support/plist_file.h"

namespace {

using support::PlistFormat;

class InstallerApp : public testing::TestWithParam<PlistFormat> {
 protected:
  support::FakeHome h{false};
  std::string apps = h.dir(h.root() + "/Applications");

  std::string make_app(const std::string& where, const std::string& name, const std::string& id) {
    std::string app = where + "/" + name;
    support::write_string_plist(app + "/Contents/Info.plist", {{"CFBundleName", name}, {"CFBundleIdentifier", id}},
                                GetParam());
    return app;
  }
};

TEST_P(InstallerApp, RecognisedOnlyInApplicationsWithTheAppleIdentifier) {
  std::string sonoma = make_app(apps, "Install macOS Sonoma.app", "com.apple.InstallAssistant.macOSSonoma");
  EXPECT_TRUE(installer_checks::is_macos_installer_app_in(sonoma, apps));
  EXPECT_TRUE(installer_checks::is_macos_installer_app_in(sonoma + "/", apps));  // parent by components
  EXPECT_TRUE(installer_checks::is_macos_installer_app_in(apps + "//Install macOS Sonoma.app", apps));

  // The same app elsewhere is not an installer in Applications.
  std::string desktop = h.dir("Desktop");
  std::string copy = make_app(desktop, "Install macOS Sonoma.app", "com.apple.InstallAssistant.macOSSonoma");
  EXPECT_FALSE(installer_checks::is_macos_installer_app_in(copy, apps));
  EXPECT_FALSE(installer_checks::is_macos_installer_app(sonoma));  // not the real /Applications

  struct Case {
    const char* name;
    const char* id;
  } refused[] = {
      {"Install macOS Ventura.app", "com.example.InstallAssistant"},
      {"Install macOS Ventura2.app", "com.apple.InstallAssistan"},  // one letter short
      {"Install macOS Sonoma.App", "com.apple.InstallAssistant.macOSSonoma"},
      {"install macOS Sonoma.app", "com.apple.InstallAssistant.macOSSonoma"},
      {"Install macOSSonoma.app", "com.apple.InstallAssistant.macOSSonoma"},
      {"Install Sonoma.app", "com.apple.InstallAssistant.macOSSonoma"},
      {"Install macOS Caf\xE9.app", "com.apple.InstallAssistant.macOSSonoma"},  // not UTF-8
  };
  for (const auto& c : refused)
    EXPECT_FALSE(installer_checks::is_macos_installer_app_in(make_app(apps, c.name, c.id), apps)) << c.name;
}

TEST_P(InstallerApp, UnreadableOrOddRecordsAnswerFalse) {
  std::string missing = h.dir(apps + "/Install macOS Missing.app/Contents");
  EXPECT_FALSE(installer_checks::is_macos_installer_app_in(apps + "/Install macOS Missing.app", apps));

  support::write_file(apps + "/Install macOS Broken.app/Contents/Info.plist", "<plist><dict><key>");
  EXPECT_FALSE(installer_checks::is_macos_installer_app_in(apps + "/Install macOS Broken.app", apps));

  plist_t arr = plist_new_array();
  plist_array_append_item(arr, plist_new_string("com.apple.InstallAssistant.x"));
  support::write_plist(apps + "/Install macOS Array.app/Contents/Info.plist", arr, GetParam());
  plist_free(arr);
  EXPECT_FALSE(installer_checks::is_macos_installer_app_in(apps + "/Install macOS Array.app", apps));

  plist_t d = plist_new_dict();
  plist_dict_set_item(d, "CFBundleIdentifier", plist_new_uint(7));
  support::write_plist(apps + "/Install macOS Number.app/Contents/Info.plist", d, GetParam());
  plist_free(d);
  EXPECT_FALSE(installer_checks::is_macos_installer_app_in(apps + "/Install macOS Number.app", apps));

  EXPECT_FALSE(installer_checks::is_macos_installer_app_in(apps, apps));
  EXPECT_FALSE(installer_checks::is_macos_installer_app_in("/", apps));
  EXPECT_FALSE(installer_checks::is_macos_installer_app_in("", apps));
}

INSTANTIATE_TEST_SUITE_P(BothFormats, InstallerApp, testing::ValuesIn(support::kPlistFormats),
                         [](const auto& info) { return info.param == PlistFormat::Xml ? "Xml" : "Binary"; });

TEST(XcodeIsInstalled, FromXcodeSelectOrAnAppFolder) {
  support::FakeHome h(false);
  std::string apps = h.dir(h.root() + "/Applications");
  std::string system_apps = h.dir(h.root() + "/System/Applications");
  const std::vector<std::string> dirs = {apps, system_apps};
  support::FakeTools tools;

  tools.add("xcode-select", "/Applications/Xcode-beta.app/Contents/Developer\n");
  EXPECT_TRUE(installer_checks::xcode_is_installed_in(dirs));
  EXPECT_EQ(tools.calls("xcode-select"), (support::Calls{{"-p"}}));

  // The exit status is not looked at.
  tools.add("xcode-select", "/Applications/Xcode.app/Contents/Developer\n", 2);
  EXPECT_TRUE(installer_checks::xcode_is_installed_in(dirs));

  tools.add("xcode-select", "/Library/Developer/CommandLineTools\n");
  h.dir(apps + "/Xcode");
  h.dir(apps + "/xcode.app");
  h.file(system_apps + "/XcodeHelper.txt");
  EXPECT_FALSE(installer_checks::xcode_is_installed_in(dirs));
  EXPECT_FALSE(installer_checks::xcode_is_installed_in({h.root() + "/nowhere"}));

  h.dir(system_apps + "/Xcode 15.app");
  EXPECT_TRUE(installer_checks::xcode_is_installed_in(dirs));

  // Without xcode-select the folders still tell.
  tools.isolate();
  tools.remove("xcode-select");
  EXPECT_TRUE(installer_checks::xcode_is_installed_in(dirs));
  EXPECT_FALSE(installer_checks::xcode_is_installed_in({apps}));
}

}  // namespace
