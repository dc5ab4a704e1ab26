#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/module_settings.h"
#include "common/page_frame.h"
#include "cgi/sysutils.h"
#include "platform/platform.h"

namespace {

TStringList Header(const std::string& title) {
  TStringList lines;
  AddPageHeader(lines, title);
  return lines;
}

TEST(PageFrame, PartsHaveTheirLineCounts) {
  TStringList style, footer, error;
  AddStyleSheet(style);
  AddPageFooter(footer);
  AddErrorPage(error, "x", 1);
  EXPECT_EQ(style.Count(), 169u);
  EXPECT_EQ(Header("t").Count(), 178u);
  EXPECT_EQ(footer.Count(), 11u);
  EXPECT_EQ(error.Count(), 179u);
}

TEST(PageFrame, BarePageBeginsAndEndsAsADocument) {
  TStringList page;
  AddPageHeader(page, "Title");
  AddPageFooter(page);
  ASSERT_EQ(page.Count(), 189u);
  const std::string text = page.Text();
  EXPECT_EQ(text.substr(0, 23), "<!DOCTYPE HTML PUBLIC\r\n");
  EXPECT_EQ(text.substr(text.size() - 9), "</html>\r\n");
}

TEST(PageFrame, PageStartLines) {
  const TStringList h = Header("Index of /a");
  const std::vector<std::string> head = {
      "<!DOCTYPE HTML PUBLIC",
      "\"-//W3C//DTD HTML 4.01 Transitional//EN\"",
      "\"http://www.w3.org/TR/html4/loose.dtd\">",
      "<html>",
      " <head>",
      // the system's text: UTF-8 on POSIX, the ANSI code page on Windows
      platform::TextIsUtf8
          ? "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
          : "  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">",
  };
  for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(h[i], head[i]) << "line " << i + 1;
  EXPECT_EQ(h[1].size(), 40u);
  EXPECT_EQ(h[6], "<style type=\"text/css\">");
  EXPECT_EQ(h[174], "</style>");
  EXPECT_EQ(h[175], "  <title>Index of /a</title>");
  EXPECT_EQ(h[176], " </head>");
  EXPECT_EQ(h[177], "<body>");
}

TEST(PageFrame, TitlePassesThroughUnchanged) {
  for (const std::string title : {"", "/a<b>&c=\"d\"", "  blanks  "})
    EXPECT_EQ(Header(title)[175], "  <title>" + title + "</title>");
}

TEST(PageFrame, StyleSheetRules) {
  TStringList style;
  AddStyleSheet(style);
  // Selector and length of every rule in order; a length of 1 is a one-line rule.
  const std::vector<std::pair<std::string, std::size_t>> rules = {
      {"h2", 6},          {"h3", 6},          {"h4", 7},          {"p", 5},
      {"p.bold", 6},      {"button", 9},      {"table", 8},       {"td", 7},
      {"td.direntry", 5}, {"td.dirtype", 6},  {"td.dirheader", 6}, {"td.dirtitle", 6},
      {"td.menu", 8},     {"td.desc", 8},     {"td.int", 8},      {"th", 8},
      {"th.red", 8},      {"th.green", 8},    {"th.grey", 8},     {"a", 5},
      {"a:link", 1},      {"a:visited", 1},   {"a:hover", 1},     {"a:active", 1},
      {"a:focus", 1},     {"a.dblink", 6},    {"li", 6},          {"p.copyright", 7},
      {"body", 5},
  };
  std::size_t i = 1;
  for (const auto& [selector, length] : rules) {
    ASSERT_LT(i + length, style.Count());
    if (length == 1) {
      EXPECT_EQ(style[i].substr(0, selector.size() + 3), selector + " { ") << selector;
    } else {
      EXPECT_EQ(style[i], selector);
      EXPECT_EQ(style[i + 1], "{") << selector;
      EXPECT_EQ(style[i + length - 1], "}") << selector;
      for (std::size_t p = i + 2; p < i + length - 1; ++p)
        EXPECT_NE(style[p].find(':'), std::string::npos) << selector << " line " << p;
    }
    i += length;
  }
  EXPECT_EQ(i, 168u);
  for (const std::string& line : style) {
    ASSERT_FALSE(line.empty());
    EXPECT_NE(line.front(), ' ') << line;
    EXPECT_NE(line.back(), ' ') << line;
  }
}

TEST(PageFrame, StyleSheetDetailsThatDiffer) {
  TStringList style;
  AddStyleSheet(style);
  const std::string text = style.Text();
  // The two last properties without semicolon.
  EXPECT_NE(text.find("\r\ncolor:black;\r\nwidth:100%\r\n}\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nempty-cells: show;\r\npadding: 4px\r\n}\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nborder-width:1px;\r\nborder-style:solid;\r\nfont-family:Tahoma;\r\n"
                      "font-size:14px;\r\n"),
            std::string::npos);
  const std::vector<std::string> oneLine = {
      "a:link { font-family: Tahoma; font-size: 14px;  color:#0000E0; text-decoration:none }",
      "a:visited { font-family: Tahoma; font-size: 14px;  color:#000080; text-decoration:none }",
      "a:hover { font-family: Tahoma; font-size: 14px; color:#E00000; text-decoration:none }",
      "a:active { font-family: Tahoma; font-size: 14px;  color:#E00000; "
      "text-decoration:underline }",
      "a:focus { font-family: Tahoma; font-size: 14px;  color:#00E000; "
      "text-decoration:underline }",
  };
  for (std::size_t k = 0; k < oneLine.size(); ++k) EXPECT_EQ(style[139 + k], oneLine[k]);
  // Every other property is "name: value;".
  std::size_t semicolonless = 0;
  for (const std::string& line : style)
    if (line.find(':') != std::string::npos && line.find('{') == std::string::npos &&
        line.back() != ';')
      ++semicolonless;
  EXPECT_EQ(semicolonless, 2u);
}

TEST(PageFrame, StyleSheetIsTheSameOnEveryPage) {
  TStringList a, b;
  AddPageHeader(a, "one");
  AddErrorPage(b, "two", 500);
  for (std::size_t i = 6; i < 175; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST(PageFrame, PageEndLines) {
  TStringList f;
  AddPageFooter(f);
  const std::vector<std::string> expected = {
      "<p class=\"bold\">[<a href=\"/$session\">Current session</a>]",
      "[<a href=\"/$all_sessions\">All sessionst</a>]",
      "[<a href=\"/$env\">Environment variables</a>]",
      "[<a href=\"/$modules\">Installed modules</a>]",
      "[<a href=\"/$mime\">Mime map</a>]",
      "[<a href=\"/$reload\">Reload modules</a>]",
      "[<a href=\"/$refresh\">Reload hosts</a>]",
      "[<a href=\"/$restart\">Restart server</a>]</p>",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f[i], expected[i]);
  EXPECT_EQ(f[8].substr(0, 38), "<hr><p><b>Corvenna Webserver at localh");
  EXPECT_NE(f[8].find("</b> <i>"), std::string::npos);
  EXPECT_EQ(f[8].substr(f[8].size() - 8), "</i></p>");
  EXPECT_EQ(f[9], "</body>");
  EXPECT_EQ(f[10], "</html>");
}

TEST(PageFrame, ErrorPageHeading) {
  TStringList e;
  AddErrorPage(e, "Document not found", 404);
  ASSERT_EQ(e.Count(), 179u);
  EXPECT_EQ(e[175], "  <title>Document not found</title>");
  EXPECT_EQ(e[178], "<h2>Error 404: Document not found</h2>");
  TStringList m;
  AddErrorPage(m, "<a&b>", -3);
  EXPECT_EQ(m[178], "<h2>Error -3: <a&b></h2>");
}

}  // namespace

namespace {

TEST(ModuleName, FromThePathOfTheExecutable) {
  const std::pair<std::string, std::string> cases[] = {
      {"{D}srv{D}modules{D}brannock_txt.exe", "brannock_txt"},
      {"{D}Server{D}Modules{D}Tessalin.EXE", "Tessalin"},  // letter case kept
      {"{D}srv{D}name.tar.gz", "name.tar"},                // the last extension only
      {"{D}srv{D}dotted.dir{D}noext", "noext"},            // a name without a dot stays whole
      {"plain.exe", "plain"},
      {"srv{D}x.exe", "x"},
      {"", ""},
  };
  for (const auto& [path, name] : cases) {
    const std::string native = ReplaceAll(path, "{D}", std::string(1, platform::PathDelim));
    EXPECT_EQ(ModuleNameFromPath(native), name) << native;
  }
#ifndef _WIN32
  // A backslash is part of a POSIX file name.
  EXPECT_EQ(ModuleNameFromPath("/srv/a\\b.exe"), "a\\b");
#else
  EXPECT_EQ(ModuleNameFromPath("D:x.exe"), "x");
#endif
}

TEST(ModuleName, FoldersOfTheSettingsFiles) {
  const std::string folder = ExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), platform::PathDelim);
  EXPECT_EQ(folder + "common_unit_test.exe", platform::ExecutablePath());
  EXPECT_EQ(ModulesDatPath(), folder + "modules.dat");
}

}  // namespace
