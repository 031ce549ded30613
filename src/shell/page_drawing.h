// How the window's page is drawn, chosen once at start. WebKitGTK draws with GL: its compositor and Skia's
// painting threads run on the GPU. Where the GL is Mesa's software rasteriser (a virtual machine, a remote
// desktop, a virtual display: no GPU), they run on llvmpipe, which now and then crashes the page's process;
// there the page is drawn on the processor instead (WebKit's hardware acceleration policy "never"). A user
// who sets one of WebKit's own drawing settings in the environment has chosen, and Pelto chooses nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelto::shell {

enum class PageDrawing {
  WebKitDefault,  // as WebKit decides: with GL wherever it finds GL
  WithoutGl,      // on the processor, with no GL compositor and no GPU painting
};

// WebKit's settings of the environment by which a user chooses how the page is drawn. WebKit reads each as
// set when it holds anything but "0", and WEBKIT_DISABLE_COMPOSITING_MODE=0 keeps its GL drawing: with any
// of them present, whatever its text, the choice is the user's.
inline constexpr const char* kUserDrawingSettings[] = {
    "WEBKIT_DISABLE_COMPOSITING_MODE", "WEBKIT_FORCE_COMPOSITING_MODE", "WEBKIT_DISABLE_DMABUF_RENDERER",
    "WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_SKIA_GPU_PAINTING_THREADS",
};

// The first of kUserDrawingSettings present in this process's environment, even set to nothing; null when
// none is.
const char* user_drawing_setting();

// Whether `renderer`, the GL's GL_RENDERER text, names Mesa's software rasteriser: llvmpipe or softpipe.
bool is_software_renderer(std::string_view renderer);

// Whether the folder `dri` (/dev/dri) holds a render node (renderD…) this process may open for reading and
// writing. False when the folder is missing or unreadable: Mesa then has only its software rasteriser.
bool has_render_node(const std::filesystem::path& dri);

// What start-up found out, and the choice that follows from it: the user's setting when there is one;
// without GL where there is no render node or the renderer is llvmpipe or softpipe; WebKit's own otherwise,
// also when the renderer could not be learnt.
struct DrawingFacts {
  const char* user_setting = nullptr;      // see user_drawing_setting
  bool render_node = false;                // see has_render_node
  std::optional<std::string> renderer;     // GL_RENDERER, when asked and answered
};
PageDrawing choose_page_drawing(const DrawingFacts& facts);

// The line with which start-up says it draws without GL, and why; empty for WebKit's own drawing.
std::string page_drawing_text(const DrawingFacts& facts);

// GL_RENDERER of a GL ES context on EGL's surfaceless platform (Mesa's, as WebKit's page process uses where
// it has no GPU buffers to share), learnt in a child process of its own: a driver that crashes, hangs or
// prints harms only that child. The child is started by the constructor; answer() waits for it until
// `bound` after the start at most, then ends it. No answer when libEGL.so.1 or the platform is missing, no
// context can be made, the child failed or the bound passed.
class RendererQuery {
 public:
  explicit RendererQuery(std::chrono::milliseconds bound);
  ~RendererQuery();
  RendererQuery(const RendererQuery&) = delete;
  RendererQuery& operator=(const RendererQuery&) = delete;

  std::optional<std::string> answer();

 private:
  std::chrono::steady_clock::time_point deadline_;
  pid_t child_ = -1;
  int from_child_ = -1;
};

// The choice of the page's drawing, begun before GTK starts, taken before the web view is made: its
// renderer query (where the user's settings and the render nodes leave it open) runs meanwhile.
class PageDrawingChoice {
 public:
  // How long the choice may wait for the renderer's name after it began. Loading Mesa's driver takes most
  // of it: a few hundred milliseconds, seconds on a machine busy on every core; the page's process loads
  // the same driver before it can draw. Only a driver that hangs is given up.
  static constexpr std::chrono::milliseconds kQueryBound{5000};

  explicit PageDrawingChoice(const std::filesystem::path& dri = "/dev/dri",
                             std::chrono::milliseconds bound = kQueryBound);

  // The facts, waiting for the renderer query's answer when one was started. Called once.
  DrawingFacts facts();

 private:
  DrawingFacts facts_;
  std::optional<RendererQuery> query_;
};

}  // namespace pelto::shell
