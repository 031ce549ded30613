/*
 * Checks how the shell serves its embedded assets. It builds the Content-Security-Policy text from
 * a pair of nonces and rewrites page markup so each script and style element carries its nonce. It
 * picks content types from the path's extension. serve_asset puts fresh nonces into both the page
 * and its policy. The tests go from the pure helpers up to serve_asset, whose HTML answer must
 * agree with the policy sent with it, and whose unknown paths still answer 404 with a policy.
 */
#include <gtest/gtest.h>

#include <regex>

#include "shell/assets.h"

namespace pelto::shell {
namespace {

TEST(Assets, PolicyListsTheDirectivesWithTheLoadsNonces) {
  // CspNonces takes the script nonce first and the style nonce second, so S1 lands in script-src
  // and T2 in style-src.
  CspNonces n{"S1", "T2"};
  EXPECT_EQ(content_security_policy(n),
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'nonce-T2'; connect-src 'self'; "
            "object-src 'none'; base-uri 'self'; form-action 'self'; script-src 'self' 'nonce-S1'");
}

TEST(Assets, NoncesGoIntoEveryScriptAndStyleElement) {
  // The page mixes cases the rewrite must get right. An upper-case STYLE already has a nonce
  // attribute, and that value is replaced. A '>' inside a quoted attribute must not end the tag,
  // and a '<style>' inside script text must not start one. Tags whose names only begin with script
  // or style are left alone.
  CspNonces n{"SCR", "STY"};
  const std::string page =
      "<html><head><STYLE id=\"csp-nonce\" nonce=\"%PLACEHOLDER%\"></STYLE>"
      "<script type=\"module\" crossorigin src=\"/assets/index-a1.js\"></script>"
      "<link rel=\"stylesheet\" href=\"/assets/index-b2.css\">"
      "<style>.a > .b { color: red }</style>"
      "<script data-x='a>b'>const s = '<style>';</script>"
      "<scripts-not-a-tag></scripts-not-a-tag><styled></styled></head></html>";
  // A script or style element without a nonce gets one inserted right after its tag name; the
  // stylesheet link element gets none.
  EXPECT_EQ(apply_nonces(page, n),
            "<html><head><STYLE id=\"csp-nonce\" nonce=\"STY\"></STYLE>"
            "<script nonce=\"SCR\" type=\"module\" crossorigin src=\"/assets/index-a1.js\"></script>"
            "<link rel=\"stylesheet\" href=\"/assets/index-b2.css\">"
            "<style nonce=\"STY\">.a > .b { color: red }</style>"
            "<script nonce=\"SCR\" data-x='a>b'>const s = '<style>';</script>"
            "<scripts-not-a-tag></scripts-not-a-tag><styled></styled></head></html>");
  // An unquoted placeholder and an unterminated tag are handled without losing text.
  EXPECT_EQ(apply_nonces("<style id=csp-nonce nonce=abc></style>", n), "<style id=csp-nonce nonce=\"STY\"></style>");
  // A tag cut off at the end of the input comes back unchanged rather than being dropped.
  EXPECT_EQ(apply_nonces("<p>a</p><script", n), "<p>a</p><script");
}

TEST(Assets, ContentTypesByExtension) {
  // The extension match ignores case ('.CSS') and any query string ('?v=1'); a path with no
  // extension falls back to application/octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/index-x.CSS", "text/css; charset=utf-8"},
      {"/assets/logo.png?v=1", "image/png"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/assets/blob", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(mime_type(path), type) << path;
}

TEST(Assets, ThePageGetsFreshNoncesMatchingItsPolicy) {
  AssetResponse a = serve_asset("/");
  // The second argument is markup to inject into the page; both paths name the page, the query
  // string being ignored.
  AssetResponse b = serve_asset("/index.html?x=1", "<script src=\"/__bridge.js\"></script>");
  ASSERT_EQ(a.status, 200);
  ASSERT_EQ(b.status, 200);
  EXPECT_EQ(a.content_type, "text/html; charset=utf-8");
  std::smatch m;
  // The style nonce must be exactly 24 characters from the base64 alphabet, and the page's
  // csp-nonce element must carry that same value.
  ASSERT_TRUE(std::regex_search(a.csp, m, std::regex("style-src 'self' 'nonce-([A-Za-z0-9+/=]{24})'")));
  const std::string style_nonce = m[1];
  EXPECT_NE(a.body.find("id=\"csp-nonce\" nonce=\"" + style_nonce + "\""), std::string::npos) << a.body;
  // Two serves give different policies, so nonces are made for each response, not once per
  // process.
  EXPECT_NE(a.csp, b.csp);
  // The injected markup comes first in the head and carries the script nonce.
  ASSERT_TRUE(std::regex_search(b.csp, m, std::regex("script-src 'self' 'nonce-([^']+)'")));
  const std::string script_nonce = m[1];
  // The nonce is base64 and may hold regex metacharacters ('+', '/'): match it literally.
  ASSERT_TRUE(std::regex_search(b.body, m, std::regex("<head[^>]*>\\s*<script nonce=\"([^\"]+)\" src=\"/__bridge.js\">")))
      << b.body;
  EXPECT_EQ(std::string(m[1]), script_nonce);
}

TEST(Assets, OnlyEmbeddedPathsAreServed) {
  // Each path is a different shape refused rather than normalised: an unknown name, a parent step,
  // no leading slash, a folder with no file, a doubled slash.
  for (const char* path : {"/nope.js", "/../index.html", "index.html", "/assets/", "//index.html"}) {
    AssetResponse r = serve_asset(path);
    EXPECT_EQ(r.status, 404) << path;
    // Even a 404 answer carries a policy.
    EXPECT_FALSE(r.csp.empty());
  }
}

}  // namespace
}  // namespace pelto::shell
