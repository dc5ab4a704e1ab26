/*
 * Builds the frame of every console page as lines of a TStringList. AddPageHeader writes the
 * doctype, a head with the platform's charset, the style sheet and the title, and it opens the
 * body. AddErrorPage follows that with an "Error CODE:" heading, and AddPageFooter appends the
 * administration links and closes body and html. A page is therefore the header or error start,
 * then the caller's content, then the footer, and nothing here enforces that order. Titles and
 * messages are inserted as they stand, with no escaping.
 */
#include "common/page_frame.h"

#include <string>

#include "platform/system.h"

namespace {

// Each element becomes one line of the page. Most rules are split into selector, brace and
// declaration lines, and the link-state rules stand whole on one line each. CSS ignores these line
// breaks, so the split changes nothing in how the rules apply.
const char* const StyleSheet[] = {
    "<style type=\"text/css\">",
    "h2", "{", "color: #000099;", "font-family: Tahoma;", "font-size: 22px;", "}",
    "h3", "{", "font-family: Tahoma;", "font-size: 18px;", "color: #000099;", "}",
    "h4", "{", "color: green;", "font-family: Tahoma;", "font-size: 18px;",
    "font-style: italic;", "}",
    "p", "{", "font-family: Tahoma;", "font-size: 14px;", "}",
    "p.bold", "{", "font-family: Tahoma;", "font-size: 14px;", "font-weight: bold;", "}",
    "button", "{", "border-width:1px;", "border-style:solid;", "font-family:Tahoma;",
    "font-size:14px;", "color:black;", "width:100%", "}",
    "table", "{", "border-collapse: collapse;", "border-width: 1px;",
    "border-color: #483D8B;", "empty-cells: show;", "padding: 4px", "}",
    "td", "{", "font-family: Tahoma;", "font-size: 12px;", "border-width: 1px;",
    "border-color: #483D8B;", "}",
    "td.direntry", "{", "font-family: Tahoma;", "font-size: 14px;", "}",
    "td.dirtype", "{", "font-family: Tahoma;", "font-size: 14px;", "color: #483D8B;", "}",
    "td.dirheader", "{", "font-family: Tahoma;", "font-size: 14px;", "font-weight: bold;", "}",
    "td.dirtitle", "{", "font-weight: bold;", "font-family: Tahoma;", "font-size: 14px;", "}",
    "td.menu", "{", "font-family: Tahoma;", "font-size: 12px;", "border-width: 1px;",
    "border-color: #483D8B;", "vertical-align: middle;", "}",
    "td.desc", "{", "font-family: Tahoma;", "font-size: 12px;", "border-width: 1px;",
    "border-color: #483D8B;", "font-weight: bold;", "}",
    "td.int", "{", "font-family: Tahoma;", "font-size: 12px;", "border-width: 1px;",
    "border-color: #484848;", "text-align: right;", "}",
    "th", "{", "background-color: #4682B4;", "color: #F0FFFF;", "font-weight: bold;",
    "font-family: Tahoma;", "font-size: 12px;", "}",
    "th.red", "{", "background-color: #8B4513;", "color: #F0FFFF;", "font-weight: bold;",
    "font-family: Tahoma;", "font-size: 12px;", "}",
    "th.green", "{", "background-color: #556B2F;", "color: #F0FFFF;", "font-weight: bold;",
    "font-family: Tahoma;", "font-size: 12px;", "}",
    "th.grey", "{", "background-color: #606060;", "color: #F0FFFF;", "font-weight: bold;",
    "font-family: Tahoma;", "font-size: 12px;", "}",
    "a", "{", "font-family: Tahoma;", "font-size: 14px;", "}",
    "a:link { font-family: Tahoma; font-size: 14px;  color:#0000E0; text-decoration:none }",
    "a:visited { font-family: Tahoma; font-size: 14px;  color:#000080; text-decoration:none }",
    "a:hover { font-family: Tahoma; font-size: 14px; color:#E00000; text-decoration:none }",
    "a:active { font-family: Tahoma; font-size: 14px;  color:#E00000; "
    "text-decoration:underline }",
    "a:focus { font-family: Tahoma; font-size: 14px;  color:#00E000; "
    "text-decoration:underline }",
    "a.dblink", "{", "font-family: Tahoma;", "font-size: 12px;", "font-weight: bold;", "}",
    "li", "{", "font-family: Tahoma;", "font-size: 14px;", "font-weight: bold;", "}",
    "p.copyright", "{", "color: #606060;", "font-family: Tahoma;", "font-size: 14px;",
    "font-style: italic;", "}",
    "body", "{", "margin: 10px;", "background-color: #FDFDFD;", "}",
    "</style>",
};

// The footer's links all start with "/$", the same prefix AppendAdminAddress gives a module's
// administration address. Because the footer closes the body and html that AddPageHeader opened,
// anything added after it falls outside the document.
const char* const PageEnd[] = {
    "<p class=\"bold\">[<a href=\"/$session\">Current session</a>]",
    "[<a href=\"/$all_sessions\">All sessionst</a>]",
    "[<a href=\"/$env\">Environment variables</a>]",
    "[<a href=\"/$modules\">Installed modules</a>]",
    "[<a href=\"/$mime\">Mime map</a>]",
    "[<a href=\"/$reload\">Reload modules</a>]",
    "[<a href=\"/$refresh\">Reload hosts</a>]",
    "[<a href=\"/$restart\">Restart server</a>]</p>",
    "<hr><p><b>Corvenna Webserver at localhost</b> <i>Copyright (c) 2026 Corvenna Webserver project</i></p>",
    "</body>",
    "</html>",
};

}  // namespace

void AddStyleSheet(TStringList& lines) {
  for (const char* line : StyleSheet) lines.Add(line);
}

void AddPageHeader(TStringList& lines, const std::string& titleMarkup) {
  lines.Add("<!DOCTYPE HTML PUBLIC");
  lines.Add("\"-//W3C//DTD HTML 4.01 Transitional//EN\"");
  lines.Add("\"http://www.w3.org/TR/html4/loose.dtd\">");
  lines.Add("<html>");
  lines.Add(" <head>");
  // The charset that is declared comes from platform::PageCharset, not from the content, so the
  // bytes that callers add must be in that charset.
  lines.Add(std::string("  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
            platform::PageCharset + "\">");
  AddStyleSheet(lines);
  // titleMarkup is inserted without escaping, so a caller that puts a client value in it must
  // escape that value first.
  lines.Add("  <title>" + titleMarkup + "</title>");
  lines.Add(" </head>");
  lines.Add("<body>");
}

void AddPageFooter(TStringList& lines) {
  for (const char* line : PageEnd) lines.Add(line);
}

void AddErrorPage(TStringList& lines, const std::string& messageMarkup, int code) {
  AddPageHeader(lines, messageMarkup);
  // The same mark-up serves as both the title and the heading. For example, code 404 with
  // "Document not found" gives the heading "Error 404: Document not found".
  lines.Add("<h2>Error " + std::to_string(code) + ": " + messageMarkup + "</h2>");
}
