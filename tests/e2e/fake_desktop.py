"""A small fake desktop on the session bus, for the end-to-end test.

  fake_desktop.py LOG            serve: a notification service that records
                                 every notice (one JSON line each in LOG)
                                 and a tray host (StatusNotifierWatcher)
  fake_desktop.py --wait-ready   wait (up to 60 s) until both services own
                                 their names on the bus; exit 1 when not
  fake_desktop.py --tray on|off  take the tray host off the bus, as on a
                                 desktop without a tray (stock GNOME), or
                                 put it back; the items registered go
  fake_desktop.py --click-notice click the newest notice, as a person
                                 clicking its body does (its "default"
                                 action); exit 1 when there is none
  fake_desktop.py --tray-icon F  draw the registered tray item's icon as a
                                 panel would (by its name, from its icon
                                 theme path) on a dark and a light panel,
                                 4 times enlarged, into the PNG file F;
                                 prints the item's Id, IconName, Title and
                                 the icon's contrast on each panel as JSON
  fake_desktop.py --click LABEL  click the tray menu item with this label
                                 (through the item's dbusmenu); exit 1 when
                                 no registered tray has it within 60 s
  fake_desktop.py --screenshot F save the X screen as a PNG file
  fake_desktop.py --close TITLE  ask the top-level window of this title to
                                 close, as a window manager's close button
                                 does (WM_DELETE_WINDOW); exit 1 when none
  fake_desktop.py --window-class TITLE
                                 print the window class (WM_CLASS instance
                                 and class) of the windows of this title
  fake_desktop.py --window-icon TITLE PNG
                                 read the icon of the window of this
                                 title (_NET_WM_ICON) and print, as JSON, the
                                 sizes it holds, the number of colours of the
                                 largest, and how far that one lies from the
                                 image PNG scaled to its size (mean absolute
                                 difference of the channels, 0 to 255)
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
CONTROL = "com.tolva.e2e.FakeDesktop"
ITEM = "org.kde.StatusNotifierItem"
PANEL = 24  # pixels: the icon size of a common panel


class Notifications(dbus.service.Object):
    def __init__(self, bus, log_path):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log_path = log_path
        self.next_id = 1
        self.shown = []  # ids of the notices not yet closed

    @dbus.service.method(NOTIFY, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        nid = self.next_id
        self.next_id += 1
        self.shown.append(nid)
        entry = hints.get("desktop-entry")
        with open(self.log_path, "a") as f:
            f.write(json.dumps({"notify": {
                "id": nid, "at": time.time(), "app": str(app), "summary": str(summary), "body": str(body),
                "actions": [str(a) for a in actions],
                "desktopEntry": None if entry is None else str(entry),
            }}) + "\n")
        return nid

    def click_newest(self):
        if not self.shown:
            return False
        nid = self.shown.pop()
        self.ActionInvoked(dbus.UInt32(nid), "default")
        self.NotificationClosed(dbus.UInt32(nid), dbus.UInt32(2))  # dismissed by the user
        return True

    @dbus.service.signal(NOTIFY, signature="us")
    def ActionInvoked(self, nid, action):
        pass

    @dbus.service.signal(NOTIFY, signature="uu")
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.method(NOTIFY, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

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


class Control(dbus.service.Object):
    """What a journey asks of the fake desktop while it runs."""

    def __init__(self, bus, notices, watcher):
        super().__init__(bus, "/Control")
        self.bus = bus
        self.notices = notices
        self.watcher = watcher
        self.watcher_name = dbus.service.BusName(WATCHER, bus)

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SetTray(self, on):
        if on and self.watcher_name is None:
            self.watcher_name = dbus.service.BusName(WATCHER, self.bus)
        elif not on and self.watcher_name is not None:
            self.watcher.items = []
            self.watcher_name = None  # its last reference: the name is released

    @dbus.service.method(CONTROL, in_signature="", out_signature="b")
    def ClickNotice(self):
        return self.notices.click_newest()


def serve(log_path):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    # The objects first: a name is taken only once its object answers.
    notices, watcher = Notifications(bus, log_path), Watcher(bus)
    control = Control(bus, notices, watcher)  # takes the watcher's name
    names = [dbus.service.BusName(NOTIFY, bus), dbus.service.BusName(CONTROL, bus)]
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del names, control, watcher, notices


def control():
    bus = dbus.SessionBus()
    return dbus.Interface(bus.get_object(CONTROL, "/Control"), CONTROL)


def newest_item(bus):
    """The newest registered tray item that answers: (bus name, object path)."""
    watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
    items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE)
    for entry in reversed(items):
        name, _, path = str(entry).partition("/")
        try:
            item = bus.get_object(name, "/" + path)
            item.Get(ITEM, "Id", dbus_interface=dbus.PROPERTIES_IFACE)
            return item
        except dbus.DBusException:
            continue
    return None


def tray_icon(path):
    import gi

    gi.require_version("Gtk", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, Gtk

    bus = dbus.SessionBus()
    deadline = time.time() + 60
    item = None
    while item is None and time.time() < deadline:
        item = newest_item(bus)
        if item is None:
            time.sleep(0.3)
    if item is None:
        return 1
    props = item.GetAll(ITEM, dbus_interface=dbus.PROPERTIES_IFACE)
    name, theme_path = str(props.get("IconName", "")), str(props.get("IconThemePath", ""))
    # Looked up as a panel does: the item's own path first, then the theme.
    theme = Gtk.IconTheme.new()
    if theme_path:
        theme.prepend_search_path(theme_path)
    info = theme.lookup_icon(name, PANEL, Gtk.IconLookupFlags.FORCE_SIZE)
    if info is None:
        return 1
    icon = info.load_icon()
    pad = 8
    cell = PANEL + 2 * pad
    strip = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, True, 8, 2 * cell, cell)
    for i, rgba in enumerate((0x1E1E1EFF, 0xF6F5F4FF)):  # a dark panel, a light one
        strip.new_subpixbuf(i * cell, 0, cell, cell).fill(rgba)
        icon.composite(strip, i * cell + pad, pad, PANEL, PANEL, i * cell + pad, pad, 1, 1,
                       GdkPixbuf.InterpType.BILINEAR, 255)
    big = strip.scale_simple(strip.get_width() * 4, strip.get_height() * 4, GdkPixbuf.InterpType.NEAREST)
    big.savev(path, "png", [], [])
    # How far the icon stands out from each panel: the mean difference in
    # luminance (0-255) between the drawn icon's box and the bare panel.
    data, stride, n = strip.get_pixels(), strip.get_rowstride(), strip.get_n_channels()
    def luma(px, py):
        o = py * stride + px * n
        return 0.2126 * data[o] + 0.7152 * data[o + 1] + 0.0722 * data[o + 2]
    contrast = []
    for i in range(2):
        bg = luma(i * cell, 0)
        box = [abs(luma(i * cell + pad + dx, pad + dy) - bg) for dy in range(PANEL) for dx in range(PANEL)]
        contrast.append(round(sum(box) / len(box), 1))
    print(json.dumps({"id": str(props.get("Id", "")), "iconName": name, "title": str(props.get("Title", "")),
                      "contrast": {"dark": contrast[0], "light": contrast[1]}}))
    return 0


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
    deadline = time.time() + 60
    while time.time() < deadline:
        watcher = bus.get_object(WATCHER, "/StatusNotifierWatcher")
        items = watcher.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=dbus.PROPERTIES_IFACE)
        for entry in reversed(items):  # the newest first; earlier ones may be gone
            name, _, path = str(entry).partition("/")
            try:
                item = bus.get_object(name, "/" + path)
                menu_path = item.Get(ITEM, "Menu", dbus_interface=dbus.PROPERTIES_IFACE)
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


def x_toplevels(title):
    """(Xlib, display, the top-level windows of this title), by ctypes."""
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
    dpy = x.XOpenDisplay(None)
    if not dpy:
        return x, None, []
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x.XQueryTree(dpy, x.XDefaultRootWindow(dpy), ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                 ctypes.byref(count))
    found = []
    for i in range(count.value):
        name = ctypes.c_char_p()
        if x.XFetchName(dpy, children[i], ctypes.byref(name)) and name.value == title.encode():
            found.append(children[i])
    return x, dpy, found


def close_window(title):
    import ctypes

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x, dpy, windows = x_toplevels(title)
    if not dpy:
        return 1
    protocols = x.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    delete = x.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    for w in windows:
        ev = Event()
        ev.xclient.type = 33  # ClientMessage
        ev.xclient.window = w
        ev.xclient.message_type = protocols
        ev.xclient.format = 32
        ev.xclient.data[0] = delete
        x.XSendEvent(dpy, w, 0, 0, ctypes.byref(ev))
    x.XFlush(dpy)
    return 0 if windows else 1


def window_class(title):
    """Prints the WM_CLASS (instance, class) of each window of this title."""
    import ctypes

    class ClassHint(ctypes.Structure):
        _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]

    x, dpy, windows = x_toplevels(title)
    x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ClassHint)]
    classes = []
    for w in windows:
        hint = ClassHint()
        if x.XGetClassHint(dpy, w, ctypes.byref(hint)):
            classes.append([hint.res_name.decode(), hint.res_class.decode()])
    print(json.dumps(classes))
    return 0 if classes else 1


def window_icon(title, png):
    """Compares the window's own icon with an image file."""
    import ctypes

    import gi

    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf

    x, dpy, windows = x_toplevels(title)
    if not windows:
        return 1
    x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long,
                                     ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                     ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong))]
    atom = x.XInternAtom(dpy, b"_NET_WM_ICON", 0)
    values = []
    for window in windows:  # the display's leader window has the title too, and no icon
        kind, fmt, count, rest = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.POINTER(ctypes.c_ulong)()
        # Format 32 items come as C longs, whatever their width.
        if x.XGetWindowProperty(dpy, window, atom, 0, 1 << 24, 0, 0, ctypes.byref(kind), ctypes.byref(fmt),
                                ctypes.byref(count), ctypes.byref(rest), ctypes.byref(data)) == 0 and data:
            values = [data[i] & 0xFFFFFFFF for i in range(count.value)]
            if values:
                break
    images, i = [], 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        images.append((w, h, values[i + 2:i + 2 + w * h]))
        i += 2 + w * h
    if not images:
        return 1
    w, h, argb = max(images, key=lambda im: im[0] * im[1])
    want = GdkPixbuf.Pixbuf.new_from_file(png).scale_simple(w, h, GdkPixbuf.InterpType.BILINEAR)
    if not want.get_has_alpha():
        want = want.add_alpha(False, 0, 0, 0)
    pixels, stride = want.get_pixels(), want.get_rowstride()
    diff = 0
    for y in range(h):
        for col in range(w):
            p = argb[y * w + col]
            got = ((p >> 16) & 255, (p >> 8) & 255, p & 255, p >> 24)
            at = y * stride + col * 4
            diff += sum(abs(a - b) for a, b in zip(got, pixels[at:at + 4]))
    print(json.dumps({"sizes": [[im[0], im[1]] for im in images], "colours": len(set(argb)),
                      "difference": diff / (w * h * 4)}))
    return 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--close":
        sys.exit(close_window(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--window-class":
        sys.exit(window_class(sys.argv[2]))
    if len(sys.argv) == 4 and sys.argv[1] == "--window-icon":
        sys.exit(window_icon(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 3 and sys.argv[1] == "--screenshot":
        sys.exit(screenshot(sys.argv[2]))
    if len(sys.argv) == 2 and sys.argv[1] == "--wait-ready":
        sys.exit(wait_ready())
    if len(sys.argv) == 3 and sys.argv[1] == "--click":
        sys.exit(click(sys.argv[2]))
    if len(sys.argv) == 3 and sys.argv[1] == "--tray" and sys.argv[2] in ("on", "off"):
        control().SetTray(sys.argv[2] == "on")
        sys.exit(0)
    if len(sys.argv) == 2 and sys.argv[1] == "--click-notice":
        sys.exit(0 if control().ClickNotice() else 1)
    if len(sys.argv) == 3 and sys.argv[1] == "--tray-icon":
        sys.exit(tray_icon(sys.argv[2]))
    serve(sys.argv[1])
