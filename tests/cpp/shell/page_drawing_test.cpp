#include "shell/page_drawing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pelto::shell {
namespace {

TEST(PageDrawing, WithoutGlWhereTheGlIsSoftwareUnlessTheUserChose) {
  struct Case {
    const char* name;
    DrawingFacts facts;
    PageDrawing drawing;
  };
  const Case cases[] = {
      {"no render node", {nullptr, false, std::nullopt}, PageDrawing::WithoutGl},
      {"llvmpipe on a render node", {nullptr, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, PageDrawing::WithoutGl},
      {"softpipe", {nullptr, true, "softpipe"}, PageDrawing::WithoutGl},
      {"a GPU", {nullptr, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, PageDrawing::WebKitDefault},
      {"a GPU whose name holds LLVM", {nullptr, true, "AMD Radeon RX 560 Series (polaris11, LLVM 15.0.6, DRM 3.49)"},
       PageDrawing::WebKitDefault},
      {"a renderer that could not be learnt", {nullptr, true, std::nullopt}, PageDrawing::WebKitDefault},
      {"the user's setting, with no render node", {"WEBKIT_DISABLE_COMPOSITING_MODE", false, std::nullopt},
       PageDrawing::WebKitDefault},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choose_page_drawing(c.facts), c.drawing) << c.name;
    // Said on start exactly when the page is drawn without GL, with the setting that undoes it.
    const std::string text = page_drawing_text(c.facts);
    EXPECT_EQ(text.empty(), c.drawing == PageDrawing::WebKitDefault) << c.name;
    if (!text.empty()) {
      EXPECT_NE(text.find("WEBKIT_DISABLE_COMPOSITING_MODE=0"), std::string::npos) << text;
    }
  }
  EXPECT_NE(page_drawing_text({nullptr, true, "llvmpipe (LLVM 15.0.6, 256 bits)"}).find("llvmpipe (LLVM 15.0.6"),
            std::string::npos);
  EXPECT_NE(page_drawing_text({nullptr, false, std::nullopt}).find("no GPU render node"), std::string::npos);
}

// Keeps the environment settings a test changes and puts them back after it.
class DrawingChoice : public ::testing::Test {
 protected:
  void set(const char* name, const char* value) {
    keep(name);
    ::setenv(name, value, 1);
  }
  void unset(const char* name) {
    keep(name);
    ::unsetenv(name);
  }
  void TearDown() override {
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else ::unsetenv(it->first.c_str());
    }
  }

 private:
  void keep(const char* name) {
    const char* value = std::getenv(name);
    kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

TEST_F(DrawingChoice, AnyOfWebKitsDrawingSettingsIsTheUsersChoiceWhateverItsText) {
  for (const char* name : kUserDrawingSettings) unset(name);
  EXPECT_EQ(user_drawing_setting(), nullptr);
  for (const char* name : kUserDrawingSettings) {
    for (const char* text : {"0", "1", ""}) {
      set(name, text);
      EXPECT_STREQ(user_drawing_setting(), name) << name << "=" << text;
      unset(name);
    }
  }
  // With one set, no render node is looked for and no renderer asked: the user's setting decides alone.
  set("WEBKIT_DISABLE_COMPOSITING_MODE", "0");
  PageDrawingChoice choice("/nonexistent");
  const DrawingFacts facts = choice.facts();
  EXPECT_STREQ(facts.user_setting, "WEBKIT_DISABLE_COMPOSITING_MODE");
  EXPECT_EQ(choose_page_drawing(facts), PageDrawing::WebKitDefault);
}

// Where there is a render node, the renderer is asked: here, with Mesa held to its software rasteriser
// whatever the machine's GPU, the page is drawn without GL. Where there is none, nothing is asked.
TEST_F(DrawingChoice, TheRendererIsAskedOnlyWhereThereIsARenderNode) {
  set("LIBGL_ALWAYS_SOFTWARE", "1");
  for (const char* name : kUserDrawingSettings) unset(name);
  const auto dri = std::filesystem::temp_directory_path() / ("pelto-dri-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dri);
  EXPECT_FALSE(has_render_node(dri)) << "no folder";
  std::filesystem::create_directories(dri);
  std::ofstream(dri / "card0").put('\0');
  std::filesystem::create_directory(dri / "by-path");
  EXPECT_FALSE(has_render_node(dri)) << "a display device only";
  DrawingFacts facts = PageDrawingChoice(dri, std::chrono::seconds(60)).facts();
  EXPECT_FALSE(facts.render_node);
  EXPECT_FALSE(facts.renderer.has_value());
  EXPECT_EQ(choose_page_drawing(facts), PageDrawing::WithoutGl);

  std::ofstream(dri / "renderD128").put('\0');
  EXPECT_TRUE(has_render_node(dri));
  facts = PageDrawingChoice(dri, std::chrono::seconds(60)).facts();
  EXPECT_TRUE(facts.render_node);
  ASSERT_TRUE(facts.renderer.has_value());
  EXPECT_TRUE(is_software_renderer(*facts.renderer)) << *facts.renderer;
  EXPECT_EQ(choose_page_drawing(facts), PageDrawing::WithoutGl);
  std::filesystem::remove_all(dri);
}

TEST_F(DrawingChoice, RendererQueryWithoutAnEglDriverOrInTimeAnswersNothing) {
  // No vendor library for EGL to load: the child finds no platform and answers nothing, at once.
  set("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent/egl_vendor.json");
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RendererQuery(std::chrono::seconds(60)).answer(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  unset("__EGL_VENDOR_LIBRARY_FILENAMES");

  // A driver slower than the bound (Mesa's first load takes longer than a millisecond) is not waited for:
  // its name never comes, and the child is ended.
  set("LIBGL_ALWAYS_SOFTWARE", "1");
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(RendererQuery(std::chrono::milliseconds(1)).answer(), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
}  // namespace pelto::shell
