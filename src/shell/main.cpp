// The Linux desktop shell: GTK 3 and WebKitGTK 4.1 in place of the macOS
// webview shell. It serves the embedded page on tolva://localhost, carries
// the page's calls through the permission gate to the dispatcher and the
// shell's own operations, delivers the core's events, and provides the
// window, tray (Ayatana AppIndicator, a StatusNotifierItem), notifications
// (libnotify), launch at login (XDG autostart) and the single-instance lock
// to the core through platform::services(). Everything the desktop sees is
// named after the application identifier: the program name (the Wayland app
// id), the window class, the tray item, the notices' desktop entry, the icon
// and the menu and autostart entries (com.tolva.app.desktop).
#include <glib-unix.h>
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <jsc/jsc.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>
#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "app/page_calls.h"
#include "app/tray.h"
#include "base/atomic_file.h"
#include "base/paths.h"
#include "platform/linux/desktop.h"
#include "platform/platform.h"

namespace {

constexpr const char* kStartUrl = "tolva://localhost/index.html";
constexpr const char* kAppId = "com.tolva.app";
// The app's own icon among the page's files (the one the icons of the menu
// entry are made from).
constexpr const char* kAppIconAsset = "/apple-touch-icon.png";

struct ShellState {
  app::App app;
  std::vector<std::string> args;
  context::Context context;
  page_calls::Listeners listeners;
  page_calls::Env env;
  std::string invocation_key;
  std::string runtime_dir;
  platform::linux_os::InstanceLock lock;
  bool automation = false;
  int test_log = -1;  // test-only: "call KEY" per accepted call, "reply KEY" per answer handed back, "load URI" per request
  int starter = -1;   // scripts/start's pipe: told once whether the window is up

  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* web_context = nullptr;
  AppIndicator* indicator = nullptr;
  std::vector<NotifyNotification*> notices;  // shown, held until the desktop closes them (their action needs them)
  std::atomic<bool> visible{false};
  int exit_status = 0;
  bool quitting = false;

  // Events from any thread, delivered in order on the main loop.
  std::mutex events_mu;
  std::deque<std::pair<std::string, std::string>> events;
  bool drain_scheduled = false;

  std::deque<WebKitScriptMessageReply*> unanswered;
};

ShellState* g = nullptr;

void quit(int status) {
  if (g->quitting) return;
  g->quitting = true;
  g->exit_status = status;
  gtk_main_quit();
}

// --- the page's scheme ---

void serve_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  assets::Response r = assets::serve(g->context.assets, uri ? uri : "", g->context.config.security.csp);
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, gint64(r.body.size()));
  webkit_uri_scheme_response_set_status(resp, guint(r.status), r.status == 200 ? "OK" : "Internal Server Error");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : r.headers) {
    if (k == "Content-Type") webkit_uri_scheme_response_set_content_type(resp, v.c_str());
    soup_message_headers_append(headers, k.c_str(), v.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(resp, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// --- the command bridge ---

struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  std::string text;  // "R" + JSON, or "E" + error text
  std::string key;   // the command, for the test log
};

void test_log(const char* kind, const std::string& what);

gboolean send_reply(gpointer data) {
  auto* p = static_cast<PendingReply*>(data);
  JSCValue* v = jsc_value_new_string(p->js, p->text.c_str());
  webkit_script_message_reply_return_value(p->reply, v);
  test_log("reply", p->key);
  g_object_unref(v);
  webkit_script_message_reply_unref(p->reply);
  g_object_unref(p->js);
  delete p;
  return G_SOURCE_REMOVE;
}

// One write per line, so lines never interleave.
void test_log(const char* kind, const std::string& what) {
  if (g->test_log < 0) return;
  std::string line = std::string(kind) + " " + what + "\n";
  (void)!write(g->test_log, line.data(), line.size());
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
  if (!jsc_value_is_string(value)) return TRUE;  // not ours: dropped, no answer
  char* raw = jsc_value_to_string(value);
  std::string text = raw ? raw : "";
  g_free(raw);
  context::Call call;
  base::Json args;
  if (!page_calls::parse_message(text, g->invocation_key, call, args)) return TRUE;
  test_log("call", call.key);
  const char* page = g->view ? webkit_web_view_get_uri(g->view) : nullptr;
  call.window_label = "main";
  call.webview_label = "main";
  call.origin_url = page ? page : "";
  call.local = context::is_local_origin(call.origin_url);

  webkit_script_message_reply_ref(reply);
  JSCContext* js = jsc_value_get_context(value);
  g_object_ref(js);
  auto* holder = new PendingReply{reply, js, "", call.key};
  bool handled = page_calls::handle(g->env, call, args, [holder](bool ok, const std::string& out) {
    holder->text = (ok ? "R" : "E") + out;
    // Answers of async commands come from their own threads.
    g_main_context_invoke(nullptr, send_reply, holder);
  });
  if (!handled) {
    // No invocation key: the promise is left without an answer. A released
    // reply would reject it, so it is held (a bounded number of them).
    g_object_unref(js);
    delete holder;
    g->unanswered.push_back(reply);
    if (g->unanswered.size() > 256) {
      webkit_script_message_reply_unref(g->unanswered.front());
      g->unanswered.pop_front();
    }
  }
  return TRUE;
}

gboolean drain_events(gpointer) {
  std::deque<std::pair<std::string, std::string>> batch;
  {
    std::lock_guard<std::mutex> lock(g->events_mu);
    batch.swap(g->events);
    g->drain_scheduled = false;
  }
  for (const auto& [name, payload] : batch) {
    if (!g->view || !g->listeners.any(name)) continue;
    std::string js = page_calls::event_script(name, payload);
    webkit_web_view_evaluate_javascript(g->view, js.c_str(), gssize(js.size()), nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
  }
  return G_SOURCE_REMOVE;
}

base::Status emit_event(const std::string& name, const std::string& payload) {
  std::lock_guard<std::mutex> lock(g->events_mu);
  g->events.emplace_back(name, payload);
  if (!g->drain_scheduled) {
    g->drain_scheduled = true;
    g_idle_add(drain_events, nullptr);
  }
  return base::Status::success();
}

// --- navigation: only the page's own origin, in every frame ---

bool is_own_page(const char* uri) {
  return uri && (g_str_has_prefix(uri, "tolva://localhost/") || g_strcmp0(uri, "tolva://localhost") == 0);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !is_own_page(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the default: use
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }  // never a second view

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  if (lifecycle::handle_close_requested(g->app)) return TRUE;  // hidden to the background
  g->visible = false;
  quit(0);  // the only window closes: the application ends
  return FALSE;
}

void on_view_close(WebKitWebView*, gpointer) { quit(0); }

void on_resource_load(WebKitWebView*, WebKitWebResource*, WebKitURIRequest* request, gpointer) {
  const char* uri = webkit_uri_request_get_uri(request);
  test_log("load", uri ? uri : "");
}

void create_main_window();

// A driver can ask for the view before the event loop's first idle turn
// has created it (a busy machine): it is created then, once.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
  create_main_window();
  return g->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tolva");
  webkit_application_info_set_version(info, 0, 9, 14);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

// --- tray ---

void on_menu_item(GtkMenuItem*, gpointer data) {
  tray::handle_tray_menu_event(g->app, static_cast<const char*>(data));
}

GtkWidget* build_menu(const std::vector<platform::TrayMenuItem>& items) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& it : items) {
    GtkWidget* w;
    if (it.separator) {
      w = gtk_separator_menu_item_new();
    } else if (it.is_check) {
      w = gtk_check_menu_item_new_with_label(it.label.c_str());
      // The state first, then the handler: setting it must not fire a toggle.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(w), it.checked);
    } else {
      w = gtk_menu_item_new_with_label(it.label.c_str());
    }
    gtk_widget_set_sensitive(w, it.enabled);
    if (!it.separator) {
      char* id = g_strdup(it.id.c_str());
      g_signal_connect_data(w, "activate", G_CALLBACK(on_menu_item), id,
                            [](gpointer d, GClosure*) { g_free(d); }, GConnectFlags(0));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), w);
  }
  gtk_widget_show_all(menu);
  return menu;
}

// The image of PNG bytes, or null when they do not decode as one.
GdkPixbuf* png_pixbuf(const std::string& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// Whether the bytes decode as a PNG image, as the tray host would read them.
bool decodes_as_png(const std::string& png) {
  GdkPixbuf* pixbuf = png_pixbuf(png);
  if (pixbuf) g_object_unref(pixbuf);
  return pixbuf != nullptr;
}

// The window's icon is the application's own, the image the menu entry's
// icons are made from, so the window list and the switcher show the mark
// the menu and the tray show, installed or not. The context's plain square
// serves only when the page was built without that image.
void set_window_icon(GtkWindow* window) {
  GdkPixbuf* icon = nullptr;
  if (auto own = assets::lookup(g->context.assets, kAppIconAsset)) icon = png_pixbuf(*own);
  if (!icon)
    icon = gdk_pixbuf_new_from_data(g->context.default_window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, 32, 32,
                                    32 * 4, nullptr, nullptr);
  gtk_window_set_icon(window, icon);
  g_object_unref(icon);
}

// The panels of the Linux desktops tint no template images: the black glyph
// would all but vanish on a dark one. The tray shows the application's own
// icon, in colour, instead; it is written where the tray host looks it up by
// name (the item's icon theme path), so it is found whether Tolva is
// installed or run from its build. The glyph serves only when the page was
// built without the icon.
base::Status create_tray(const platform::TrayIcon& icon) {
  std::string dir = base::join(g->runtime_dir, "icons");
  if (auto s = base::make_dirs(dir, 0700); !s) return s;
  std::string name = "tolva-tray";
  std::string png = icon.png;
  if (!icon.app_icon_name.empty()) {
    auto own = assets::lookup(g->context.assets, kAppIconAsset);
    if (own && decodes_as_png(*own)) {
      name = icon.app_icon_name;
      png = std::move(*own);
    }
  }
  if (!decodes_as_png(png)) return base::err("the tray icon image could not be decoded");
  if (auto s = base::write_file_atomic(base::join(dir, name + ".png"), png, 0600); !s) return s;
  g->indicator =
      app_indicator_new_with_path(kAppId, name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS, dir.c_str());
  if (!g->indicator) return base::err("the tray icon could not be created");
  app_indicator_set_title(g->indicator, icon.tooltip.c_str());
  app_indicator_set_menu(g->indicator, GTK_MENU(build_menu(icon.menu)));
  app_indicator_set_status(g->indicator, APP_INDICATOR_STATUS_ACTIVE);
  return base::Status::success();
}

base::Status set_tray_menu(const std::vector<platform::TrayMenuItem>& items) {
  if (!g->indicator) return base::err("no tray");
  app_indicator_set_menu(g->indicator, GTK_MENU(build_menu(items)));
  return base::Status::success();
}

// --- window ---

base::Status show_window(const std::string& label) {
  if (label != "main" || !g->window) return base::err("no window " + label);
  gtk_widget_show_all(g->window);
  gtk_window_deiconify(GTK_WINDOW(g->window));
  gtk_window_present(GTK_WINDOW(g->window));
  g->visible = true;
  return base::Status::success();
}

base::Status hide_window(const std::string& label) {
  if (label != "main" || !g->window) return base::err("no window " + label);
  gtk_widget_hide(g->window);
  g->visible = false;
  return base::Status::success();
}

// --- notifications ---

struct Notice {
  std::string title;
  std::string body;
  std::promise<base::Status> shown;
};

// A click on the notice (its default action) brings the window back, as
// re-opening the application does: on a desktop without a tray it is one
// of the ways back to a window closed into the background.
void on_notice_clicked(NotifyNotification*, char* action, gpointer) {
  if (g_strcmp0(action, "default") == 0) lifecycle::handle_reopen(g->app);
}

void on_notice_closed(NotifyNotification* n, gpointer) {
  auto& held = g->notices;
  auto it = std::find(held.begin(), held.end(), n);
  if (it == held.end()) return;
  held.erase(it);
  g_object_unref(n);
}

gboolean show_notice(gpointer data) {
  std::unique_ptr<std::shared_ptr<Notice>> job(static_cast<std::shared_ptr<Notice>*>(data));
  Notice& notice = **job;
  NotifyNotification* n = notify_notification_new(notice.title.c_str(), notice.body.c_str(), "drive-harddisk");
  notify_notification_set_hint(n, "desktop-entry", g_variant_new_string(kAppId));
  notify_notification_add_action(n, "default", "Open Tolva", on_notice_clicked, nullptr, nullptr);
  GError* err = nullptr;
  if (!notify_notification_show(n, &err)) {
    std::string e = err ? err->message : "the notification could not be shown";
    if (err) g_error_free(err);
    g_object_unref(n);
    notice.shown.set_value(base::err(e));
    return G_SOURCE_REMOVE;
  }
  g_signal_connect(n, "closed", G_CALLBACK(on_notice_closed), nullptr);
  g->notices.push_back(n);
  notice.shown.set_value(base::Status::success());
  return G_SOURCE_REMOVE;
}

// Called from the monitor's thread: the notice is shown on the main loop,
// where its click is heard, and the answer waited for.
base::Status post_notice(const std::string& title, const std::string& body) {
  auto notice = std::make_shared<Notice>();
  notice->title = title;
  notice->body = body;
  std::future<base::Status> shown = notice->shown.get_future();
  g_main_context_invoke(nullptr, show_notice, new std::shared_ptr<Notice>(notice));
  if (shown.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return base::err("the notification could not be shown in time");
  return shown.get();
}

void install_services() {
  auto& s = platform::services();
  s.emit = emit_event;
  s.window_visible = [](const std::string& label) -> std::optional<bool> {
    if (label != "main" || !g->window) return std::nullopt;
    return g->visible.load();
  };
  s.show_window = show_window;
  s.hide_window = hide_window;
  // No Dock on Linux: the accessory policy keeps the window out of the
  // taskbar and the window switcher.
  s.set_activation_regular = [](bool regular) {
    if (!g->window) return;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(g->window), !regular);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(g->window), !regular);
  };
  s.create_tray = create_tray;
  s.set_tray_menu = set_tray_menu;
  s.notify = post_notice;
  s.exit = [](int status) { quit(status); };
  s.autostart_is_enabled = platform::linux_os::autostart_is_enabled;
  s.autostart_enable = [] {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return base::Status(base::err("cannot find the program's path"));
    return platform::linux_os::autostart_enable(std::string(buf, size_t(n)));
  };
  s.autostart_disable = platform::linux_os::autostart_disable;
  s.autostart_turned_off_by_user = [] {
    auto off = platform::linux_os::autostart_turned_off_by_user();
    return off && *off;
  };
}

// The launcher's token of a later launch, handed to the window before it is
// shown: with it the desktop lets the window take the focus (Wayland's
// activation, X11's startup notification) and ends the launch's busy cursor.
void take_activation_token(const std::string& token) {
  if (token.empty() || !g->window) return;
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gtk_widget_get_display(g->window);
  if (GDK_IS_WAYLAND_DISPLAY(display)) gdk_wayland_display_set_startup_notification_id(display, token.c_str());
#endif
  gtk_window_set_startup_id(GTK_WINDOW(g->window), token.c_str());
}

gboolean on_second_launch(gint fd, GIOCondition, gpointer) {
  auto launch = platform::linux_os::accept_second_launch(fd);
  if (!launch) return G_SOURCE_CONTINUE;
  take_activation_token(launch->activation_token);
  lifecycle::handle_second_instance(g->app, launch->args, launch->cwd);
  return G_SOURCE_CONTINUE;
}

// scripts/start's pipe (TOLVA_READY_FD): one word once the start is settled,
// "shown" or "hidden", or "running" from a later launch that handed over to
// the running instance. Only a pipe is written to, and only once.
void tell_starter(const char* word) {
  if (g->starter < 0) return;
  std::string line = std::string(word) + "\n";
  (void)!write(g->starter, line.data(), line.size());
  close(g->starter);
  g->starter = -1;
}

int take_starter_pipe() {
  const char* v = std::getenv("TOLVA_READY_FD");
  if (!v || !*v) return -1;
  unsetenv("TOLVA_READY_FD");  // not for the tools it runs
  char* end = nullptr;
  long fd = std::strtol(v, &end, 10);
  struct stat st;
  if (*end != '\0' || fd < 3 || fd > 1024 || fstat(int(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
  fcntl(int(fd), F_SETFD, FD_CLOEXEC);
  return int(fd);
}

// --- the shell as run() sees it ---

base::Status register_plugin(const std::string& name) {
  if (name == "single-instance") {
    auto dir = platform::linux_os::runtime_dir();
    if (!dir) return base::err("single instance: " + dir.error());
    g->runtime_dir = *dir;
    auto lock = platform::linux_os::acquire_instance_lock(*dir);
    if (!lock) return base::err("single instance: " + lock.error());
    if (!lock->primary) {
      char cwd[4096];
      std::string here = getcwd(cwd, sizeof cwd) ? cwd : "";
      platform::linux_os::SecondLaunch launch{g->args, here, platform::linux_os::activation_token_from_environment()};
      bool told = platform::linux_os::notify_primary(*lock, launch).ok();
      if (told) tell_starter("running");
      std::_Exit(0);  // the running instance shows its window
    }
    g->lock = *lock;
  } else if (name == "notification") {
    notify_init("Tolva");
  }
  // The opener and launch at login are the services installed above; the
  // updater and process control keep their place but offer nothing on
  // Linux (this build does not update itself).
  return base::Status::success();
}

base::Status build_app(context::Context ctx) {
  g->context = std::move(ctx);
  // The X11 window class, given as GTK's own option: set any other way it
  // is overwritten at start-up by the capitalised program name, at least on
  // the display's leader window.
  char program[] = "tolva", option[] = "--class", app_class[] = "com.tolva.app";
  char* init_args[] = {program, option, app_class, nullptr};
  int init_count = 3;
  char** init_argv = init_args;
  if (!gtk_init_check(&init_count, &init_argv)) return base::err("cannot open the display");
  install_services();
  g->invocation_key = page_calls::new_invocation_key();
  g->env = page_calls::Env{&g->context, &g->app, &g->listeners,
                           [](const std::string& url) { return platform::linux_os::open_with_default_handler(url); }};

  auto data = platform::services().data_dir();
  if (!data) return base::err(data.error());
  std::string web_data = base::join(*data, "webview");
  if (auto s = base::make_dirs(web_data, 0700); !s) return s;
  std::string cache = base::join(g->runtime_dir, "webview-cache");
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new("base-data-directory", web_data.c_str(),
                                                                 "base-cache-directory", cache.c_str(), nullptr);
  g->web_context = webkit_web_context_new_with_website_data_manager(dm);
  g_object_unref(dm);
  webkit_web_context_register_uri_scheme(g->web_context, "tolva", serve_request, nullptr, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(g->web_context);
  webkit_security_manager_register_uri_scheme_as_secure(sm, "tolva");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "tolva");
  if (g->automation) {
    webkit_web_context_set_automation_allowed(g->web_context, TRUE);
    g_signal_connect(g->web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  return base::Status::success();
}

void create_main_window() {
  if (g->view) return;
  const context::WindowConfig& wc = g->context.config.windows.at(0);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "tolva", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::tolva", G_CALLBACK(on_message), nullptr);
  std::string bridge = page_calls::bridge_script(g->invocation_key);
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, script);
  webkit_user_script_unref(script);

  g->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g->web_context, "user-content-manager",
                                         ucm, "is-controlled-by-automation", g->automation ? TRUE : FALSE, nullptr));
  g_object_unref(ucm);
  WebKitSettings* settings = webkit_web_view_get_settings(g->view);
  webkit_settings_set_enable_javascript(settings, !wc.javascript_disabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(g->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(g->view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(g->view, "close", G_CALLBACK(on_view_close), nullptr);
  if (g->test_log >= 0) g_signal_connect(g->view, "resource-load-started", G_CALLBACK(on_resource_load), nullptr);

  g->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(g->window), wc.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(g->window), int(wc.width), int(wc.height));
  gtk_window_set_resizable(GTK_WINDOW(g->window), wc.resizable);
  set_window_icon(GTK_WINDOW(g->window));
  gtk_container_add(GTK_CONTAINER(g->window), GTK_WIDGET(g->view));
  g_signal_connect(g->window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
  gtk_widget_realize(g->window);  // exists, hidden
  webkit_web_view_load_uri(g->view, kStartUrl);
}

int run_loop(std::function<base::Status()> ready) {
  if (g->lock.listen_fd >= 0) g_unix_fd_add(g->lock.listen_fd, G_IO_IN, on_second_launch, nullptr);
  auto* hook = new std::function<base::Status()>(std::move(ready));
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* fn = static_cast<std::function<base::Status()>*>(data);
        create_main_window();
        (void)(*fn)();  // a failure ends the process inside
        delete fn;
        tell_starter(lifecycle::has_hidden_flag(g->args) ? "hidden" : "shown");
        return G_SOURCE_REMOVE;
      },
      hook);
  gtk_main();
  return g->exit_status;
}

// The running program prints nothing: GLib, GTK and WebKit messages go
// nowhere (fatal start-up failures are written by hand).
GLogWriterOutput drop_log(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }
void drop_log_message(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

int main(int argc, char** argv) {
  // The program name is the Wayland app id and, with the class set below,
  // the X11 window class: both match the desktop entry.
  g_set_prgname(kAppId);
  g_set_application_name("Tolva");
  g_log_set_writer_func(drop_log, nullptr, nullptr);
  g_log_set_default_handler(drop_log_message, nullptr);
  static ShellState state;
  g = &state;
  for (int i = 0; i < argc; ++i) state.args.push_back(argv[i]);
  state.starter = take_starter_pipe();
  // Test-only: lets WebKitWebDriver drive the window (the end-to-end test).
  const char* automation = std::getenv("TOLVA_AUTOMATION");
  state.automation = automation && std::string(automation) == "1";
  // Test-only as well: the end-to-end test reads the page's calls and requests.
  const char* test_log = std::getenv("TOLVA_TEST_LOG");
  if (state.automation && test_log && *test_log)
    state.test_log = open(test_log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

  lifecycle::Shell shell;
  shell.register_plugin = register_plugin;
  shell.build = build_app;
  shell.run_loop = run_loop;
  int status = lifecycle::run(shell, state.app, state.args, assets::embedded_table());
  std::fflush(nullptr);
  std::_Exit(status);  // background threads are detached; nothing to unwind
}
