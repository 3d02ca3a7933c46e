"""Tolva's place on a desktop with a tray: its identity (the window class,
the tray item, the icon the tray shows on dark and light panels) and the
ways back to a window closed into the background while the monitor is on:
the tray's "Open Tolva", a second start, the menu entry and the low-space
notice."""

import json
import os
import subprocess

from harness import DESKTOP, ROOT, Fixture, expect, tray_click, tray_icon
from ways_back import check_menu_entry, check_notice_click, check_second_start, close_to_background, expect_back

# The monitor is on and the startup disk nearly full (512 MiB available).
FIXTURE = Fixture(contents=[], monitor=True, df=(488245288, 524288))


def test_window_class_is_the_app_id(app):
    """the window's class is the application identifier, as the menu entry's StartupWMClass"""
    out = subprocess.run(["/usr/bin/python3", DESKTOP, "--window-class", "Tolva"], capture_output=True, text=True,
                         timeout=30)
    classes = json.loads(out.stdout or "[]")
    # The window and the display's leader window (X11) both carry it.
    expect(classes and all(c == ["com.tolva.app", "com.tolva.app"] for c in classes),
           f"the window's class is {classes}")


def test_window_icon_is_the_app_icon(app):
    """the window's own icon is the application's icon, the image the menu entry's icons are made from"""
    source = os.path.join(ROOT, "ui", "public", "apple-touch-icon.png")
    out = subprocess.run(["/usr/bin/python3", DESKTOP, "--window-icon", "Tolva", source], capture_output=True,
                         text=True, timeout=60)
    expect(out.returncode == 0, f"the window carries no icon: {out.stderr}")
    icon = json.loads(out.stdout)
    # A plain square has one colour; the mark has its disc, its letter and the clear corners.
    expect(icon["colours"] > 1, f"the window's icon is a plain image: {icon}")
    expect(icon["difference"] < 8, f"the window's icon is not the application's icon: {icon}")


def test_tray_icon_reads_on_dark_and_light_panels(app):
    """the tray item is com.tolva.app and its icon stands out on dark and light panels"""
    item = tray_icon("tray-icon-panels")
    expect(item is not None, "the tray host found no item, or no icon by the item's name")
    expect(item["id"] == "com.tolva.app" and item["iconName"] == "com.tolva.app", f"the tray item is {item}")
    expect(item["title"] == "Tolva", f"the tray item's title is {item['title']!r}")
    # A black glyph would differ from a dark panel by a few levels only.
    c = item["contrast"]
    expect(c["dark"] >= 25 and c["light"] >= 25, f"the icon barely shows on a panel: {c}")


def test_tray_open_brings_the_window_back(app):
    """closed with the monitor on, the window hides; the tray's "Open Tolva" shows it"""
    close_to_background(app)
    expect(tray_click("Open Tolva"), "the tray host found no \"Open Tolva\" item")
    expect_back(app, "the tray's Open Tolva")


test_second_start_brings_the_window_back = check_second_start
test_menu_entry_brings_the_window_back = check_menu_entry
test_notice_click_brings_the_window_back = check_notice_click
