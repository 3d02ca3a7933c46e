/*
 * Checks how Cargo's configured target folder is read and how build output becomes findings. The
 * CargoConfig tests feed single files to cargo_target_dir_override. The BuildFixture tests lay out
 * projects under a fake home and run scan_build_artifacts over them, with a guard naming folders
 * that must not be offered. Output inside a project is grouped under that project, while a target
 * folder outside them, named by the environment or a configuration file, becomes one shared
 * finding if it passes the checks.
 */
#include "finders/build_artifacts.h"

#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/fixture.h"

namespace {

// The cases pin down a line-by-line reading, not full TOML. The header must be exactly [build]. A
// line that begins with target-dir but has a longer key or no "=" ends the search with no value,
// even if a good line follows; an empty value lets the search go on, hence "/t/b". Nested quotes
// are all stripped, and since "#" cuts before that, "/t/#a" gives "/t/".
TEST(CargoConfig, ReadsTargetDirOfTheBuildTable) {
  struct Case {
    const char* text;
    std::optional<std::string> value;
  } cases[] = {
      {"[build]\ntarget-dir = \"/t/a\"\n", "/t/a"},
      {"[build]\ntarget-dir = '/t/a'\n", "/t/a"},
      {"[build]\r\ntarget-dir=/t/a   # shared\r\n", "/t/a"},
      {"[profile]\ntarget-dir = \"/t/a\"\n", std::nullopt},
      {"[ build ]\ntarget-dir = \"/t/a\"\n", std::nullopt},
      {"[build]\njobs = 4\n[other]\ntarget-dir = \"/t/a\"\n", std::nullopt},
      {"[build]\ntarget-dir-extra = \"/x\"\ntarget-dir = \"/t/a\"\n", std::nullopt},
      {"[build]\ntarget-dir\ntarget-dir = \"/t/a\"\n", std::nullopt},
      {"[build]\ntarget-dir = \"\"\ntarget-dir = \"/t/b\"\n", "/t/b"},
      {"[build]\ntarget-dir = \"'\"rel/dir\"'\"\n", "rel/dir"},
      {"# [build]\ntarget-dir = \"/t/a\"\n", std::nullopt},
      {"[build]\n  target-dir   =   \"/t/#a\"\n", "/t/"},  // a "#" inside quotes cuts too
      {"[build]\ntarget-dir = \"\xFF\"\n", std::nullopt},          // not UTF-8
  };
  support::TempDir t;
  for (const auto& c : cases) {
    support::write_file(t / "config.toml", c.text);
    auto got = build_artifacts::cargo_target_dir_override(t / "config.toml");
    EXPECT_EQ(got, c.value) << c.text;
  }
  EXPECT_EQ(build_artifacts::cargo_target_dir_override(t / "missing"), std::nullopt);
}

TEST(CargoConfig, PlantedPipeOrDeviceIsPassedOver) {
  // A project from an archive or another drive may hold anything under the
  // configuration's name.
  support::TempDir t;
  // Opening a pipe for reading normally blocks until a writer appears, so the check is that the
  // call comes back at all, not just that it finds no value.
  EXPECT_TRUE(support::returns_despite_pipe(t / "pipe/.cargo/config.toml", [&] {
    EXPECT_EQ(build_artifacts::cargo_target_dir_override(t / "pipe/.cargo/config.toml"), std::nullopt);
  }));
  // Written only so that the .cargo folder exists for the link below. Reading /dev/zero to its end
  // would never finish.
  support::write_file(t / "zero/.cargo/keep", "");
  ASSERT_EQ(symlink("/dev/zero", (t / "zero/.cargo/config.toml").c_str()), 0);
  EXPECT_EQ(build_artifacts::cargo_target_dir_override(t / "zero/.cargo/config.toml"), std::nullopt);
}

// Clears CARGO_TARGET_DIR for each test, so a value set on the developer's machine cannot add a
// shared finding. Tests that need the variable set it with a ScopedEnv of their own, which goes
// out of scope before this one.
struct BuildFixture : testing::Test {
  support::FakeHome h;
  support::ScopedEnv no_env{"CARGO_TARGET_DIR", std::nullopt};
  scan::ScanState state{std::make_shared<scan::ScanControl>(), "scan-progress"};
  build_artifacts::Guard guard;

  BuildFixture() {
    // Home and five folders below it. P, where the tests put their projects, is deliberately not
    // among them, so refusing P has to rest on another rule.
    guard.protected_roots = {h.home()};
    for (const char* n : {"Development", "Projects", "Documents", "Desktop", "Sites"})
      guard.protected_roots.push_back(h.path(n));
  }
  scan::CategoryData run(const std::vector<std::string>& rel_projects) {
    std::vector<std::string> list;
    for (const auto& p : rel_projects) list.push_back(h.path(p));
    return build_artifacts::scan_build_artifacts(list, h.home(), state, guard);
  }
  // A folder Cargo has written into.
  std::string cargo_target(const std::string& rel, uint64_t bytes) {
    // The marker adds no bytes, so a finding's size equals the bytes asked for.
    h.file(rel + "/CACHEDIR.TAG");
    return h.file_of_size(rel + "/debug/app", bytes);
  }
};

TEST_F(BuildFixture, ProjectOutputFoldersWithinTwoLevels) {
  h.file("P/rusty/Cargo.toml");
  h.file_of_size("P/rusty/target/debug/bin", 81920);
  h.file("P/mono/package.json");
  // Found although the project's marker is package.json: output folders are not matched to the
  // kind of project.
  h.file_of_size("P/mono/__pycache__/m.pyc", 4096);
  h.file("P/mono/packages/web/package.json");
  h.file_of_size("P/mono/packages/web/.next/cache/x", 16384);
  h.file_of_size("P/mono/packages/web/.nx/cache/y", 8192);
  h.file("P/mono/a/b/c/package.json");  // three levels down: not examined
  h.file_of_size("P/mono/a/b/c/.next/z", 4096);
  // Only two levels down, so depth does not exclude it; node_modules is skipped by name, as is
  // .hidden below.
  h.file("P/mono/node_modules/lib/package.json");
  h.file_of_size("P/mono/node_modules/lib/dist/i.js", 4096);
  h.file("P/mono/.hidden/package.json");
  h.file_of_size("P/mono/.hidden/dist/i.js", 4096);
  h.file("P/mono/empty/package.json");
  h.dir("P/mono/empty/build");  // size 0: no sub-item
  h.file("P/nothing/go.mod");

  // Passed in a different order from the result: rusty's 81920 bytes come before mono's 28672.
  // P/nothing has no output and gives no item.
  auto d = run({"P/mono", "P/rusty", "P/nothing"});
  ASSERT_EQ(d.items.size(), 2u);
  EXPECT_EQ(d.items[0].category_name, "rusty");
  ASSERT_EQ(d.items[0].sub_items.size(), 1u);
  EXPECT_EQ(d.items[0].sub_items[0].name, "target");
  EXPECT_EQ(d.items[0].explanation, std::string(build_artifacts::kProjectExplanation));
  EXPECT_EQ(d.items[0].reclaim, scan::Reclaim::Costly);
  const auto& mono = d.items[1];
  EXPECT_EQ(mono.category_name, "mono");
  ASSERT_EQ(mono.sub_items.size(), 3u);
  EXPECT_EQ(mono.sub_items[0].name, "packages/web/.next");
  EXPECT_EQ(mono.sub_items[0].path, h.path("P/mono/packages/web/.next"));
  EXPECT_EQ(mono.sub_items[1].name, "packages/web/.nx/cache");
  EXPECT_EQ(mono.sub_items[2].name, "__pycache__");
  EXPECT_EQ(mono.size, 16384u + 8192u + 4096u);
  EXPECT_EQ(d.size, mono.size + 81920u);
}

TEST_F(BuildFixture, SharedTargetFromEnvironmentAndConfigListedOnce) {
  // Four settings name this folder: the environment, the home configuration and one in each
  // project. The relative one counts from P/a, the folder that holds .cargo, not from .cargo
  // itself.
  std::string shared = h.root() + "/shared";
  cargo_target(shared, 65536);
  support::ScopedEnv env{"CARGO_TARGET_DIR", shared};
  h.file(".cargo/config.toml", "[build]\ntarget-dir = \"" + shared + "\"\n");
  h.file("P/a/Cargo.toml");
  h.file("P/a/.cargo/config", "[build]\ntarget-dir = \"../../../shared\"\n");  // the same folder, relative
  h.file("P/b/Cargo.toml");
  h.file("P/b/.cargo/config.toml", "[build]\ntarget-dir = '" + shared + "'\n");
  auto d = run({"P/a", "P/b"});
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].category_name, build_artifacts::kSharedName);
  // The reported path may be any of the spellings, such as the one with "..", so it is resolved
  // before comparing.
  char real[4096];
  ASSERT_TRUE(realpath(d.items[0].path.c_str(), real));
  EXPECT_EQ(std::string(real), shared);
  ASSERT_EQ(d.items[0].sub_items.size(), 1u);
  EXPECT_EQ(d.items[0].sub_items[0].name, d.items[0].path);
  // Counted once; adding it for each of the four settings would give 262144.
  EXPECT_EQ(d.items[0].size, 65536u);
  EXPECT_EQ(d.items[0].explanation, std::string(build_artifacts::kSharedExplanation));
}

TEST_F(BuildFixture, SharedTargetInsideAProjectOrEmptyGivesNoSharedFinding) {
  h.file("P/a/Cargo.toml");
  // The folder carries Cargo's marker and has content, so only its place inside a scanned project
  // keeps it from being a shared finding. Its name, out, is not listed as project output either.
  cargo_target("P/a/out", 4096);
  support::ScopedEnv env{"CARGO_TARGET_DIR", h.path("P/a/out")};
  auto d = run({"P/a"});
  EXPECT_TRUE(d.items.empty());

  // Here the folder lies outside the project and has the marker, but its total size is zero.
  h.file(h.root() + "/empty-target/CACHEDIR.TAG");
  support::ScopedEnv env2{"CARGO_TARGET_DIR", h.root() + "/empty-target"};
  EXPECT_TRUE(run({"P/a"}).items.empty());
}

TEST_F(BuildFixture, RefusesConfiguredFoldersThatAreNotCargoOutput) {
  h.file_of_size("Documents/taxes.pdf", 40960);
  h.file_of_size(h.root() + "/plain/notes.txt", 4096);
  h.file("P/evil/Cargo.toml");
  h.file("P/evil/.cargo/config.toml", "[build]\ntarget-dir = \"" + h.path("Documents") + "\"\n");
  h.file("P/evil2/Cargo.toml");
  // This folder is not protected and holds no project; it is refused because it has no Cargo
  // marker.
  h.file("P/evil2/.cargo/config", "[build]\ntarget-dir = \"" + h.root() + "/plain\"\n");
  // Cargo's marker alone does not make the home folder, a search root or a
  // folder around a project removable.
  h.file("CACHEDIR.TAG");
  h.file("Documents/.rustc_info.json");
  h.file(h.root() + "/CACHEDIR.TAG");
  h.file("P/CACHEDIR.TAG");
  h.file("P/evil3/Cargo.toml");
  // Counted from P/evil3, ".." is P, which has the marker but contains the projects themselves.
  h.file("P/evil3/.cargo/config.toml", "[build]\ntarget-dir = \"..\"\n");
  h.file("P/evil4/Cargo.toml");
  h.file("P/evil4/.cargo/config.toml", "[build]\ntarget-dir = \"" + h.root() + "\"\n");
  h.file("P/evil5/Cargo.toml");
  h.file("P/evil5/.cargo/config.toml", "[build]\ntarget-dir = \"" + h.home() + "\"\n");
  // A real one is still offered.
  std::string shared = h.root() + "/cargo-shared";
  // This marker is enough on its own, without CACHEDIR.TAG. Its two bytes of content are the 2u in
  // the expected size.
  h.file(shared + "/.rustc_info.json", "{}");
  h.file_of_size(shared + "/release/lib.rlib", 8192);
  h.file("P/ok/Cargo.toml");
  h.file("P/ok/.cargo/config.toml", "[build]\ntarget-dir = \"" + shared + "\"\n");

  auto d = run({"P/evil", "P/evil2", "P/evil3", "P/evil4", "P/evil5", "P/ok"});
  ASSERT_EQ(d.items.size(), 1u) << d.items[0].path;
  EXPECT_EQ(d.items[0].path, shared);
  EXPECT_EQ(d.items[0].size, 8192u + 2u);
}

}  // namespace
