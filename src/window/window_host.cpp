/*
 * Hosts the program's single GTK window, whose WebKit view loads the built-in page from the zt
 * scheme and talks to it over one script message channel. open builds the ephemeral context, the
 * channel, the view and the window in that order; run spins the GTK main loop until the window
 * closes or request_exit's quit runs. Page requests arrive in on_script_message and go to the
 * dispatcher. Answers and events return as scripts, run at once on the UI thread or posted through
 * the UiQueue, which GLib idle callbacks drain.
 */
#include "window/window_host.hpp"

// Divisions: the page's transport script; serving the page from memory;
// navigation policy; the Native state and its signal handlers; the host.

#include <cstring>
#include <thread>
#include <utility>
#include <variant>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/secure_zero.hpp"
#include "window/bridge_protocol.hpp"
#include "window/page_assets.hpp"

namespace zt::window {
namespace {

constexpr const char* kScheme = "zt";
constexpr std::string_view kOrigin = "zt://app/";
constexpr const char* kChannel = "ztHost";

// Injected before any page script: the page's bridge finds `ztHost` and never
// sees how it talks to us. Native answers call `ztHost.receive`, which the
// bridge sets. Injected scripts are not subject to the page's policy.
constexpr const char* kTransportScript = R"js((() => {
  const channel = window.webkit.messageHandlers.ztHost;
  const host = { receive: null, post(text) { channel.postMessage(String(text)); } };
  Object.defineProperty(window, 'ztHost', { value: host });
})();)js";

// Both failures reach the engine as not found. The GError is freed here after the finish call.
void fail_request(WebKitURISchemeRequest* request, const char* why) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Every asset is served with its type, nosniff and the policy in one header
// set: a response whose headers are set separately from its content type
// loses the type, and the engine then refuses the script and the style sheet.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr || !std::string_view(uri).starts_with(kOrigin)) {
        fail_request(request, "not part of the page");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = find_page_asset(path != nullptr ? path : "");
    if (!asset) {
        fail_request(request, "no such asset");
        return;
    }
    // No destroy function is given because the bytes are the program's embedded arrays, which
    // outlive any response.
    GInputStream* stream = g_memory_input_stream_new_from_data(asset->bytes.data(),
                                                               static_cast<gssize>(asset->bytes.size()), nullptr);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
    std::string content_type(asset->content_type);
    std::string policy(kContentSecurityPolicy);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// The window shows our page and nothing else: links elsewhere and new windows go nowhere.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves the decision to the default handler, so navigations within the origin
    // proceed. Returning TRUE after ignore blocks any other URI.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri != nullptr && std::string_view(uri).starts_with(kOrigin))
            return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

// Runs as a one-shot idle source. The weak pointer makes a callback scheduled before the host was
// destroyed do nothing instead of draining a freed queue.
gboolean drain_queue(gpointer data) {
    if (auto queue = static_cast<std::weak_ptr<UiQueue>*>(data)->lock())
        queue->drain();
    return G_SOURCE_REMOVE;
}

// Destroy notify of each idle source; frees the weak pointer copy made when that source was
// scheduled.
void forget_queue(gpointer data) { delete static_cast<std::weak_ptr<UiQueue>*>(data); }

}  // namespace

struct WindowHost::Native {
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    // True only between WEBKIT_LOAD_FINISHED and the next WEBKIT_LOAD_STARTED, so a reload reads
    // as not loaded until it finishes.
    bool loaded = false;
    // Taken when the host is built, so the thread that calls open is the one the reply closures
    // treat as the UI thread.
    std::thread::id ui_thread = std::this_thread::get_id();

    // Nulling window and view turns run_script, evaluate and the other calls into no-ops once the
    // user closes the window, and quitting the main loop ends run.
    static void on_destroy(GtkWidget*, gpointer data) {
        auto* host = static_cast<WindowHost*>(data);
        host->m_native->window = nullptr;
        host->m_native->view = nullptr;
        if (gtk_main_level() > 0)
            gtk_main_quit();
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* host = static_cast<WindowHost*>(data);
        if (event == WEBKIT_LOAD_STARTED)
            host->m_native->loaded = false;
        else if (event == WEBKIT_LOAD_FINISHED)
            host->m_native->loaded = true;
    }

    static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* host = static_cast<WindowHost*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value))
            return;
        gchar* text = jsc_value_to_string(value);
        host->handle_request(text);
        // A save request carries the API key.
        secure_zero(text, std::strlen(text));
        g_free(text);
    }
};

// The wake function needs a weak pointer to the queue, which cannot exist before the queue does,
// so the lambda captures a shared slot that is filled right after. Each wake schedules a
// default-priority idle source with its own heap copy of that weak pointer.
WindowHost::WindowHost() : m_native(std::make_unique<Native>()) {
    auto self = std::make_shared<std::weak_ptr<UiQueue>>();
    m_queue = std::make_shared<UiQueue>([self] {
        g_idle_add_full(G_PRIORITY_DEFAULT, &drain_queue, new std::weak_ptr<UiQueue>(*self), &forget_queue);
    });
    *self = m_queue;
}

Result<std::shared_ptr<WindowHost>, std::string> WindowHost::open(const WindowConfig& config) {
    g_set_prgname(config.application_id.c_str());
    g_set_application_name(config.product_name.c_str());
    // The error names the DISPLAY value, or nothing when it is unset.
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return unexpected(std::string("cannot open display: ") + (display != nullptr ? display : ""));
    }

    // The raw host pointer is the user data of the content, view and window signals connected
    // below, and the destructor disconnects them by it.
    std::shared_ptr<WindowHost> host(new WindowHost());
    Native& native = *host->m_native;

    // Nothing of the page is kept on disk: no cache, no storage, no cookies.
    native.context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(native.context, kScheme, &serve_asset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(native.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    // Module scripts are fetched in CORS mode.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

    native.content = webkit_user_content_manager_new();
    // The signal detail must match the channel name that the transport script posts to.
    std::string signal = std::string("script-message-received::") + kChannel;
    g_signal_connect(native.content, signal.c_str(), G_CALLBACK(&Native::on_script_message), host.get());
    if (!webkit_user_content_manager_register_script_message_handler(native.content, kChannel))
        return unexpected(std::string("cannot register the page's message channel"));
    WebKitUserScript* transport =
        webkit_user_script_new(kTransportScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(native.content, transport);
    webkit_user_script_unref(transport);

    native.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", native.context,
                                               "user-content-manager", native.content, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(native.view);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    GdkRGBA background{0xf7 / 255.0, 0xf7 / 255.0, 0xf7 / 255.0, 1.0};
    webkit_web_view_set_background_color(native.view, &background);
    // No user data: this handler needs no host, and it stays connected to the view when the
    // destructor disconnects by data.
    g_signal_connect(native.view, "decide-policy", G_CALLBACK(&on_decide_policy), nullptr);
    g_signal_connect(native.view, "load-changed", G_CALLBACK(&Native::on_load_changed), host.get());

    native.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(native.window);
    gtk_widget_set_name(native.window, config.label.c_str());
    gtk_window_set_role(window, config.label.c_str());
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_decorated(window, TRUE);
    gtk_window_set_deletable(window, TRUE);
    gtk_window_set_skip_taskbar_hint(window, FALSE);
    g_signal_connect(native.window, "destroy", G_CALLBACK(&Native::on_destroy), host.get());
    gtk_container_add(GTK_CONTAINER(native.window), GTK_WIDGET(native.view));

    webkit_web_view_load_uri(native.view, std::string(kPageUrl).c_str());
    gtk_widget_show_all(native.window);
    gtk_window_present(window);
    gtk_widget_grab_focus(GTK_WIDGET(native.view));
    return host;
}

WindowHost::~WindowHost() {
    // Tasks queued by emit and by replies hold a raw pointer to this host, so they are dropped
    // before anything is torn down.
    m_queue->discard();
    if (m_native->content != nullptr)
        g_signal_handlers_disconnect_by_data(m_native->content, this);
    // Handlers go first so that destroying the window does not reach on_destroy for a host already
    // in its destructor. The view is checked through the window because on_destroy clears both
    // together.
    if (m_native->window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_native->window, this);
        g_signal_handlers_disconnect_by_data(m_native->view, this);
        gtk_widget_destroy(m_native->window);
    }
    // The content manager and context come from open and are released after the window that holds
    // the view.
    if (m_native->content != nullptr)
        g_object_unref(m_native->content);
    if (m_native->context != nullptr)
        g_object_unref(m_native->context);
}

void WindowHost::set_dispatcher(Dispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }

int WindowHost::run() {
    m_running = true;
    // If the window is already closed, gtk_main would wait with nothing to end it, so it is
    // skipped.
    if (m_native->window != nullptr)
        gtk_main();
    m_running = false;
    return m_exit_code.load();
}

void WindowHost::post_to_ui(std::function<void()> task) { m_queue->post(std::move(task)); }

bool WindowHost::request_exit(int code) {
    // false tells the caller that no main loop is running to end.
    if (!m_running.load())
        return false;
    // Stored before the quit is posted. The quit goes through the queue, so scripts posted earlier
    // still run before the loop ends and run returns this code.
    m_exit_code = code;
    post_to_ui([] {
        if (gtk_main_level() > 0)
            gtk_main_quit();
    });
    return true;
}

void WindowHost::emit(std::string_view event, const OrderedJson& payload) noexcept {
    try {
        // The script text is built on the calling thread; only running it is deferred. Any
        // exception from building or queueing is swallowed, which keeps emit noexcept.
        post_to_ui([this, script = event_script(event, payload)] { run_script(script); });
    } catch (...) {
        // A progress event that cannot be queued is dropped; the operation goes on.
    }
}

void WindowHost::handle_request(std::string_view text) {
    auto parsed = read_page_request(text);
    if (auto* problem = std::get_if<RequestProblem>(&parsed)) {
        // Called from on_script_message on the UI thread, so the failure script runs directly.
        if (problem->id)
            run_script(answer_script(*problem->id, CommandAnswer::of_shell_failure(problem->text)));
        return;
    }
    auto& request = std::get<PageRequest>(parsed);
    std::weak_ptr<WindowHost> weak = weak_from_this();
    std::thread::id ui_thread = m_native->ui_thread;
    // Answers leave on the UI thread: at once when given there, through the
    // queue (behind the events posted before them) when given on a worker.
    Reply reply([weak, ui_thread, id = request.id](CommandAnswer answer) {
        auto host = weak.lock();
        if (!host)
            return;
        std::string script = answer_script(id, answer);
        if (std::this_thread::get_id() == ui_thread) {
            host->run_script(script);
        } else {
            // A raw pointer is enough inside the posted task: the task lives in this host's own
            // queue, which the destructor empties first.
            WindowHost* raw = host.get();
            host->post_to_ui([raw, script = std::move(script)] { raw->run_script(script); });
        }
    });
    if (m_dispatcher)
        m_dispatcher(request.command, request.args, std::move(reply));
    else
        std::move(reply).answer(CommandAnswer::of_shell_failure(unknown_command_failure(request.command)));
    // Zeroes the strings still held in this request's arguments once dispatch returns.
    wipe_strings(request.args);
}

void WindowHost::run_script(const std::string& script) {
    if (m_native->view == nullptr)
        return;
    // No callback: the results of answer and event scripts are ignored.
    webkit_web_view_evaluate_javascript(m_native->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
}

bool WindowHost::page_loaded() const { return m_native->loaded; }

// Runs one main loop iteration. With block it waits for an event; without it, it returns at once
// when nothing is pending.
void WindowHost::iterate(bool block) { gtk_main_iteration_do(block ? TRUE : FALSE); }

namespace {

struct PendingEvaluation {
    std::function<void(Result<std::string, std::string>)> done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    // Taking ownership first frees the pending record on every path, success or error.
    std::unique_ptr<PendingEvaluation> pending(static_cast<PendingEvaluation*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value == nullptr) {
        std::string text = error != nullptr ? error->message : "evaluation failed";
        if (error != nullptr)
            g_error_free(error);
        pending->done(unexpected(std::move(text)));
        return;
    }
    gchar* json = jsc_value_to_json(value, 0);
    // The result comes back as JSON text, or as "null" when no JSON is produced.
    std::string text = json != nullptr ? json : "null";
    g_free(json);
    g_object_unref(value);
    pending->done(std::move(text));
}

struct PendingSnapshot {
    std::string path;
    std::function<void(std::string)> done;
};

void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingSnapshot> pending(static_cast<PendingSnapshot*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (surface == nullptr) {
        std::string text = error != nullptr ? error->message : "snapshot failed";
        if (error != nullptr)
            g_error_free(error);
        pending->done(std::move(text));
        return;
    }
    cairo_status_t status = cairo_surface_write_to_png(surface, pending->path.c_str());
    cairo_surface_destroy(surface);
    // done gets an empty string on success and the error text otherwise.
    pending->done(status == CAIRO_STATUS_SUCCESS ? std::string() : std::string(cairo_status_to_string(status)));
}

}  // namespace

void WindowHost::evaluate(const std::string& body, std::function<void(Result<std::string, std::string>)> done) {
    // With no view, done runs before evaluate returns.
    if (m_native->view == nullptr) {
        done(unexpected(std::string("the window is closed")));
        return;
    }
    // The body runs as an async JavaScript function in the page. done is called later from
    // on_evaluated on the main loop, and the heap record carries it until then.
    webkit_web_view_call_async_javascript_function(m_native->view, body.c_str(), static_cast<gssize>(body.size()),
                                                   nullptr, nullptr, nullptr, nullptr, &on_evaluated,
                                                   new PendingEvaluation{std::move(done)});
}

void WindowHost::save_snapshot(const std::string& png_path, std::function<void(std::string failure)> done) {
    if (m_native->view == nullptr) {
        done("the window is closed");
        return;
    }
    // Only the visible part of the view is captured.
    webkit_web_view_get_snapshot(m_native->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                 nullptr, &on_snapshot, new PendingSnapshot{png_path, std::move(done)});
}

void WindowHost::resize(int width, int height) {
    if (m_native->window != nullptr)
        gtk_window_resize(GTK_WINDOW(m_native->window), width, height);
}

void WindowHost::size(int& width, int& height) const {
    // Both are 0 once the window is closed.
    width = height = 0;
    if (m_native->window != nullptr)
        gtk_window_get_size(GTK_WINDOW(m_native->window), &width, &height);
}

std::string WindowHost::title() const {
    if (m_native->window == nullptr)
        return {};
    const char* text = gtk_window_get_title(GTK_WINDOW(m_native->window));
    return text != nullptr ? text : "";
}

}  // namespace zt::window
