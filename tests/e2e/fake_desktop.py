"""A small fake desktop on the session bus, for the end-to-end test.

  fake_desktop.py LOG            serve: a notification service that records
                                 every notice (one JSON line each in LOG)
                                 and a tray host (StatusNotifierWatcher)
  fake_desktop.py --wait-ready   wait (up to 60 s) until both services own
                                 their names on the bus; exit 1 when not
  fake_desktop.py --click LABEL  click the tray menu item with this label
                                 (through the item's dbusmenu); exit 1 when
                                 no registered tray has it within 30 s
  fake_desktop.py --screenshot F save the X screen as a PNG file
  fake_desktop.py --close TITLE  ask the top-level window of this title to
                                 close, as a window manager's close button
                                 does (WM_DELETE_WINDOW); exit 1 when none
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
NOTIFY = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log_path = log_path
        self.next_id = 1

    @dbus.service.method(NOTIFY, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        nid = self.next_id
        self.next_id += 1
        with open(self.log_path, "a") as f:
            f.write(json.dumps({"notify": {"app": str(app), "summary": str(summary), "body": str(body)}}) + "\n")
        return nid

    @dbus.service.method(NOTIFY, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(NOTIFY, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ["fake-desktop", "tolva-e2e", "1.0", "1.2"]

    @dbus.service.method(NOTIFY, in_signature="u", out_signature="")
    def CloseNotification(self, nid):
        pass


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        entry = f"{name}{path}"
        if entry not in self.items:
            self.items.append(entry)
        self.StatusNotifierItemRegistered(entry)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, entry):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        return self.props()[name]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return self.props()


def serve(log_path):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    # The objects first: a name is taken only once its object answers.
    objects = [Notifications(bus, log_path), Watcher(bus)]
    names = [dbus.service.BusName(NOTIFY, bus), dbus.service.BusName(WATCHER, bus)]
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del names, objects


def find_item(layout, label):
    item_id, props, children = layout
    if str(props.get("label", "")).replace("_", "") == label:
        return int(item_id)
    for child in children:
        found = find_item(child, label)
        if found is not None:
            return found
    return None


def wait_ready():
    bus = dbus.SessionBus()
    deadline = time.time() + 60
    while time.time() < deadline:
        if bus.name_has_owner(NOTIFY) and bus.name_has_owner(WATCHER):
            return 0
        time.sleep(0.1)
    return 1


def click(label):
    bus = dbus.SessionBus()
    deadline = time.time() + 30
    while time.time() < deadline:
        watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
        items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE)
        for entry in reversed(items):  # the newest first; earlier ones may be gone
            name, _, path = str(entry).partition("/")
            try:
                item = bus.get_object(name, "/" + path)
                menu_path = item.Get("org.kde.StatusNotifierItem", "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
                menu = dbus.Interface(bus.get_object(name, menu_path), "com.canonical.dbusmenu")
                _, layout = menu.GetLayout(0, -1, [])
            except dbus.DBusException:
                continue
            item_id = find_item(layout, label)
            if item_id is not None:
                # No reply awaited: "Quit" ends the program before it answers.
                menu.Event(item_id, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())),
                           ignore_reply=True)
                bus.flush()
                return 0
        time.sleep(0.3)
    return 1


def screenshot(path):
    import gi

    gi.require_version("Gdk", "3.0")
    from gi.repository import Gdk

    Gdk.init([])
    root = Gdk.get_default_root_window()
    Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height()).savev(path, "png", [], [])


def close_window(title):
    import ctypes
    import ctypes.util

    x = ctypes.CDLL(ctypes.util.find_library("X11"))
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XInternAtom.restype = ctypes.c_ulong
    x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                             ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                             ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x.XFlush.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x.XOpenDisplay(None)
    if not dpy:
        return 1
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x.XQueryTree(dpy, x.XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                 ctypes.byref(count))
    protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    found = 0
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x.XFetchName(dpy, children[i], ctypes.byref(name)) and name.value == title.encode():
            ev = Event()
            ev.xclient.type = 33  # ClientMessage
            ev.xclient.window = children[i]
            ev.xclient.message_type = protocols
            ev.xclient.format = 32
            ev.xclient.data[0] = delete
            x.XSendEvent(dpy, children[i], 0, 0, ctypes.byref(ev))
            found += 1
    x.XFlush(dpy)
    return 0 if found else 1


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--close":
        sys.exit(close_window(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--screenshot":
        sys.exit(screenshot(sys.argv[2]))
    if len(sys.argv) == 2 and sys.argv[1] == "--wait-ready":
        sys.exit(wait_ready())
    if len(sys.argv) == 3 and sys.argv[1] == "--click":
        sys.exit(click(sys.argv[2]))
    serve(sys.argv[1])
