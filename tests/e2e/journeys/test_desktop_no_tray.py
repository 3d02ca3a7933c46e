"""A desktop without a tray (no StatusNotifierWatcher on the bus, as stock
GNOME): the window closed while the monitor is on still hides and the
program runs on (each check closes it so), and every way back that needs no
tray works: a second start, the menu entry and a click on the low-space
notice."""

from harness import Fixture
from ways_back import check_menu_entry, check_notice_click, check_second_start

# The monitor is on and the startup disk nearly full (512 MiB available).
FIXTURE = Fixture(contents=[], monitor=True, df=(488245288, 524288), tray=False)


test_second_start_brings_the_window_back = check_second_start
test_menu_entry_brings_the_window_back = check_menu_entry
test_notice_click_brings_the_window_back = check_notice_click
