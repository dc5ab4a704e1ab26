// The built administration module run as the server runs it, in a fixture
// laid out like the install: fixture/modules/ostrevin.exe with its
// modules.dat, and the prototype in fixture/brannock/brannock.exe.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cgi/escape.h"
#include "common/admin_post.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/system.h"
#include "tests/support/golden_pages.h"
#include "tests/support/process_test.h"

namespace {

namespace fs = std::filesystem;

using proctest::kWindows;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Builds the red failure message exactly as the page shows it. Every expected message below is
// compared byte for byte against the page body, so the wording, the "Reason: " prefix and the font
// tag must stay as they are here.
std::string Fail(const std::string& reason) {
  return "<font color=red>Last action: failed. Reason: " + reason + "</font>";
}

// Refusals that several add and delete cases share. The delete cases show that NotPrefixed comes
// for a missing name, an empty name and a prefix in other letter case, and PathChars for any of
// the three path characters.
const std::string NotPrefixed = Fail("module name must begin with brannock_");
const std::string PathChars = Fail("module name may not hold \\, / or :");
const std::string NoSection = Fail("no such module in modules.dat");
// The add cases use this refusal for CR, LF or the byte 0x1A in any of the four text fields. When
// a name also holds a path character, PathChars is shown instead.
const std::string Unstorable =
    Fail("a value holds a line break or a character that modules.dat cannot store");

// `body` with one more field, "pad", of blanks up to `size` bytes.
std::string Padded(const std::string& body, std::size_t size) {
  // Appends the "pad" field and fills with '+', which a form body decodes to a blank. For example,
  // body "delete=1" and size 20 give "delete=1&pad=" followed by seven '+'. The limit tests pass
  // sizes far above the short bodies, so resize only ever grows the string there.
  std::string padded = body + "&pad=";
  padded.resize(size, '+');
  return padded;
}

// Joins the pairs in the given order with '&' and escapes both name and value for a form body.
// Order and duplicates are kept, so tests can post a field twice or swap the delete and module
// fields. No fields give an empty string, and Request sends that as no body at all.
std::string Body(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += Escape(name, EscapeContext::FormValue) + "=" + Escape(value, EscapeContext::FormValue);
  }
  return body;
}

// Takes the list by value and returns a changed copy. It replaces the value of the first field
// whose name matches exactly (letter case counts); if no field matches, it appends the pair at the
// end.
Fields Set(Fields f, const std::string& name, const std::string& value) {
  for (auto& field : f)
    if (field.first == name) {
      field.second = value;
      return f;
    }
  f.emplace_back(name, value);
  return f;
}

// Drops every field whose name matches exactly. A field with the same name in other letter case
// stays in the list.
Fields Without(Fields f, const std::string& name) {
  Fields out;
  for (auto& field : f)
    if (field.first != name) out.push_back(field);
  return out;
}

// Renames every exactly matching field and keeps its value and place. The add cases use it to show
// that a field name in other letter case counts as absent, e.g. "MName" gives the missing-name
// refusal.
Fields Renamed(Fields f, const std::string& name, const std::string& to) {
  for (auto& field : f)
    if (field.first == name) field.first = to;
  return f;
}

// One expected table row: the section name as written in modules.dat, its ModuleDescription and
// its Executable value. A missing key shows as an empty string.
struct Row {
  std::string section, desc, exe;
  // The module's own address, its Change settings action; empty: "/$" and
  // the name, for a name that needs no encoding.
  std::string address = "";
};

struct PageSpec {
  std::string module = "ostrevin";
  std::string msg;
  std::string ownDesc;
  std::vector<Row> rows;
  std::string prototype;  // the add form's prototype; empty: the prototype is missing
};

// Every value on the page goes in as text.
std::string Html(const std::string& s) {
  std::string out;
  // Escapes only &, <, > and the double quote; an apostrophe passes through unchanged. For
  // example, "a<b & \"c\"" becomes "a&lt;b &amp; &quot;c&quot;". The expected pages therefore
  // assume the module escapes exactly these four characters in this way.
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The lines of a page's body, each ended by CR LF as the page ends them.
struct PageLines {
  std::string text;
  // Each line gets CR LF, so a page that ends its lines with LF alone fails the exact comparison.
  void Add(const std::string& line) { text += line + "\r\n"; }
};

// Builds the page in order: heading, optional message, rule, own description, module count, the
// table only when rows exist, then either the add form or the missing-prototype notice. The module
// name is escaped once and reused in the heading and in both post actions, and golden::PageStart
// and PageEnd wrap the body.
std::string ExpectedPage(const PageSpec& p) {
  PageLines L;
  const std::string module = Html(p.module);
  L.Add("<h2>Module " + module + "</h2>");
  // The message is inserted unescaped. A case that expects a posted value inside a message escapes
  // that value itself, as the copy-failure case does with Html.
  if (!p.msg.empty()) L.Add("<p class=\"bold\">" + p.msg + "</p>");
  L.Add("<hr>");
  L.Add("<p class=\"bold\">Module " + module + " " + Html(p.ownDesc) + "</p>");
  // The count appears even when it is zero. With no rows, the table and its heading are left out
  // entirely.
  L.Add("<p>ISAPI modules found: " + std::to_string(p.rows.size()) + "</p>");
  if (!p.rows.empty()) {
    L.Add("<h3>List of installed ISAPI modules:</h3>");
    L.Add("<table border=\"1\" cellpadding=\"4\" width=96%>");
    L.Add("<tr><td colspan=5 class=\"desc\">Modules</td></tr>");
    L.Add("<tr><th class=\"grey\">Module name</th><th class=\"grey\">Description</th><th "
          "class=\"grey\">Handler</th><th class=\"grey\">Edit</th><th "
          "class=\"grey\">Delete</th></tr>");
    for (const Row& r : p.rows) {
      // The Change settings action uses r.address when given, and otherwise "/$" followed by the
      // raw section. That default is right only for names that need no percent-encoding, so rows
      // with <, ?, #, a blank, a slash, a colon or a bracket set address themselves. The Delete
      // form carries the escaped section as a hidden value.
      L.Add("<tr><td>" + Html(r.section) + "</td><td>" + Html(r.desc) + "</td><td>" + Html(r.exe) +
            "</td><td><form action=\"" + (r.address.empty() ? "/$" + r.section : r.address) +
            "\" method=\"get\"><button type=\"submit\">Change settings</button></form></td>"
            "<td><form action=\"/$" +
            module +
            "\" method=\"post\"><input type=hidden name=delete value=1><input type=hidden "
            "name=module value=\"" +
            Html(r.section) + "\"><button type=\"submit\">Delete module</button></form></td></tr>");
    }
    L.Add("</table>");
  }
  L.Add("<h3>Add new ISAPI module</h3>");
  // An empty prototype stands for a missing prototype file. The add form is then replaced by the
  // red notice, while the list above it stays.
  if (p.prototype.empty()) {
    L.Add("<p class=\"bold\"><font color=\"red\">Isapi modules prototype brannock.exe not "
          "found</font></p>");
  } else {
    // The prototype path appears escaped and in full, as Install::Prototype returns it.
    L.Add("<p>Use prototype: <b>" + Html(p.prototype) + "</b></p>");
    L.Add("<form action=\"/$" + module + "\" method=\"post\">");
    L.Add("<input type=hidden name=delete value=0>");
    L.Add("<table border=\"1\" cellpadding=\"4\">");
    L.Add("<tr><td colspan=2 class=\"desc\">Module info</td></tr>");
    L.Add("<tr><th class=\"green\">Module entry</th><th class=\"red\">Value</th></tr>");
    L.Add("<tr><td>Module name *</td><td><b>brannock_</b><input type=text "
          "name=mname></td></tr>");
    L.Add("<tr><td>Module description *</td><td><input style=\"width:98%\" type=text "
          "name=mdesc></td></tr>");
    L.Add("<tr><td>Semicolon-separated extensions list *</td><td><input "
          "style=\"width:98%\" type=text name=mext></td></tr>");
    L.Add("<tr><td>Handler **</td><td><input style=\"width:99%\" type=text "
          "name=mhandler></td></tr>");
    L.Add("<tr><td>Timeout</td><td><input style=\"width:98%\" type=text name=mtimeout "
          "value=5000></td></tr>");
    L.Add("<tr><td>Initially enabled</td><td><input style=\"width:98%\" type=text "
          "name=menabled value=1></td></tr>");
    L.Add("<tr><td><button type=reset>Reset</button></td><td><button type=submit>Add "
          "module</button></td></tr>");
    L.Add("</table>");
    L.Add("</form>");
    L.Add("<p class=\"bold\">(*)&nbsp;&nbsp;&nbsp;Required field. <br>(**) Handler file "
          "must exists</p>");
  }
  return golden::PageStart(module) + L.text + golden::PageEnd();
}

// The module's own section, with mark-up in its description, so tests can show the page escapes
// it: the search for "<i>admin" must fail. OwnDesc is the raw value; ExpectedPage escapes it.
const std::string OwnSection = "[ostrevin]\r\nModuleDescription=Handler <i>admin</i>\r\n\r\n";
const std::string OwnDesc = "Handler <i>admin</i>";

// An install: the module in fixture/modules, the built prototype (unless
// left out) in fixture/brannock, and a handler file in fixture/handlers.
class Install {
 public:
  // Copies the built module into modules/ under exeName. The module's address is that name without
  // its last extension, as the dotted-name test shows. The prototype is copied unless left out,
  // and the handler file only needs to exist for an add to accept it.
  explicit Install(bool withPrototype = true, const std::string& exeName = "ostrevin.exe") {
    exe_ = fx.CopyProgram("ostrevin", "modules/" + exeName);
    if (withPrototype) fx.CopyProgram("brannock", "brannock/brannock.exe");
    fx.WriteFile("handlers/handler.exe", "any file");
  }

  // Ends with the path delimiter, so expected messages join it directly with a file name such as
  // "brannock_txt.exe".
  std::string ExeDir() const { return fx.Path("modules") + platform::PathDelim; }
  std::string Prototype() const { return fx.Path("brannock/brannock.exe"); }
  std::string Handler() const { return fx.Path("handlers/handler.exe"); }
  // After an add, the Executable key and the table row hold the handler path in this form, so
  // tests compare against it rather than against Handler().
  std::string ShortHandler() const { return platform::ShortPathName(Handler()); }

  // Replaces the whole file. Dat reads it back byte for byte, so CR LF line ends and blank lines
  // between sections are part of every comparison.
  void WriteDat(const std::string& text) { fx.WriteFile("modules/modules.dat", text); }
  std::string Dat() const { return fx.ReadFile("modules/modules.dat"); }

  // A body is posted from the server's own page unless `sender` gives the
  // post's Origin and Referer variables itself.
  proctest::CgiOutput Request(const std::string& url, const std::string& body,
                              const std::string& method = "POST",
                              const std::string& query = "",
                              const proctest::Env* sender = nullptr) {
    // A minimal CGI environment. QUERY_STRING is kept apart from the body, so tests can show that
    // fields in the query string are not treated as form fields.
    proctest::Env env = {{"URL", url},
                         {"REQUEST_METHOD", method},
                         {"QUERY_STRING", query},
                         {"SERVER_PROTOCOL", "HTTP/1.1"},
                         {"HTTP_HOST", "127.0.0.1:8080"}};
    // Only a non-empty body adds CONTENT_LENGTH and the sender's variables; the method plays no
    // part in this. An empty body is therefore sent as no body, whatever the method.
    if (!body.empty()) {
      env.emplace_back("CONTENT_LENGTH", std::to_string(body.size()));
      env = proctest::PostedBy(env, sender);
    }
    // With a block limit set, the module runs under /bin/sh with "ulimit -f". exec replaces the
    // shell, so the output is the module's own. One block is 512 bytes, and the delete test's
    // modules.dat holds a 600-byte value, so rewriting that file cannot succeed under this limit.
    const proctest::Result r =
        fileSizeBlocks == 0
            ? proctest::Run(exe_, env, body)
            : proctest::Run("/bin/sh", env, body,
                            "-c \"ulimit -f " + std::to_string(fileSizeBlocks) + " && exec '" + exe_ + "'\"",
                            ExeDir());
    // These are non-fatal checks: a module that fails to start, times out or prints malformed CGI
    // is reported, and the caller's comparisons still run.
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    const proctest::CgiOutput out = proctest::ParseCgi(r.output);
    EXPECT_TRUE(out.wellFormed) << r.output;
    return out;
  }
  // Both helpers address "/$ostrevin". An Install created with another program name has to call
  // Request with its own address.
  proctest::CgiOutput Post(const Fields& fields) { return Request("/$ostrevin", Body(fields)); }
  proctest::CgiOutput Get() { return Request("/$ostrevin", "", "GET"); }

  // Every folder and file of the fixture with its size and a hash of its
  // content (programs are large); the lock file beside modules.dat is left
  // out.
  std::map<std::string, std::string> Snapshot() const {
    // Keys are full paths; values are "folder" or the size plus std::hash of the content.
    // Comparing a snapshot taken before with one taken after shows any file that was created,
    // removed or changed. The hash values only need to agree within one test run.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(fx.Path()))) {
      const std::string path = e.path().string();
      // The check is on the suffix, so every path ending in ".lock" is skipped. That includes the
      // modules.dat.lock folder that some tests plant.
      if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".lock") == 0) continue;
      std::string content;
      if (e.is_directory()) {
        files[path] = "folder";
      } else {
        platform::ReadWholeFile(path, content);
        files[path] = std::to_string(content.size()) + " bytes, hash " +
                      std::to_string(std::hash<std::string>{}(content));
      }
    }
    return files;
  }

  // The page expected for this install with no message, no rows and an empty own description. Only
  // the prototype path is filled in, which the add form needs.
  PageSpec Page() const {
    PageSpec p;
    p.prototype = Prototype();
    return p;
  }

  // Public so tests can write, list and check files of the fixture directly.
  proctest::Fixture fx;
  // POSIX: when not 0, the module runs with this limit, in blocks of 512
  // bytes, on the size of a file it writes (a full disk, as a write-back
  // meets it).
  int fileSizeBlocks = 0;

 private:
  std::string exe_;
};

// Checks the status, the content type and the whole body. A difference of one byte anywhere fails
// the test.
void ExpectPage(const proctest::CgiOutput& out, const PageSpec& spec) {
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_EQ(out.Header("Content-Type"), "text/html");
  EXPECT_EQ(out.body, ExpectedPage(spec));
}

// ---- the page -------------------------------------------------------------

TEST(AdminPage, NoHandlerSectionsGiveTheCountAloneAndNoTable) {
  {
    SCOPED_TRACE("no modules.dat");
    Install in;
    PageSpec spec = in.Page();
    ExpectPage(in.Get(), spec);
    // A GET only reads: with no modules.dat present, the page still creates none.
    EXPECT_FALSE(in.fx.Exists("modules/modules.dat"));  // the page creates no file
  }
  {
    SCOPED_TRACE("sections of other modules only");
    Install in;
    // Neither "[Brannock_caps]" nor "[tessalin]" shows up in the list. The page's prefix match is
    // case-sensitive, and the own section only supplies the description.
    in.WriteDat(OwnSection + "[Brannock_caps]\r\nModuleDescription=x\r\n\r\n[tessalin]\r\nTimeout=1\r\n");
    PageSpec spec = in.Page();
    spec.ownDesc = OwnDesc;
    ExpectPage(in.Get(), spec);
  }
}

TEST(AdminPage, ListsHandlerSectionsInFileOrderWithValuesEscaped) {
  Install in;
  // From this data the page is expected to keep file order without sorting, and to skip
  // "Brannock_caps". It lists "brannock_" with an empty suffix, shows missing keys as empty cells,
  // and reads "moduledescription" as ModuleDescription, so key names ignore letter case. No blank
  // line is needed between sections.
  in.WriteDat(
      "[brannock_zeta]\r\nModuleDescription=Zeta <b>bold</b> & co\r\nExecutable=C:\\h\\z.exe\r\n"
      "[Brannock_caps]\r\nModuleDescription=not listed\r\nExecutable=x\r\n" + OwnSection +
      "[brannock_]\r\nExecutable=e.exe\r\n"
      "[brannock_alpha]\r\nFoo=bar\r\n"
      "[brannock_<i>]\r\nmoduledescription=lower-case key\r\n");
  PageSpec spec = in.Page();
  spec.ownDesc = OwnDesc;
  spec.rows = {{"brannock_zeta", "Zeta <b>bold</b> & co", "C:\\h\\z.exe"},
               {"brannock_", "", "e.exe"},
               {"brannock_alpha", "", ""},
               {"brannock_<i>", "lower-case key", "", "/$brannock_%3Ci%3E"}};
  const proctest::CgiOutput out = in.Get();
  ExpectPage(out, spec);
  // No stored value reaches the page as mark-up, and no attribute is unquoted.
  EXPECT_NE(out.body.find("<td>Zeta &lt;b&gt;bold&lt;/b&gt; &amp; co</td>"), std::string::npos);
  EXPECT_NE(out.body.find("name=module value=\"brannock_&lt;i&gt;\">"), std::string::npos);
  EXPECT_NE(out.body.find("<form action=\"/$brannock_%3Ci%3E\" method=\"get\">"), std::string::npos);
  EXPECT_NE(out.body.find("<form action=\"/$brannock_zeta\" method=\"get\">"), std::string::npos);
  // The raw name appears nowhere on the page, not even inside an attribute or a form action.
  EXPECT_EQ(out.body.find("brannock_<i>"), std::string::npos);
  EXPECT_EQ(out.body.find("<i>admin"), std::string::npos);
}

// A "?" or "#" in a name would end the address's path: the button would
// lead to another module's page.
TEST(AdminPage, ChangeSettingsLeadsToTheModulesOwnAddress) {
  Install in;
  // The names hold ?, #, a blank and %. Each one is percent-encoded in the address, % itself as
  // %25, so decoding the address gives back the exact name.
  in.WriteDat("[brannock_a?x]\r\nExecutable=a.exe\r\n[brannock_b#y %z]\r\nExecutable=b.exe\r\n");
  const std::string body = in.Get().body;
  EXPECT_NE(body.find("<td><form action=\"/$brannock_a%3Fx\" method=\"get\"><button "
                      "type=\"submit\">Change settings</button>"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("<td><form action=\"/$brannock_b%23y%20%25z\" method=\"get\">"),
            std::string::npos);
  EXPECT_EQ(body.find("action=\"/$brannock_a?"), std::string::npos);
  EXPECT_EQ(body.find("action=\"/$brannock_b#"), std::string::npos);
}

TEST(AdminPage, MissingPrototypeReplacesTheAddFormButKeepsTheList) {
  // Without the prototype the expected spec keeps its empty prototype, so ExpectedPage writes the
  // notice. The own description stays empty because this modules.dat has no own section.
  Install in(false);
  in.WriteDat("[brannock_a]\r\nModuleDescription=A\r\nExecutable=a.exe\r\n");
  PageSpec spec;
  spec.rows = {{"brannock_a", "A", "a.exe"}};
  ExpectPage(in.Get(), spec);
}

TEST(AdminPage, ModuleNameKeepsAllButTheLastExtension) {
  // "ad.min.v2.exe" becomes the module "ad.min.v2": only the last extension is removed. "/$ad.min"
  // is another module's address, so that request gets an empty 200 response.
  Install in(true, "ad.min.v2.exe");
  in.WriteDat("[ad.min.v2]\r\nModuleDescription=Dotted\r\n");
  PageSpec spec = in.Page();
  spec.module = "ad.min.v2";
  spec.ownDesc = "Dotted";
  ExpectPage(in.Request("/$ad.min.v2", "", "GET"), spec);
  const proctest::CgiOutput other = in.Request("/$ad.min", "", "GET");
  EXPECT_EQ(other.status, "200 OK");
  EXPECT_EQ(other.body, "");
}

TEST(AdminPage, OwnFormsPostToTheEncodedAddress) {
  Install in(true, "ad#min.exe");
  in.WriteDat("[brannock_a]\r\nExecutable=a.exe\r\n");
  const std::string body = in.Request("/$ad#min", "", "GET").body;
  // The Delete module form and the add form.
  std::size_t forms = 0;
  // The first search matches the full form tag and later searches only its start, each from one
  // byte past the last match. The Delete form and the add form together must give exactly two
  // matches.
  for (std::size_t at = body.find("<form action=\"/$ad%23min\" method=\"post\">");
       at != std::string::npos; at = body.find("<form action=\"/$ad%23min\"", at + 1))
    ++forms;
  EXPECT_EQ(forms, 2u) << body;
  // The '#' must never reach an action unencoded, since a browser would treat everything after it
  // as a fragment.
  EXPECT_EQ(body.find("action=\"/$ad#"), std::string::npos);
}

// ---- requests ---------------------------------------------------------------

class AdminRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    in.WriteDat(OwnSection + "[brannock_a]\r\nModuleDescription=A\r\nExecutable=a.exe\r\n\r\n");
    in.fx.WriteFile("modules/brannock_a.exe", "old copy");
  }
  // An add that passes every check. The name "txt" becomes the section "brannock_txt" and the file
  // "brannock_txt.exe", and mhandler points at the fixture's handler file.
  Fields ValidAdd() const {
    return {{"delete", "0"},      {"mname", "txt"},
            {"mdesc", "Text files"}, {"mext", ".txt;.text"},
            {"mhandler", in.Handler()}, {"mtimeout", "5000"},
            {"menabled", "1"}};
  }
  // The page expected when a request changes nothing: own description, one row for brannock_a, and
  // no message.
  PageSpec Page() const {
    PageSpec p = in.Page();
    p.ownDesc = OwnDesc;
    p.rows = {{"brannock_a", "A", "a.exe"}};
    return p;
  }
  Install in;
};

TEST_F(AdminRequests, OtherAddressesGetAnEmptyResponseAndChangeNothing) {
  const auto before = in.Snapshot();
  // The addresses differ from "/$ostrevin" in letter case, a trailing slash, a missing "$" or
  // leading slash, or are empty. Each gets an empty 200 page, and neither the add nor the delete
  // runs, so the address must match exactly.
  for (const std::string url : {"/", "/$Ostrevin", "/$OSTREVIN", "/$ostrevin/", "/$ostrevi",
                                "/ostrevin", "$ostrevin", ""}) {
    for (const std::string& body :
         {Body(ValidAdd()), Body({{"delete", "1"}, {"module", "brannock_a"}})}) {
      SCOPED_TRACE(url + " " + body);
      const proctest::CgiOutput out = in.Request(url, body);
      EXPECT_EQ(out.status, "200 OK");
      EXPECT_EQ(out.Header("Content-Type"), "text/html");
      EXPECT_EQ(out.body, "");
    }
  }
  EXPECT_EQ(in.Snapshot(), before);
}

TEST_F(AdminRequests, PostsFromAnotherPageChangeNothing) {
  const auto before = in.Snapshot();
  // The first sender sets neither Origin nor Referer, and even that post is refused. An Origin of
  // "null" counts as another page as well.
  const proctest::Env senders[] = {
      {},
      {{"HTTP_ORIGIN", "http://evil.test"}},
      {{"HTTP_ORIGIN", "null"}},
      {{"HTTP_REFERER", "http://evil.test/"}},
  };
  // Past the limits too: the sender is checked first.
  const std::string deleteA = Body({{"delete", "1"}, {"module", "brannock_a"}});
  for (const proctest::Env& sender : senders) {
    // The oversized body still gets 403 rather than 413, because the sender is checked before the
    // size.
    for (const std::string& body :
         {Body(ValidAdd()), deleteA, Padded(deleteA, MaxAdminPostSize + 1)}) {
      const proctest::CgiOutput out = in.Request("/$ostrevin", body, "POST", "", &sender);
      EXPECT_EQ(out.status, "403 Forbidden") << body;
      EXPECT_NE(out.body.find("<h2>Error 403: Forbidden: the form was not posted from this "
                              "server</h2>"),
                std::string::npos);
    }
  }
  EXPECT_EQ(in.Snapshot(), before);
}

TEST_F(AdminRequests, PostPastTheLimitsChangesNothing) {
  const std::string deleteA = Body({{"delete", "1"}, {"module", "brannock_a"}});
  // deleteA already holds two fields, and the loop adds "&p" for counts 2 up to the limit minus
  // one. For a limit of 4 it runs twice, giving exactly four fields; the extra "&p" below makes
  // five. A bare "p" with no "=" still counts as a field.
  std::string manyFields = deleteA;
  for (std::size_t count = 2; count < MaxAdminPostFields; ++count) manyFields += "&p";
  const auto before = in.Snapshot();
  // Each oversized body is compared with the same snapshot, so no partial delete may happen before
  // the refusal.
  for (const std::string& body : {Padded(deleteA, MaxAdminPostSize + 1), manyFields + "&p"}) {
    const proctest::CgiOutput out = in.Request("/$ostrevin", body);
    EXPECT_EQ(out.status, "413 Client Error");
    EXPECT_NE(out.body.find("<h2>Error 413: Form too large: a post here may hold at most "),
              std::string::npos);
    EXPECT_EQ(in.Snapshot(), before);
  }
  // At the limits the delete is carried out.
  for (const std::string& body : {Padded(deleteA, MaxAdminPostSize), manyFields}) {
    // Restores the file and section on each pass, since the previous pass deleted them. The
    // section here has no Executable key, and the delete does not need one.
    in.fx.WriteFile("modules/brannock_a.exe", "old copy");
    in.WriteDat(OwnSection + "[brannock_a]\r\nModuleDescription=A\r\n\r\n");
    PageSpec spec = Page();
    spec.rows = {};
    spec.msg = "Last action: brannock_a deleted";
    ExpectPage(in.Request("/$ostrevin", body), spec);
    EXPECT_FALSE(in.fx.Exists("modules/brannock_a.exe"));
  }
}

TEST_F(AdminRequests, WithoutBodyFieldsThePageHasNoMessage) {
  const auto before = in.Snapshot();
  // Each request has no body, so no message appears. Fields given only in the query string do
  // nothing, also under POST.
  ExpectPage(in.Request("/$ostrevin", "", "GET"), Page());
  // fields in the query string are no form fields
  ExpectPage(in.Request("/$ostrevin", "", "GET", "delete=1&module=brannock_a"), Page());
  ExpectPage(in.Request("/$ostrevin", "", "POST", Body(ValidAdd())), Page());
  EXPECT_EQ(in.Snapshot(), before);
}

TEST_F(AdminRequests, FailingAddChangesNothingAndShowsTheLastFailingCheck) {
  // The existing brannock_old.exe is the target that the "exists" cases meet.
  in.fx.WriteFile("modules/brannock_old.exe", "existing");
  in.fx.MakeDir("modules/brannock_x");
  // The message names the full path: ExeDir, the prefix, the posted name and ".exe".
  const std::string exists =
      Fail("module \"" + in.ExeDir() + "brannock_old.exe\" already exists. Delete it and try again.");
  const std::string noName = Fail("value mod_name not specified");
  const std::string noHandler = Fail("handler file not found");
  const std::string noDesc = Fail("description field may not be empty");
  const std::string noExt = Fail("handler extensions not specified");
  const Fields ok = ValidAdd();
  const struct {
    const char* what;
    Fields fields;
    std::string msg;
  } cases[] = {
      {"empty name", Set(ok, "mname", ""), noName},
      {"no name field", Without(ok, "mname"), noName},
      {"missing handler", Set(ok, "mhandler", in.fx.Path("handlers/none.exe")), noHandler},
      {"handler is a folder", Set(ok, "mhandler", in.fx.Path("handlers")), noHandler},
      {"empty description", Set(ok, "mdesc", ""), noDesc},
      {"empty extensions", Without(ok, "mext"), noExt},
      {"target exists", Set(ok, "mname", "old"), exists},
      // Module names ignore letter case as their sections do, also where
      // file names do not: the message names the file found.
      {"target exists in other letter case", Set(ok, "mname", "OLD"),
       kWindows ? Fail("module \"" + in.ExeDir() +
                       "brannock_OLD.exe\" already exists. Delete it and try again.")
                : exists},
      {"name and description empty: the later check", Set(Set(ok, "mname", ""), "mdesc", ""),
       noDesc},
      {"all but the target check fail", Set(Set(Set(ok, "mdesc", ""), "mext", ""), "mname", "old"),
       exists},
      {"unrelated fields only", {{"foo", "bar"}}, noExt},
      {"MNAME in other letter case", Renamed(ok, "mname", "MName"), noName},
      {"MDESC in other letter case", Renamed(ok, "mdesc", "MDESC"), noDesc},
      {"MEXT in other letter case", Renamed(ok, "mext", "Mext"), noExt},
      {"MHANDLER in other letter case", Renamed(ok, "mhandler", "mHandler"), noHandler},
      {"name with /", Set(ok, "mname", "x/../../evil"), PathChars},
      {"name with \\", Set(ok, "mname", "x\\..\\..\\evil"), PathChars},
      {"name with :", Set(ok, "mname", "c:evil"), PathChars},
      {"name refusal stands last", Set(Set(ok, "mname", "a/b"), "mdesc", ""), PathChars},
      {"CR LF in name", Set(ok, "mname", "a\r\n[x]"), Unstorable},
      {"LF in description", Set(ok, "mdesc", "two\nlines"), Unstorable},
      {"CR in extensions", Set(ok, "mext", ".txt\r"), Unstorable},
      {"LF in handler path", Set(ok, "mhandler", in.Handler() + "\n"), Unstorable},
      {"end-of-file mark in description", Set(ok, "mdesc", "cut\x1ahere"), Unstorable},
      {"line break and path character: the name refusal", Set(ok, "mname", "a/\r\nb"),
       PathChars},
      {"NUL in name", Set(ok, "mname", std::string("txt\0.dat", 8)),
       Fail("module name may not hold a NUL character")},
  };
  // Every case is compared with the same snapshot, so a case that changes a file also shows up in
  // all later ones.
  const auto before = in.Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageSpec spec = Page();
    spec.msg = c.msg;
    // With several failures, the cases show which message wins: description beats name, extensions
    // beat handler and description, the existing target beats all of these, and the path-character
    // refusal beats everything, even a line break.
    ExpectPage(in.Post(c.fields), spec);
    EXPECT_EQ(in.Snapshot(), before);
  }
}

TEST_F(AdminRequests, UnrelatedFieldsMeetAnExistingTargetForTheEmptyName) {
  // With only unrelated fields the name is empty, so the target is "brannock_.exe". Because that
  // file exists, its refusal replaces the missing-extensions message.
  in.fx.WriteFile("modules/brannock_.exe", "existing");
  PageSpec spec = Page();
  spec.msg = Fail("module \"" + in.ExeDir() +
                  "brannock_.exe\" already exists. Delete it and try again.");
  ExpectPage(in.Post({{"foo", "bar"}}), spec);
}

// An add writes the six keys in a fixed order: Extensions, InfoPath, ModuleDescription,
// Executable, Timeout, Enabled. In these cases any delete value other than exactly "1" counts as
// an add. Enabled is 1 only for exactly "1". A missing timeout stores 0, an empty or non-numeric
// one 5000, and hex, a sign and leading blanks are read as numbers.
TEST_F(AdminRequests, AddWritesTheSixKeysInOrderAndShowsNoMessage) {
  const Fields ok = ValidAdd();
  const struct {
    const char* what;
    Fields fields;
    std::string timeout, enabled, desc;
  } cases[] = {
      {"as the form posts it", ok, "5000", "1", "Text files"},
      {"no delete field", Without(ok, "delete"), "5000", "1", "Text files"},
      {"delete neither 0 nor 1", Set(ok, "delete", "yes"), "5000", "1", "Text files"},
      {"delete 1 with a blank", Set(ok, "delete", "1 "), "5000", "1", "Text files"},
      {"empty timeout", Set(ok, "mtimeout", ""), "5000", "1", "Text files"},
      {"no timeout field", Without(ok, "mtimeout"), "0", "1", "Text files"},
      {"negative timeout", Set(ok, "mtimeout", "-250"), "-250", "1", "Text files"},
      {"hexadecimal timeout", Set(ok, "mtimeout", "0x1F"), "31", "1", "Text files"},
      {"timeout with blanks before it", Set(ok, "mtimeout", "  42"), "42", "1", "Text files"},
      {"timeout no number", Set(ok, "mtimeout", "12ms"), "5000", "1", "Text files"},
      {"timeout in other letter case", Renamed(ok, "mtimeout", "MTimeout"), "0", "1",
       "Text files"},
      {"enabled 0", Set(ok, "menabled", "0"), "5000", "0", "Text files"},
      {"enabled empty", Set(ok, "menabled", ""), "5000", "0", "Text files"},
      {"enabled 1 with a blank", Set(ok, "menabled", "1 "), "5000", "0", "Text files"},
      {"enabled 2", Set(ok, "menabled", "2"), "5000", "0", "Text files"},
      {"no enabled field", Without(ok, "menabled"), "5000", "0", "Text files"},
      {"enabled in other letter case", Renamed(ok, "menabled", "MENABLED"), "5000", "0",
       "Text files"},
      {"description posted twice: the first", [&] {
         // Appends a second mdesc after the first; the stored description is the first one.
         Fields f = ok;
         f.emplace_back("mdesc", "second");
         return f;
       }(),
       "5000", "1", "Text files"},
      {"markup in the description", Set(ok, "mdesc", "<b>Text</b> & more"), "5000", "1",
       "<b>Text</b> & more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh install for each case, so the target file and section left by the previous case
    // cannot trigger the existing-target refusal.
    Install fresh;
    fresh.WriteDat(OwnSection);
    Fields fields = c.fields;
    // ok was built from the fixture's handler, so mhandler is pointed at this install's handler
    // file.
    for (auto& f : fields)
      if (f.first == "mhandler") f.second = fresh.Handler();
    PageSpec spec = fresh.Page();
    spec.ownDesc = OwnDesc;
    spec.rows = {{"brannock_txt", c.desc, fresh.ShortHandler()}};
    ExpectPage(fresh.Post(fields), spec);
    // The whole file is compared: the own section stays first and untouched, and the new section
    // ends with a blank line.
    EXPECT_EQ(fresh.Dat(), OwnSection + "[brannock_txt]\r\nExtensions=.txt;.text\r\n"
                                        "InfoPath=/$brannock_txt\r\nModuleDescription=" +
                               c.desc + "\r\nExecutable=" + fresh.ShortHandler() +
                               "\r\nTimeout=" + c.timeout + "\r\nEnabled=" + c.enabled +
                               "\r\n\r\n");
    std::string prototype, copy;
    platform::ReadWholeFile(fresh.Prototype(), prototype);
    platform::ReadWholeFile(fresh.ExeDir() + "brannock_txt.exe", copy);
    // The size check comes first, because two failed reads would both leave empty strings and then
    // compare equal.
    EXPECT_FALSE(copy.empty());
    EXPECT_TRUE(copy == prototype);
  }
}

TEST_F(AdminRequests, AddIntoAnExistingSectionKeepsItsKeysInPlace) {
  // The existing section is named "[brannock_TXT]". Posting "txt" reuses it: the section keeps its
  // name and its key order, and "enabled" is rewritten as "Enabled=1".
  in.WriteDat(OwnSection + "[brannock_TXT]\r\nenabled=0\r\nFoo=bar\r\nExecutable=old.exe\r\n\r\n");
  PageSpec spec = Page();
  spec.rows = {{"brannock_TXT", "Text files", in.ShortHandler()}};
  ExpectPage(in.Post(ValidAdd()), spec);
  // The unknown key Foo stays in place, and the missing keys follow in the fixed add order.
  // InfoPath uses the name as posted, "brannock_txt", not the section's letter case.
  EXPECT_EQ(in.Dat(), OwnSection + "[brannock_TXT]\r\nEnabled=1\r\nFoo=bar\r\nExecutable=" +
                          in.ShortHandler() +
                          "\r\nExtensions=.txt;.text\r\nInfoPath=/$brannock_txt\r\n"
                          "ModuleDescription=Text files\r\nTimeout=5000\r\n\r\n");
}

TEST_F(AdminRequests, RelativeHandlerPathResolvesFromTheModulesFolder) {
  // The module runs in its own folder, fixture/modules, as the server starts it.
  const std::string d(1, platform::PathDelim);
  const auto before = in.Snapshot();
  PageSpec spec = Page();
  spec.msg = Fail("handler file not found");
  // "handlers/handler.exe" is looked up from the modules folder, so it is not found there and
  // nothing changes.
  ExpectPage(in.Post(Set(ValidAdd(), "mhandler", "handlers" + d + "handler.exe")), spec);
  EXPECT_EQ(in.Snapshot(), before);

  const std::string relative = ".." + d + "handlers" + d + "handler.exe";
  spec = Page();
  spec.rows.push_back({"brannock_txt", "Text files", relative});
  // "../handlers/handler.exe" is found. Row and key keep the relative path exactly as posted, not
  // in the shortened form.
  ExpectPage(in.Post(Set(ValidAdd(), "mhandler", relative)), spec);
  EXPECT_NE(in.Dat().find("\r\nExecutable=" + relative + "\r\n"), std::string::npos) << in.Dat();
}

TEST_F(AdminRequests, NameEndingInABracketReadsBackAsItsOwnSection) {
  PageSpec spec = Page();
  spec.rows.push_back({"brannock_x]", "Text files", in.ShortHandler(), "/$brannock_x%5D"});
  // The section is written as "[brannock_x]]". The GET shows that reading it back gives the name
  // with its bracket, and the delete finds both the section and "brannock_x].exe".
  ExpectPage(in.Post(Set(ValidAdd(), "mname", "x]")), spec);
  ExpectPage(in.Get(), spec);
  spec.rows.pop_back();
  spec.msg = "Last action: brannock_x] deleted";
  ExpectPage(in.Post({{"delete", "1"}, {"module", "brannock_x]"}}), spec);
  EXPECT_FALSE(in.fx.Exists("modules/brannock_x].exe"));
}

TEST(AddModule, CopyFailureLeavesModulesDatAlone) {
  // Without the prototype the page shows the notice, yet a posted add still runs its checks and
  // fails at the copy. The snapshot shows modules.dat was not touched.
  Install in(false);
  in.WriteDat(OwnSection);
  const auto before = in.Snapshot();
  PageSpec spec;
  spec.ownDesc = OwnDesc;
  spec.msg = Fail("file \"" + in.ExeDir() + "brannock_txt.exe\" cannot be created.");
  ExpectPage(in.Post({{"delete", "0"},
                      {"mname", "txt"},
                      {"mdesc", "Text files"},
                      {"mext", ".txt"},
                      {"mhandler", in.Handler()}}),
             spec);
  EXPECT_EQ(in.Snapshot(), before);

  // A posted name goes into the message as text.
  const std::string name = "\"><svg onload=alert(1)>";
  spec.msg = Fail("file \"" + Html(in.ExeDir() + "brannock_" + name + ".exe") + "\" cannot be created.");
  const proctest::CgiOutput out = in.Post({{"delete", "0"},
                                           {"mname", name},
                                           {"mdesc", "Text files"},
                                           {"mext", ".txt"},
                                           {"mhandler", in.Handler()}});
  ExpectPage(out, spec);
  EXPECT_EQ(out.body.find("<svg"), std::string::npos);
  EXPECT_EQ(in.Snapshot(), before);
}

// A folder where the lock file belongs: the file cannot be locked, so the
// section cannot be written back.
TEST_F(AdminRequests, AddWhoseSectionCannotBeWrittenRemovesItsCopy) {
  // With a folder at the lock path the add still copies the program first; the snapshot shows the
  // copy is then removed again. The lock folder itself is left out of the snapshot by its suffix.
  in.fx.MakeDir("modules/modules.dat.lock");
  const auto before = in.Snapshot();
  PageSpec spec = Page();
  spec.msg = Fail("cannot lock modules.dat; file \"" + in.ExeDir() + "brannock_txt.exe\" removed again");
  ExpectPage(in.Post(ValidAdd()), spec);
  EXPECT_EQ(in.Snapshot(), before);
}

// A link at the target's name that leads nowhere: the test for an existing
// module sees no file there, and the copy refuses the name all the same,
// writing nothing through the link.
TEST_F(AdminRequests, AddOverALinkThatLeadsNowhereWritesNothing) {
  if (kWindows) GTEST_SKIP() << "a POSIX symbolic link";
  in.fx.MakeDir("elsewhere");
  // The first argument is where the link points, the second the link itself. Its target in
  // "elsewhere" does not exist.
  fs::create_symlink(in.fx.Path("elsewhere/planted.exe"), in.fx.Path("modules/brannock_txt.exe"));
  const std::string dat = in.Dat();
  PageSpec spec = Page();
  spec.msg = Fail("file \"" + in.ExeDir() + "brannock_txt.exe\" cannot be created.");
  ExpectPage(in.Post(ValidAdd()), spec);
  // The empty "elsewhere" folder shows nothing was written through the link. The listing shows the
  // link still in place beside the other files.
  EXPECT_TRUE(in.fx.List("elsewhere").empty());
  EXPECT_EQ(in.Dat(), dat);
  EXPECT_EQ(in.fx.List("modules"),
            (std::vector<std::string>{"brannock_a.exe", "brannock_txt.exe", "modules.dat", "modules.dat.lock",
                                      "ostrevin.exe"}));
}

// The pages are UTF-8 on POSIX: a name that is not would come back from its
// Delete form changed, so the add refuses it and creates nothing.
TEST_F(AdminRequests, NameThatIsNotUtf8IsRefused) {
  if (kWindows) GTEST_SKIP() << "every byte is a character of the ANSI code page";
  const auto before = in.Snapshot();
  // The refused names hold an invalid byte, a sequence cut short, an overlong form, a surrogate,
  // and a value above U+10FFFF. Each one is refused with nothing changed.
  for (const std::string name : {"x\xFFy\xC3", "caf\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"}) {
    SCOPED_TRACE(Escape(name, EscapeContext::FormValue));
    PageSpec spec = Page();
    spec.msg = Fail("module name is not valid UTF-8");
    ExpectPage(in.Post(Set(ValidAdd(), "mname", name)), spec);
    EXPECT_EQ(in.Snapshot(), before);
  }
  PageSpec spec = Page();
  spec.rows.push_back({"brannock_caf\xC3\xA9", "Text files", in.ShortHandler(), "/$brannock_caf%C3%A9"});
  // A valid two-byte character is accepted. Its address encodes each byte, e.g. "é" as %C3%A9.
  ExpectPage(in.Post(Set(ValidAdd(), "mname", "caf\xC3\xA9")), spec);
  EXPECT_TRUE(in.fx.Exists("modules/brannock_caf\xC3\xA9.exe"));
}

TEST_F(AdminRequests, DeleteRemovesTheExecutableAndTheSection) {
  // Each section has a file in modules/. The section for b is "[brannock_B]", but its file is
  // "brannock_b.exe".
  in.WriteDat(OwnSection +
              "[brannock_a]\r\nModuleDescription=A\r\nExecutable=a.exe\r\n\r\n"
              "[brannock_B]\r\nModuleDescription=B\r\n\r\n"
              "[brannock_c]\r\nModuleDescription=C\r\n\r\n");
  in.fx.WriteFile("modules/brannock_b.exe", "b");
  in.fx.WriteFile("modules/brannock_c.exe", "c");
  PageSpec spec = Page();
  spec.rows = {{"brannock_B", "B", ""}, {"brannock_c", "C", ""}};
  spec.msg = "Last action: brannock_a deleted";
  // The delete removes both the file and the section; the other sections and files stay.
  ExpectPage(in.Post({{"delete", "1"}, {"module", "brannock_a"}}), spec);
  EXPECT_FALSE(in.fx.Exists("modules/brannock_a.exe"));
  EXPECT_TRUE(in.fx.Exists("modules/brannock_c.exe"));

  // the section is found without regard to letter case
  spec.rows = {{"brannock_c", "C", ""}};
  spec.msg = "Last action: brannock_b deleted";
  // The field order is swapped here, with module first. "brannock_b" finds "[brannock_B]", and the
  // message and the file name use the name as posted.
  ExpectPage(in.Post({{"module", "brannock_b"}, {"delete", "1"}}), spec);
  EXPECT_FALSE(in.fx.Exists("modules/brannock_b.exe"));
  EXPECT_EQ(in.Dat(), OwnSection + "[brannock_c]\r\nModuleDescription=C\r\n\r\n");
}

// A delete that cannot write its section back (the lock cannot be taken,
// the file cannot be written) keeps the program and the section, says why,
// and can be done once the cause is gone.
TEST_F(AdminRequests, DeleteThatCannotWriteBackKeepsProgramAndSection) {
  const std::string big(600, 'x');  // the file stays larger than the limit below
  in.WriteDat(OwnSection + "[brannock_a]\r\nModuleDescription=A\r\nExecutable=a.exe\r\n\r\n"
                           "[brannock_big]\r\nModuleDescription=" + big + "\r\n\r\n");
  // The same post runs three times: refused while the lock cannot be taken, refused while the file
  // cannot be written, then carried out.
  const Fields del = {{"delete", "1"}, {"module", "brannock_a"}};
  PageSpec spec = Page();
  spec.rows.push_back({"brannock_big", big, ""});
  {
    SCOPED_TRACE("the lock cannot be taken");
    in.fx.MakeDir("modules/modules.dat.lock");
    const auto before = in.Snapshot();
    spec.msg = Fail("cannot lock modules.dat; nothing deleted");
    ExpectPage(in.Post(del), spec);
    EXPECT_EQ(in.Snapshot(), before);
    // The folder is removed so that the next step fails only on the write.
    fs::remove(in.fx.Path("modules/modules.dat.lock"));
  }
  {
    SCOPED_TRACE("the file cannot be written");
    // Windows: a reader that does not let the file be replaced.
    std::ifstream reader;
    if (kWindows) {
      reader.open(in.fx.Path("modules/modules.dat"));
      ASSERT_TRUE(reader.is_open());
    } else {
      // On POSIX a limit of one block, 512 bytes, makes the rewrite of this file fail. It is reset
      // to 0 after the step so the final post runs without a limit.
      in.fileSizeBlocks = 1;
    }
    const auto before = in.Snapshot();
    spec.msg = Fail("cannot write modules.dat; nothing deleted");
    ExpectPage(in.Post(del), spec);
    EXPECT_EQ(in.Snapshot(), before);
    in.fileSizeBlocks = 0;
  }
  spec.rows = {{"brannock_big", big, ""}};
  spec.msg = "Last action: brannock_a deleted";
  // With both causes gone, the same post deletes the file and the section, and the big section
  // stays in the list.
  ExpectPage(in.Post(del), spec);
  EXPECT_FALSE(in.fx.Exists("modules/brannock_a.exe"));
}

// On Windows a program that runs cannot be removed: its section goes all
// the same, and the page names the file that stays.
TEST_F(AdminRequests, DeleteOfARunningProgramErasesTheSectionAndNamesTheFile) {
  if (!kWindows) GTEST_SKIP() << "POSIX removes a program that runs";
  // cgi_child takes the place of brannock_a.exe and is started with sleep.txt, so the file stays
  // in use while the delete runs.
  const std::string program = in.fx.CopyProgram("cgi_child", "modules/brannock_a.exe");
  in.fx.WriteFile("sleep.txt", "sleep 60000\n");
  platform::Process running;
  ASSERT_TRUE(running.Start(platform::QuoteArgument(program) + " " + platform::QuoteArgument(in.fx.Path("sleep.txt")),
                            proctest::Block({}), "", platform::InvalidHandle, platform::InvalidHandle,
                            platform::InvalidHandle));
  PageSpec spec = Page();
  spec.rows.clear();
  // This message uses its own format without "Reason:": the section is gone, and the page names
  // the file that stays.
  spec.msg = "<font color=red>Last action: brannock_a deleted; file " + in.ExeDir() +
             "brannock_a.exe cannot be removed</font>";
  ExpectPage(in.Post({{"delete", "1"}, {"module", "brannock_a"}}), spec);
  EXPECT_TRUE(in.fx.Exists("modules/brannock_a.exe"));
  EXPECT_EQ(in.Dat(), OwnSection);
  // Ends the process so that the fixture's files can be removed afterwards.
  running.TerminateTree();
}

TEST_F(AdminRequests, DeleteWithoutExecutableKeepsTheSection) {
  platform::RemoveFile(in.fx.Path("modules/brannock_a.exe"));
  const auto before = in.Snapshot();
  PageSpec spec = Page();
  // Without the file the delete is refused and the section stays. The message spells "File" with a
  // capital F.
  spec.msg = Fail("File " + in.ExeDir() + "brannock_a.exe not found");
  ExpectPage(in.Post({{"delete", "1"}, {"module", "brannock_a"}}), spec);
  EXPECT_EQ(in.Snapshot(), before);
}

TEST_F(AdminRequests, RefusedDeletesChangeNothing) {
  // Each refused value names a section, and where the system allows it a
  // file that the delete would otherwise remove.
  in.WriteDat(OwnSection +
              "[brannock_a]\r\nModuleDescription=A\r\nExecutable=a.exe\r\n\r\n"
              "[Brannock_c]\r\nModuleDescription=C\r\n\r\n"
              "[brannock_x/../brannock_a]\r\nModuleDescription=up\r\n\r\n"
              "[brannock_x\\..\\brannock_a]\r\nModuleDescription=up\r\n\r\n"
              "[brannock_a:x]\r\nModuleDescription=colon\r\n\r\n");
  in.fx.WriteFile("modules/Brannock_c.exe", "c");
  in.fx.WriteFile("modules/brannock_zz.exe", "zz");
  // With a folder brannock_x present, "brannock_x/../brannock_a.exe" resolves to brannock_a.exe,
  // so the path characters are the only thing that keeps that delete from reaching a real file.
  in.fx.MakeDir("modules/brannock_x");
  PageSpec spec = Page();
  spec.rows = {{"brannock_a", "A", "a.exe"},
               {"brannock_x/../brannock_a", "up", "", "/$brannock_x%2F..%2Fbrannock_a"},
               {"brannock_x\\..\\brannock_a", "up", "", "/$brannock_x%5C..%5Cbrannock_a"},
               {"brannock_a:x", "colon", "", "/$brannock_a%3Ax"}};
  const struct {
    Fields fields;
    std::string msg;
  } cases[] = {
      {{{"delete", "1"}}, NotPrefixed},
      {{{"delete", "1"}, {"module", ""}}, NotPrefixed},
      {{{"delete", "1"}, {"module", "ostrevin"}}, NotPrefixed},
      {{{"delete", "1"}, {"module", "Brannock_c"}}, NotPrefixed},
      {{{"delete", "1"}, {"module", "brannock_x/../brannock_a"}}, PathChars},
      {{{"delete", "1"}, {"module", "brannock_x\\..\\brannock_a"}}, PathChars},
      {{{"delete", "1"}, {"module", "brannock_a:x"}}, PathChars},
      {{{"delete", "1"}, {"module", "brannock_zz"}}, NoSection},
  };
  // The last case shows that a file alone is not enough: brannock_zz.exe exists but has no
  // section, and it is refused.
  const auto before = in.Snapshot();
  for (const auto& c : cases) {
    SCOPED_TRACE(Body(c.fields));
    spec.msg = c.msg;
    ExpectPage(in.Post(c.fields), spec);
    EXPECT_EQ(in.Snapshot(), before);
  }
}

// ---- end to end ---------------------------------------------------------------

TEST(HandlerModuleLifecycle, AddedModuleServesAFileThroughItsHandlerUntilDeleted) {
  Install in;
  in.WriteDat(OwnSection);
  // Here the handler is a real program, so the added module can be run directly afterwards.
  const std::string handler = in.fx.CopyProgram("cgi_child", "handlers/cgi_child.exe");
  PageSpec spec = in.Page();
  spec.ownDesc = OwnDesc;
  // The row shows the handler path in the form the add stores it.
  spec.rows = {{"brannock_txt", "Text files", platform::ShortPathName(handler)}};
  ExpectPage(in.Post({{"delete", "0"},
                      {"mname", "txt"},
                      {"mdesc", "Text files"},
                      {"mext", ".txt"},
                      {"mhandler", handler},
                      {"mtimeout", "5000"},
                      {"menabled", "1"}}),
             spec);

  // In the C++ source, "\\r\\n" puts a backslash and a letter into the file, not line breaks. The
  // expected response below is what the module must serve for this file.
  in.fx.WriteFile("site/doc.txt", "write Content-type: text/plain\\r\\n\\r\\nhello from the handler\n");
  // The new copy is started directly by its path, with PATH_TRANSLATED naming the requested file
  // and no body.
  const proctest::Result run =
      proctest::Run(in.ExeDir() + "brannock_txt.exe",
                    {{"URL", "/doc.txt"},
                     {"PATH_TRANSLATED", in.fx.Path("site/doc.txt")},
                     {"REQUEST_METHOD", "GET"},
                     {"SERVER_PROTOCOL", "HTTP/1.1"}});
  ASSERT_TRUE(run.started);
  const proctest::CgiOutput served = proctest::ParseCgi(run.output);
  EXPECT_EQ(served.status, "200 OK") << run.output;
  EXPECT_EQ(served.Header("Content-Type"), "text/plain");
  EXPECT_EQ(served.body, "hello from the handler");

  spec.rows.clear();
  spec.msg = "Last action: brannock_txt deleted";
  // Deleting the module removes its program, and modules.dat goes back to the own section alone.
  ExpectPage(in.Post({{"delete", "1"}, {"module", "brannock_txt"}}), spec);
  EXPECT_FALSE(in.fx.Exists("modules/brannock_txt.exe"));
  EXPECT_EQ(in.Dat(), OwnSection);
}

}  // namespace
