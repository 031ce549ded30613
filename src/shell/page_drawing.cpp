#include "shell/page_drawing.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace pelto::shell {
namespace {

// GL_RENDERER, from GLES2/gl2.h (not included: it would declare the GL functions this code never links).
constexpr unsigned kGlRenderer = 0x1F01;
// At most this much of the renderer's name is taken from the child.
constexpr size_t kRendererMax = 256;

// Runs in the child: the renderer's name, or nothing. Everything is looked up in libEGL.so.1 at run time, so
// that a machine without it (or without Mesa's surfaceless platform) only leaves the name unknown.
std::optional<std::string> renderer_from_egl() {
  void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!egl) return std::nullopt;
  auto get_proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
  auto query_string = reinterpret_cast<PFNEGLQUERYSTRINGPROC>(dlsym(egl, "eglQueryString"));
  if (!get_proc || !query_string) return std::nullopt;
  const char* client_extensions = query_string(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!client_extensions || !std::strstr(client_extensions, "EGL_MESA_platform_surfaceless")) return std::nullopt;

  auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(get_proc("eglGetPlatformDisplayEXT"));
  auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(get_proc("eglInitialize"));
  auto bind_api = reinterpret_cast<PFNEGLBINDAPIPROC>(get_proc("eglBindAPI"));
  auto create_context = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(get_proc("eglCreateContext"));
  auto make_current = reinterpret_cast<PFNEGLMAKECURRENTPROC>(get_proc("eglMakeCurrent"));
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(get_proc("glGetString"));
  if (!platform_display || !initialize || !bind_api || !create_context || !make_current || !get_string) {
    return std::nullopt;
  }

  EGLDisplay display = platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !initialize(display, &major, &minor)) return std::nullopt;
  // A context with no configuration and no surface: the two extensions every Mesa driver has.
  const char* extensions = query_string(display, EGL_EXTENSIONS);
  if (!extensions || !std::strstr(extensions, "EGL_KHR_no_config_context") ||
      !std::strstr(extensions, "EGL_KHR_surfaceless_context") || !bind_api(EGL_OPENGL_ES_API)) {
    return std::nullopt;
  }
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 2, EGL_NONE};
  EGLContext context = create_context(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT || !make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    return std::nullopt;
  }
  const unsigned char* name = get_string(kGlRenderer);
  if (!name) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(name));
}

// The child's whole life: it ends with its parent, keeps its drivers' messages off the parent's terminal,
// writes the name (if any) to `to_parent` and ends without running the parent's exit handlers.
[[noreturn]] void run_query_child(int to_parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  if (std::optional<std::string> name = renderer_from_egl()) {
    std::string text = name->substr(0, kRendererMax);
    const char* at = text.data();
    size_t left = text.size();
    while (left > 0) {
      ssize_t n = ::write(to_parent, at, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += n;
      left -= static_cast<size_t>(n);
    }
  }
  _exit(0);
}

}  // namespace

const char* user_drawing_setting() {
  for (const char* name : kUserDrawingSettings) {
    if (std::getenv(name)) return name;
  }
  return nullptr;
}

bool is_software_renderer(std::string_view renderer) {
  return renderer.starts_with("llvmpipe") || renderer.starts_with("softpipe");
}

bool has_render_node(const std::filesystem::path& dri) {
  DIR* folder = ::opendir(dri.c_str());
  if (!folder) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0 &&
        ::access((dri / entry->d_name).c_str(), R_OK | W_OK) == 0) {
      found = true;
      break;
    }
  }
  ::closedir(folder);
  return found;
}

PageDrawing choose_page_drawing(const DrawingFacts& facts) {
  if (facts.user_setting) return PageDrawing::WebKitDefault;
  if (!facts.render_node) return PageDrawing::WithoutGl;
  if (facts.renderer && is_software_renderer(*facts.renderer)) return PageDrawing::WithoutGl;
  return PageDrawing::WebKitDefault;
}

std::string page_drawing_text(const DrawingFacts& facts) {
  if (choose_page_drawing(facts) != PageDrawing::WithoutGl) return "";
  const std::string why = facts.render_node ? "its renderer is " + *facts.renderer : "there is no GPU render node";
  return "Pelto draws its page on the processor: the GL here is software (" + why +
         "), on which the page's process may crash. WEBKIT_DISABLE_COMPOSITING_MODE=0 in the environment has "
         "it drawn with GL.";
}

RendererQuery::RendererQuery(std::chrono::milliseconds bound) : deadline_(std::chrono::steady_clock::now() + bound) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ends[0]);
    run_query_child(ends[1]);
  }
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return;
  }
  child_ = pid;
  from_child_ = ends[0];
}

RendererQuery::~RendererQuery() {
  if (from_child_ >= 0) ::close(from_child_);
  if (child_ <= 0) return;
  // Ended if still there, and reaped; a child held in the kernel by its driver is left to end on its own.
  ::kill(child_, SIGKILL);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (::waitpid(child_, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<std::string> RendererQuery::answer() {
  if (from_child_ < 0) return std::nullopt;
  std::string text;
  char buffer[kRendererMax];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{from_child_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()) + 1);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    const ssize_t n = ::read(from_child_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the child has written all it had
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kRendererMax) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  return text;
}

PageDrawingChoice::PageDrawingChoice(const std::filesystem::path& dri, std::chrono::milliseconds bound) {
  facts_.user_setting = user_drawing_setting();
  if (facts_.user_setting) return;
  facts_.render_node = has_render_node(dri);
  if (facts_.render_node) query_.emplace(bound);
}

DrawingFacts PageDrawingChoice::facts() {
  if (query_) {
    facts_.renderer = query_->answer();
    query_.reset();
  }
  return facts_;
}

}  // namespace pelto::shell
