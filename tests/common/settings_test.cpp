// A module's name and settings: the name and the folders of the settings
// files from the executable's path, and the modules.dat routines as module
// processes use them, each case running the test driver from its own
// fixture folder, next to its own modules.dat.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cgi/escape.h"
#include "cgi/string_list.h"
#include "cgi/sysutils.h"
#include "common/module_settings.h"
#include "platform/files.h"
#include "platform/system.h"
#include "tests/support/process_test.h"

namespace {

// Each test gets its own fixture folder holding a copy of the settings_post driver, so the
// modules.dat the driver opens beside itself belongs to that test alone. Driver runs the copy with
// the given arguments and request body and returns what it printed.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { exe = fx.CopyProgram("settings_post"); }

  std::string Driver(const std::string& args, const std::string& body = "") {
    const proctest::Result r = proctest::Run(exe, {}, body, args);
    // This is EXPECT, not ASSERT, so a copy that fails to start or times out is recorded and its
    // output is still returned for the caller to compare.
    EXPECT_TRUE(r.started && !r.timedOut) << args;
    return r.output;
  }
  std::string Post(const std::string& section, const std::string& body) {
    return Driver("post " + section, body);
  }
  std::vector<std::string> Form(const std::string& section) {
    return proctest::CrLfLines(Driver("form " + section));
  }

  proctest::Fixture fx;
  std::string exe;
};

// Only the last dot starts the extension, so "name.tar.gz" keeps "name.tar". A dot in a folder
// name is ignored, so "dotted.dir/noext" gives "noext". An empty path gives an empty name.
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
    // The cases are written with {D} so that one table serves both platforms; here {D} becomes the
    // native path delimiter.
    const std::string native = ReplaceAll(path, "{D}", std::string(1, platform::PathDelim));
    EXPECT_EQ(ModuleNameFromPath(native), name) << native;
  }
#ifndef _WIN32
  // A backslash is part of a POSIX file name.
  EXPECT_EQ(ModuleNameFromPath("/srv/a\\b.exe"), "a\\b");
#else
  // On Windows the colon after a drive letter also ends the folder part.
  EXPECT_EQ(ModuleNameFromPath("D:x.exe"), "x");
#endif
}

TEST(ModuleName, FoldersOfTheSettingsFiles) {
  const std::string folder = ExeFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), platform::PathDelim);
  EXPECT_EQ(folder + "common_process_test.exe", platform::ExecutablePath());
  EXPECT_EQ(ModulesDatPath(), folder + "modules.dat");
}

TEST_F(SettingsTest, PathsFollowTheExecutable) {
  const std::string folder = fx.Path() + platform::PathDelim;
  // The module name is the copy's file name without its extension, and modules.dat is looked up in
  // the copy's folder, not the test's.
  EXPECT_EQ(Driver("paths"), folder + "modules.dat\nsettings_post");
}

// With no file, a read gives an empty string and the caller's default -7. A post creates the
// section with keys in posted order and ends it with a blank line. Section and key lookups ignore
// letter case, and "0" parses as the integer 0.
TEST_F(SettingsTest, WithoutModulesDatReadsGiveDefaultsAndAPostCreatesIt) {
  EXPECT_EQ(Driver("read lumivane Indexes"), "|-7");
  EXPECT_EQ(Post("lumivane", "Indexes=index.html%3Bindex.htm&EnabledAlways=0"), "done");
  EXPECT_EQ(fx.ReadFile("modules.dat"),
            "[lumivane]\r\nIndexes=index.html;index.htm\r\nEnabledAlways=0\r\n\r\n");
  EXPECT_EQ(Driver("read LUMIVANE indexes"), "index.html;index.htm|-7");
  EXPECT_EQ(Driver("read lumivane EnabledAlways"), "0|0");
}

// Of two sections whose names differ only in case, only the first is searched, so PerlPath in
// [TESSALIN] is not found. Of two Timeout lines the first wins, and "0x10" reads as the integer
// 16.
TEST_F(SettingsTest, ReadsTakeTheFirstSectionAndKey) {
  fx.WriteFile("modules.dat",
               "[tessalin]\r\nTimeout=0x10\r\nTimeout=99\r\n[TESSALIN]\r\nPerlPath=x\r\n");
  EXPECT_EQ(Driver("read Tessalin timeout"), "0x10|16");
  EXPECT_EQ(Driver("read tessalin PerlPath"), "|-7");
}

// Posting the values already stored rewrites nothing. The junk line, the mixed CR/LF endings and
// the missing final line end all survive byte for byte, and the nameless field "novalue" writes
// nothing.
TEST_F(SettingsTest, PostEqualToTheStoredValuesLeavesTheFileUntouched) {
  const std::string text =
      "junk\r\n[lumivane]\r\nIndexes=a.html\n\nEnabledAlways=1\r[other]\r\nx=1";
  fx.WriteFile("modules.dat", text);
  EXPECT_EQ(Post("lumivane", "Indexes=a.html&EnabledAlways=1&novalue"), "done");
  EXPECT_EQ(fx.ReadFile("modules.dat"), text);
}

// Trace: executable=new replaces Executable in place under the name EXECUTABLE, because the later
// EXECUTABLE field again takes the first value, "new". InfoPath gets its posted spelling and the
// decoded "/$b". Keep stays. New=1 goes after the section's last key, before its blank line.
// Section [a] is untouched.
TEST_F(SettingsTest, PostRules) {
  fx.WriteFile("modules.dat",
               "[a]\r\nx=1\r\n\r\n[brannock]\r\nExecutable=old\r\ninfopath=/$brannock\r\n"
               "Keep=k\r\n\r\n");
  // Twice named: the first value both times; nameless parts skipped; a new
  // key at the end; a key in other letter case replaced in place.
  EXPECT_EQ(Post("brannock",
                 "executable=new&InfoPath=%2F%24b&&=nameless&bare&EXECUTABLE=second&New=1"),
            "done");
  EXPECT_EQ(fx.ReadFile("modules.dat"),
            "[a]\r\nx=1\r\n\r\n[brannock]\r\nEXECUTABLE=new\r\nInfoPath=/$b\r\nKeep=k\r\n"
            "New=1\r\n\r\n");
}

// A is refused because its value holds CR LF and would add an [n] section. Cr, Lf, the name
// "Li\nne" and the 0x1A byte are refused too. "[n=x]" would read as a section header, while
// "[open=ok" would not, so it is written.
TEST_F(SettingsTest, FieldsThatWouldCorruptTheFileAreRefusedTheRestWritten) {
  fx.WriteFile("modules.dat", "[m]\r\nA=1\r\n\r\n[n]\r\nB=2\r\n\r\n");
  EXPECT_EQ(Post("m",
                 "A=x%0D%0A%5Bn%5D%0D%0AB%3D3&Cr=a%0Db&Lf=a%0Ab&Li%0Ane=1&Eof=%1Aend"
                 "&%5Bn=x%5D&Good=yes&%5Bopen=ok"),
            "done");
  EXPECT_EQ(fx.ReadFile("modules.dat"),
            "[m]\r\nA=1\r\nGood=yes\r\n[open=ok\r\n\r\n[n]\r\nB=2\r\n\r\n");
  // [n] still reads B as 2, so no injected section shadows it.
  EXPECT_EQ(Driver("read n B"), "2|2");
}

// Every line of the section gets a row in file order, including the line with no "=" (empty name)
// and the repeated Extensions, which shows the first value. The infopath row is disabled and
// marked *. The ENABLED row shows "[0|1]". Values are HTML-escaped, with a quote as &#34;.
TEST_F(SettingsTest, ModuleEntriesForm) {
  fx.WriteFile("modules.dat",
               "[brannock_txt]\r\nExtensions=.txt\r\ninfopath=/$brannock_txt\r\n"
               "ModuleDescription=Say \"<b>&hi</b>\"\r\nENABLED=1\r\nnoequals\r\n"
               "Extensions=.log\r\nTimeout=\r\n");
  const std::vector<std::string> expected = {
      "<p class=\"bold\">Module entries</p>",
      "<form action=\"/$brannock_txt\" method=\"post\">",
      "<table border=1 cellpadding=\"4\">",
      "<tr><td colspan=2 class=\"desc\">",
      "Module brannock_txt",
      "</td></tr>",
      "<tr><th>Entry</th><th>Value</th></tr>",
      "<tr><td>Extensions **</td><td><input type=text name=\"Extensions\" value=\".txt\"></td></tr>",
      "<tr><td>infopath *</td><td><input disabled type=text name=\"infopath\" "
      "value=\"/$brannock_txt\"></td></tr>",
      "<tr><td>ModuleDescription **</td><td><input type=text name=\"ModuleDescription\" "
      "value=\"Say &#34;&lt;b&gt;&amp;hi&lt;/b&gt;&#34;\"></td></tr>",
      "<tr><td>ENABLED [0|1]</td><td><input type=text name=\"ENABLED\" value=\"1\"></td></tr>",
      "<tr><td> **</td><td><input type=text name=\"\" value=\"\"></td></tr>",
      "<tr><td>Extensions **</td><td><input type=text name=\"Extensions\" value=\".txt\"></td></tr>",
      "<tr><td>Timeout **</td><td><input type=text name=\"Timeout\" value=\"\"></td></tr>",
      "<tr><td>&nbsp;</td><td style=\"text-align: right\"><button "
      "type=submit>Update</button></td></tr>",
      "</table>",
      "</form>",
      "<p><strong>(*)&nbsp;</strong>Field is not editable</p>",
      "<p><strong>(**)&nbsp;</strong>Takes effect while modules are <strong><a "
      "href=\"/$reload\">reloaded</a></strong></p>",
  };
  // The form action uses the section name with the letter case the caller passed.
  EXPECT_EQ(Form("BRANNOCK_TXT")[1], "<form action=\"/$BRANNOCK_TXT\" method=\"post\">");
  EXPECT_EQ(Form("brannock_txt"), expected);
}

TEST_F(SettingsTest, FormOfAMissingSectionHasNoKeyLines) {
  // A missing section and a missing file give the same form: seven head lines, no key rows, then
  // the five closing lines starting with the submit row at index 7.
  for (const bool withFile : {false, true}) {
    if (withFile) fx.WriteFile("modules.dat", "[other]\r\nk=v\r\n");
    const std::vector<std::string> form = Form("tessalin");
    ASSERT_EQ(form.size(), 12u);
    EXPECT_EQ(form[6], "<tr><th>Entry</th><th>Value</th></tr>");
    EXPECT_EQ(form[7].substr(0, 22), "<tr><td>&nbsp;</td><td");
  }
}

// What a browser posts for an input's value attribute.
std::string PostedValue(const std::string& formLine) {
  const std::string marker = "value=\"";
  std::size_t from = formLine.find(marker) + marker.size();
  // The value attribute is the last quoted text on an input line, so the last quote closes it.
  std::string shown = formLine.substr(from, formLine.rfind("\"") - from);
  shown = ReplaceAll(shown, "&#34;", "\"");
  shown = ReplaceAll(shown, "&lt;", "<");
  shown = ReplaceAll(shown, "&gt;", ">");
  // &amp; is undone last so that a stored "&amp;" shown as "&amp;amp;" comes back as "&amp;" and
  // not as "&".
  shown = ReplaceAll(shown, "&amp;", "&");
  return Escape(shown, EscapeContext::FormValue);
}

// A value holding backslashes, quotes, angle brackets, a literal "&amp;" and "%" is shown in row 7
// of the 13-line form. Posted back as a browser would send it, it leaves the file exactly as it
// was.
TEST_F(SettingsTest, ValueShownInTheFormComesBackUnchanged) {
  const std::string text = "[tessalin]\r\nPerlPath=C:\\Perl \"5\"\\perl.exe <&amp;> 100%\r\n\r\n";
  fx.WriteFile("modules.dat", text);
  const std::vector<std::string> form = Form("tessalin");
  ASSERT_EQ(form.size(), 13u);
  EXPECT_EQ(Post("tessalin", "PerlPath=" + PostedValue(form[7])), "done");
  EXPECT_EQ(fx.ReadFile("modules.dat"), text);
}

TEST_F(SettingsTest, UnreadableOrUnwritableFileIsAnInputOutputError) {
  // A folder named modules.dat cannot be opened as a file, so the post fails and the driver prints
  // the EInOutError prefix.
  fx.MakeDir("modules.dat");
  EXPECT_EQ(Post("m", "k=v").substr(0, 12), "EInOutError:");
}

// 32 processes post their own key to one modules.dat at the same time; a
// reader beside them must only ever see whole files.
TEST_F(SettingsTest, ConcurrentPostsLoseNothingAndReadersSeeWholeFiles) {
  constexpr int N = 32;
  const std::string start = "[tessalin]\r\nTimeout=5000\r\n\r\n[other]\r\nx=1\r\n\r\n";
  fx.WriteFile("modules.dat", start);

  std::vector<std::thread> posts;
  std::vector<std::string> outputs(N);
  for (int i = 0; i < N; ++i)
    posts.emplace_back([&, i] {
      outputs[i] = proctest::Run(exe, {}, "key" + std::to_string(i) + "=v" + std::to_string(i),
                                 "race tessalin", "", 240000)
                       .output;
    });

  // Start them together once every one is waiting.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
  // The loop ends once all 32 ready files exist or the deadline passes; "go" is written either
  // way.
  for (int ready = 0; ready < N && std::chrono::steady_clock::now() < until;) {
    ready = 0;
    for (int i = 0; i < N; ++i) ready += fx.Exists("ready_key" + std::to_string(i)) ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  // Every whole file begins with the first section and ends with the
  // second, and each line between is one that a writer writes.
  const std::string head = "[tessalin]\r\nTimeout=5000\r\n";
  const std::string tail = "\r\n[other]\r\nx=1\r\n\r\n";
  std::atomic<bool> done{false};
  int reads = 0, bad = 0;
  std::string badText;
  std::thread reader([&] {
    const std::string path = fx.Path("modules.dat");
    while (!done) {
      std::string text;
      const platform::ReadResult r = platform::ReadWholeFile(path, text);
      ++reads;
      // A read counts as whole only if it succeeded and the file starts with head and ends with
      // tail. Every line between them must also be a writer's line, such as "key12=v12": the text
      // after "key" up to "=" must equal the value after its "v". No lines in between, as at the
      // start, is whole too.
      bool whole = r == platform::ReadResult::Ok && text.size() >= head.size() + tail.size() &&
                   text.compare(0, head.size(), head) == 0 &&
                   text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
      if (whole) {
        TStringList lines;
        lines.SetText(text.substr(head.size(), text.size() - head.size() - tail.size()));
        for (const std::string& line : lines) {
          const std::size_t eq = line.find('=');
          whole = whole && eq != std::string::npos && line.compare(0, 3, "key") == 0 &&
                  line.substr(eq + 1) == "v" + line.substr(3, eq - 3);
        }
      }
      if (!whole) {
        ++bad;
        badText = text;
      }
    }
  });
  // Writing "go" releases every waiting driver at once; the reader is already running.
  fx.WriteFile("go", "");
  for (auto& t : posts) t.join();
  // done is set only after every post has finished, so the reader keeps reading through all the
  // writes.
  done = true;
  reader.join();

  for (int i = 0; i < N; ++i) EXPECT_EQ(outputs[i], "done") << i;
  EXPECT_EQ(bad, 0) << badText;
  EXPECT_GT(reads, 0);

  // At the end each post's line is there once, and nothing else is.
  const std::string text = fx.ReadFile("modules.dat");
  EXPECT_EQ(text.substr(0, head.size()), head);
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Each line is found after a "\n", so at a line start. The exact total length then rules out
  // duplicates and extra lines: for example, head and tail plus 32 lines of 9 to 11 bytes.
  std::size_t size = head.size() + tail.size();
  for (int i = 0; i < N; ++i) {
    const std::string line = "key" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
    EXPECT_NE(text.find("\n" + line), std::string::npos) << line;
    size += line.size();
  }
  EXPECT_EQ(text.size(), size) << text;
}

}  // namespace
