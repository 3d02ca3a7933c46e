"""The standard fixture home holds what the page journeys rely on: checked
through the headless driver's scan, so the fixture cannot drift from the
scanners unnoticed."""

from harness import Fixture, expect, headless_scan

FIXTURE = Fixture(start=False)

EXPECTED = {
    "systemJunk": {"~/Library/Caches", "~/Library/Logs"},
    "trash": {"~/.local/share/Trash/files"},
    "developerJunk": {"~/Library/Caches/Homebrew", "~/.npm"},
    "projectDeps": {"~/Projects/old-site"},
    "downloadsClutter": {"~/Downloads"},
    "gitRefs": {"gitrefs://~/Projects/old-site"},
    "duplicates": {"~/Desktop/report-final copy.pdf"},
    "largeFiles": {"~/Documents/Footage/holiday.mov"},
    "oldFiles": {"~/Documents/Archive/backup-2022.tar"},
}


def test_standard_home_findings(setup):
    """the standard fixture home yields the findings the journeys use"""
    r = headless_scan(setup.home, setup.env)
    found = {k: {i["path"].replace(setup.home.home, "~") for i in v["items"]} for k, v in r.items()}
    for key, paths in EXPECTED.items():
        expect(paths <= found[key], f"{key} holds {sorted(found[key])}, not all of {sorted(paths)}")
    expect(len(r["downloadsClutter"]["items"]) == 3, "the stale downloads fill all three age buckets")
