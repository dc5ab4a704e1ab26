// Many module processes changing one modules.dat at the same moment, with a
// reader beside them: every change is kept and every state of the file that
// anyone can read is whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#endif

#include "cgi/escape.h"
#include "common/ini_file.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "tests/support/process_test.h"

namespace {

constexpr int Writers = 32;

std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// The file as a careful reader takes it: only whole CR LF lines, each a
// section header, an entry or empty; no entry before the first header, no
// section twice.
struct Parsed {
  std::string error;  // empty when the text is whole
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;  // in file order

  std::set<std::string> Entries() const {
    std::set<std::string> all;
    for (const auto& [name, lines] : sections)
      for (const std::string& line : lines) all.insert(name + "/" + line);
    return all;
  }
};

Parsed Parse(const std::string& text) {
  Parsed p;
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) {
    p.error = "does not end in a whole line";
    return p;
  }
  std::set<std::string> names;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t end = text.find("\r\n", pos);
    const std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line.find_first_of("\r\n") != std::string::npos) {
      p.error = "a bare line break in: " + line;
      return p;
    }
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      const std::string name = line.substr(1, line.size() - 2);
      if (!names.insert(name).second) {
        p.error = "section twice: " + name;
        return p;
      }
      p.sections.push_back({name, {}});
    } else if (p.sections.empty() || line.find('=') == std::string::npos) {
      p.error = "not an entry of a section: " + line;
      return p;
    } else {
      p.sections.back().second.push_back(line);
    }
  }
  return p;
}

// Reads the file over and over while the writers run. Each state it sees
// must parse and hold every entry of the state seen before it: a write-back
// that dropped another process's change would show as an entry that goes.
class Watcher {
 public:
  // With `missingAtFirst` the file may be missing until it is first seen.
  explicit Watcher(std::string path, bool missingAtFirst = false)
      : path_(std::move(path)), mayBeMissing_(missingAtFirst), thread_([this] { Loop(); }) {}
  ~Watcher() { Stop(); }

  void Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Reads() const { return reads_; }
  const std::vector<std::string>& Faults() const { return faults_; }

 private:
  void Loop() {
    std::set<std::string> seen;
    while (!done_) {
      std::string text;
      const platform::ReadResult read = platform::ReadWholeFile(path_, text);
      ++reads_;
      if (read == platform::ReadResult::Missing && mayBeMissing_) continue;
      if (read != platform::ReadResult::Ok) {
        Fault(read == platform::ReadResult::Missing ? "the file was missing"
                                                    : "the file could not be read");
        continue;
      }
      mayBeMissing_ = false;
      const Parsed parsed = Parse(text);
      if (!parsed.error.empty()) {
        Fault(parsed.error + "\n--- file ---\n" + text);
        continue;
      }
      std::set<std::string> now = parsed.Entries();
      for (const std::string& entry : seen)
        if (!now.count(entry)) Fault("an entry went away: " + entry);
      seen = std::move(now);
      // Also through the settings reader the modules use.
      try {
        TIniFile ini(path_);
      } catch (const std::exception& e) {
        Fault(std::string("TIniFile: ") + e.what());
      }
    }
  }

  void Fault(const std::string& what) {
    if (faults_.size() < 5) faults_.push_back(what);
  }

  std::string path_;
  std::atomic<bool> done_{false};
  int reads_ = 0;
  std::vector<std::string> faults_;
  bool mayBeMissing_;
  std::thread thread_;
};

// Runs `count` requests, all started at once; results in index order.
std::vector<proctest::Result> RunTogether(const std::string& exe,
                                          const std::vector<std::string>& bodies,
                                          const std::string& url) {
  std::vector<proctest::Result> results(bodies.size());
  std::latch start(static_cast<std::ptrdiff_t>(bodies.size()));
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    threads.emplace_back([&, i] {
      const proctest::Env env = proctest::FromOwnPage({{"URL", url},
                                                       {"REQUEST_METHOD", "POST"},
                                                       {"CONTENT_LENGTH", std::to_string(bodies[i].size())},
                                                       {"SERVER_PROTOCOL", "HTTP/1.1"}});
      start.arrive_and_wait();
      results[i] = proctest::Run(exe, env, bodies[i], "", "", 120000);
    });
  }
  for (std::thread& t : threads) t.join();
  return results;
}

void ExpectAnswered(const proctest::Result& r, const std::string& label) {
  EXPECT_TRUE(r.started) << label;
  EXPECT_FALSE(r.timedOut) << label;
  EXPECT_EQ(r.exitCode, 0) << label;
  const proctest::CgiOutput out = proctest::ParseCgi(r.output);
  EXPECT_TRUE(out.wellFormed) << label << "\n" << r.output.substr(0, 2000);
  EXPECT_EQ(out.status, "200 OK") << label << "\n" << out.body.substr(0, 2000);
}

// The names in a folder of the fixture: a write-back must leave no
// temporary file behind.
std::set<std::string> Names(const proctest::Fixture& fx, const std::string& rel = "") {
  const std::vector<std::string> names = fx.List(rel);
  return {names.begin(), names.end()};
}

// 32 lumivane processes, started together, each posting its own key to
// its administration address.
void PostSettingsTogether(proctest::Fixture& fx, bool missingAtFirst) {
  const std::string exe = fx.CopyProgram("lumivane");
  const std::string dat = fx.Path("modules.dat");

  std::vector<std::string> bodies;
  for (int i = 0; i < Writers; ++i) bodies.push_back("Stress" + Two(i) + "=value+" + Two(i));

  Watcher watcher(dat, missingAtFirst);
  const std::vector<proctest::Result> results = RunTogether(exe, bodies, "/$lumivane");
  watcher.Stop();

  for (int i = 0; i < Writers; ++i) {
    ExpectAnswered(results[i], "post " + Two(i));
    // The page is built after the write-back: it shows the post's own entry.
    EXPECT_TRUE(results[i].output.find("value=\"value " + Two(i) + "\"") != std::string::npos)
        << "the page of post " << i << " lacks its own entry";
  }
  EXPECT_GT(watcher.Reads(), 0);
  for (const std::string& fault : watcher.Faults()) ADD_FAILURE() << "reader: " << fault;

  const Parsed after = Parse(fx.ReadFile("modules.dat"));
  EXPECT_EQ(after.error, "");
  const std::set<std::string> entries = after.Entries();
  for (int i = 0; i < Writers; ++i)
    EXPECT_EQ(entries.count("lumivane/Stress" + Two(i) + "=value " + Two(i)), 1u) << i;
  EXPECT_EQ(Names(fx),
            (std::set<std::string>{"lumivane.exe", "modules.dat", "modules.dat.lock"}));
}

TEST(ConcurrentSettings, ThirtyTwoSettingsPostsAllKept) {
  proctest::Fixture fx;
  fx.WriteFile("modules.dat",
               "[lumivane]\r\nIndexes=index.html\r\n\r\n[tessalin]\r\nTimeout=5000\r\n\r\n");
  PostSettingsTogether(fx, false);

  const Parsed after = Parse(fx.ReadFile("modules.dat"));
  ASSERT_EQ(after.error, "");
  ASSERT_EQ(after.sections.size(), 2u);
  EXPECT_EQ(after.sections[0].first, "lumivane");
  EXPECT_EQ(after.sections[1].first, "tessalin");
  EXPECT_EQ(after.sections[1].second, std::vector<std::string>{"Timeout=5000"});
  const std::vector<std::string>& lines = after.sections[0].second;
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(Writers) + 1);
  EXPECT_EQ(lines[0], "Indexes=index.html");
}

TEST(ConcurrentSettings, ThirtyTwoSettingsPostsIntoAFileNotThereYet) {
  proctest::Fixture fx;
  PostSettingsTogether(fx, true);

  const Parsed after = Parse(fx.ReadFile("modules.dat"));
  ASSERT_EQ(after.error, "");
  ASSERT_EQ(after.sections.size(), 1u);
  EXPECT_EQ(after.sections[0].first, "lumivane");
  EXPECT_EQ(after.sections[0].second.size(), static_cast<std::size_t>(Writers));
}

TEST(ConcurrentSettings, ThirtyTwoHandlerModuleAddsAllKept) {
  // Laid out like the install: the administration module with its
  // modules.dat, the prototype in a sibling folder.
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("ostrevin", "modules/ostrevin.exe");
  const std::string prototype = fx.CopyProgram("brannock", "brannock/brannock.exe");
  fx.WriteFile("handlers/handler.exe", "any file");
  const std::string handler = platform::ShortPathName(fx.Path("handlers/handler.exe"));
  const std::string dat = fx.Path("modules/modules.dat");
  fx.WriteFile("modules/modules.dat", "[ostrevin]\r\nModuleDescription=Handler admin\r\n\r\n");

  std::vector<std::string> bodies;
  for (int i = 0; i < Writers; ++i) {
    bodies.push_back("delete=0&mname=" + Two(i) + "&mdesc=Handler+" + Two(i) + "&mext=.h" +
                     Two(i) + "&mhandler=" +
                     Escape(fx.Path("handlers/handler.exe"), EscapeContext::FormValue) +
                     "&mtimeout=" + std::to_string(1000 + i) + "&menabled=1");
  }

  Watcher watcher(dat);
  const std::vector<proctest::Result> results = RunTogether(exe, bodies, "/$ostrevin");
  watcher.Stop();

  for (int i = 0; i < Writers; ++i) {
    ExpectAnswered(results[i], "add " + Two(i));
    EXPECT_EQ(results[i].output.find("Last action: failed"), std::string::npos)
        << i << "\n" << results[i].output;
    // Its own row is listed, as the add came before the page.
    EXPECT_TRUE(results[i].output.find("<tr><td>brannock_" + Two(i) + "</td>") != std::string::npos)
        << "the page of add " << i << " does not list its own module";
  }
  EXPECT_GT(watcher.Reads(), 0);
  for (const std::string& fault : watcher.Faults()) ADD_FAILURE() << "reader: " << fault;

  const Parsed after = Parse(fx.ReadFile("modules/modules.dat"));
  ASSERT_EQ(after.error, "");
  ASSERT_EQ(after.sections.size(), static_cast<std::size_t>(Writers) + 1);
  EXPECT_EQ(after.sections[0].first, "ostrevin");
  EXPECT_EQ(after.sections[0].second,
            std::vector<std::string>{"ModuleDescription=Handler admin"});

  std::set<std::string> added;
  for (std::size_t s = 1; s < after.sections.size(); ++s) added.insert(after.sections[s].first);
  std::string protoBytes;
  ASSERT_EQ(platform::ReadWholeFile(prototype, protoBytes), platform::ReadResult::Ok);
  std::set<std::string> files = {"ostrevin.exe", "modules.dat", "modules.dat.lock"};
  for (int i = 0; i < Writers; ++i) {
    const std::string name = "brannock_" + Two(i);
    EXPECT_TRUE(added.count(name)) << name;
    files.insert(name + ".exe");
    for (const auto& [section, lines] : after.sections) {
      if (section != name) continue;
      const std::vector<std::string> expected = {
          "Extensions=.h" + Two(i),  "InfoPath=/$" + name,
          "ModuleDescription=Handler " + Two(i), "Executable=" + handler,
          "Timeout=" + std::to_string(1000 + i), "Enabled=1"};
      EXPECT_EQ(lines, expected) << name;
    }
    std::string copy;
    EXPECT_EQ(platform::ReadWholeFile(fx.Path("modules/" + name + ".exe"), copy),
              platform::ReadResult::Ok)
        << name;
    EXPECT_TRUE(copy == protoBytes) << name << ": the copy differs from the prototype";
  }
  EXPECT_EQ(Names(fx, "modules"), files);
}

// Eight adds of one module name at the same moment, in many rounds: in each
// exactly one is told it added the module (the page without a message), the
// others that it exists already, and the section holds the values of the
// one told so.
TEST(ConcurrentSettings, SameNameAddsAddOneModule) {
  constexpr int Rounds = 40;
  constexpr int Adds = 8;
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("ostrevin", "modules/ostrevin.exe");
  fx.CopyProgram("brannock", "brannock/brannock.exe");
  fx.WriteFile("handlers/handler.exe", "any file");
  fx.WriteFile("modules/modules.dat", "[ostrevin]\r\nModuleDescription=Handler admin\r\n\r\n");
  const std::string handler = Escape(fx.Path("handlers/handler.exe"), EscapeContext::FormValue);

  for (int round = 0; round < Rounds; ++round) {
    const std::string name = "brannock_r" + Two(round);
    SCOPED_TRACE(name);
    std::vector<std::string> bodies;
    for (int i = 0; i < Adds; ++i) {
      bodies.push_back("delete=0&mname=r" + Two(round) + "&mdesc=Add+" + Two(i) + "&mext=.r" +
                       Two(i) + "&mhandler=" + handler + "&mtimeout=" + std::to_string(1000 + i) +
                       "&menabled=1");
    }
    const std::vector<proctest::Result> results = RunTogether(exe, bodies, "/$ostrevin");

    const std::string exists = "<font color=red>Last action: failed. Reason: module \"" +
                               fx.Path("modules/" + name + ".exe") +
                               "\" already exists. Delete it and try again.</font>";
    std::vector<int> added;
    for (int i = 0; i < Adds; ++i) {
      ExpectAnswered(results[i], "add " + Two(i));
      const std::string& page = results[i].output;
      if (page.find("Last action:") == std::string::npos) {
        added.push_back(i);
        EXPECT_NE(page.find("<tr><td>" + name + "</td>"), std::string::npos) << page;
      } else {
        EXPECT_NE(page.find(exists), std::string::npos) << page;
      }
    }
    ASSERT_EQ(added.size(), 1u) << "adds told \"added\"";

    const Parsed after = Parse(fx.ReadFile("modules/modules.dat"));
    ASSERT_EQ(after.error, "");
    const std::set<std::string> entries = after.Entries();
    const int k = added[0];
    EXPECT_EQ(entries.count(name + "/ModuleDescription=Add " + Two(k)), 1u);
    EXPECT_EQ(entries.count(name + "/Extensions=.r" + Two(k)), 1u);
    EXPECT_EQ(entries.count(name + "/Timeout=" + std::to_string(1000 + k)), 1u);
  }
}

}  // namespace

namespace {

// ---- adds that the server ends --------------------------------------------

// Adds of handler modules, each ended at a random moment of its first 20 ms
// as a server ends a CGI program that it gives up on: SIGTERM first, then
// SIGKILL (the end of the process tree; TerminateProcess on Windows). The
// modules folder then holds whole programs only, and no temporary file
// outlives the next change.
class EndedAdds : public ::testing::Test {
 protected:
  static constexpr int Adds = 40;

  void SetUp() override {
    exe = fx.CopyProgram("ostrevin", "modules/ostrevin.exe");
    const std::string prototype = fx.CopyProgram("brannock", "brannock/brannock.exe");
    ASSERT_EQ(platform::ReadWholeFile(prototype, prototypeBytes), platform::ReadResult::Ok);
    fx.WriteFile("handlers/handler.exe", "any file");
    fx.WriteFile("modules/modules.dat", "[ostrevin]\r\nModuleDescription=Handler admin\r\n\r\n");
    seed = std::random_device()();
  }

  std::string Body(const std::string& name) const {
    return "delete=0&mname=" + name + "&mdesc=Handler+" + name + "&mext=." + name +
           "&mhandler=" + Escape(fx.Path("handlers/handler.exe"), EscapeContext::FormValue) +
           "&mtimeout=5000&menabled=1";
  }

  proctest::Env Variables(const std::string& body) const {
    return proctest::FromOwnPage({{"URL", "/$ostrevin"},
                                  {"REQUEST_METHOD", "POST"},
                                  {"CONTENT_LENGTH", std::to_string(body.size())},
                                  {"SERVER_PROTOCOL", "HTTP/1.1"}});
  }

  // Adds brannock_kNN for each NN below Adds, each ended after a random
  // delay by `end`, which is given the add's process.
  void EndEachAdd(const std::function<void(platform::Process&)>& end) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int i = 0; i < Adds; ++i) {
      const std::string body = Body("k" + Two(i));
      platform::Pipe in;
      ASSERT_TRUE(platform::MakePipe(in));
      ASSERT_TRUE(platform::WriteHandle(in.WriteEnd.Get(), body.data(), body.size()));
      in.WriteEnd.Close();
      platform::Process add;
      ASSERT_TRUE(add.Start(platform::QuoteArgument(exe), proctest::EnvironmentBlock(Variables(body)),
                            fx.Path("modules"), in.ReadEnd.Get(), platform::InvalidHandle,
                            platform::InvalidHandle));
      in.ReadEnd.Close();
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
      end(add);
      ASSERT_EQ(add.Wait(60000), platform::WaitResult::Ended);
    }
  }

  // One add that runs to its end.
  void AddOne(const std::string& name) {
    const std::string body = Body(name);
    ExpectAnswered(proctest::Run(exe, Variables(body), body), "add " + name);
  }

  // The handler modules that the folder and modules.dat hold; every other
  // name in the folder but the module's own files goes to `others`.
  struct Found {
    std::set<std::string> programs, sections, others;
  };
  Found Look() const {
    Found found;
    for (const std::string& name : Names(fx, "modules")) {
      if (name.rfind("brannock_k", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) {
        found.programs.insert(name.substr(0, name.size() - 4));
      } else if (name != "ostrevin.exe" && name != "modules.dat" && name != "modules.dat.lock") {
        found.others.insert(name);
      }
    }
    const Parsed parsed = Parse(fx.ReadFile("modules/modules.dat"));
    EXPECT_EQ(parsed.error, "");
    for (const auto& [name, lines] : parsed.sections)
      if (name != "ostrevin") found.sections.insert(name);
    return found;
  }

  // Each program is a whole copy of the prototype.
  void ExpectWholePrograms(const Found& found) const {
    for (const std::string& name : found.programs) {
      std::string bytes;
      EXPECT_EQ(platform::ReadWholeFile(fx.Path("modules/" + name + ".exe"), bytes), platform::ReadResult::Ok);
      EXPECT_TRUE(bytes == prototypeBytes) << name << ": " << bytes.size() << " of " << prototypeBytes.size()
                                           << " bytes";
    }
  }

  proctest::Fixture fx;
  std::string exe;
  std::string prototypeBytes;
  unsigned seed = 0;
};

#ifndef _WIN32
TEST_F(EndedAdds, TerminatedAddsLeaveWholeModulesWithTheirSections) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  EndEachAdd([](platform::Process& add) { ::kill(static_cast<pid_t>(platform::testing::ProcessId(add)), SIGTERM); });
  const Found found = Look();
  EXPECT_EQ(found.programs, found.sections);
  ExpectWholePrograms(found);
  EXPECT_EQ(found.others, std::set<std::string>());
}
#endif

TEST_F(EndedAdds, KilledAddsLeaveNoTornProgramAndTheNextAddNoTemporaryFile) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  EndEachAdd([](platform::Process& add) { add.TerminateTree(); });
  ExpectWholePrograms(Look());
  AddOne("knext");
  const Found found = Look();
  ExpectWholePrograms(found);
  EXPECT_EQ(found.others, std::set<std::string>());
  // A program without its section is one that the kill ended between the
  // last two writes; a section never lacks its program.
  for (const std::string& section : found.sections) {
    if (section != "brannock_knext") {
      EXPECT_TRUE(found.programs.count(section)) << section;
    }
  }
}

// What a settings post ended during its write-back left, its temporary
// file, goes with the next write-back.
TEST(EndedSettingsPost, NextWriteRemovesTheTemporaryFileLeft) {
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("lumivane");
  fx.WriteFile("modules.dat", "[lumivane]\r\nIndexes=index.html\r\n\r\n");
  fx.WriteFile("modules.dat.tmp4194304_0", "[lumivane]\r\nIndexes=ind");
  const std::string body = "Indexes=home.htm";
  ExpectAnswered(proctest::Run(exe,
                               proctest::FromOwnPage({{"URL", "/$lumivane"},
                                                      {"REQUEST_METHOD", "POST"},
                                                      {"CONTENT_LENGTH", std::to_string(body.size())},
                                                      {"SERVER_PROTOCOL", "HTTP/1.1"}}),
                               body),
                 "settings post");
  EXPECT_EQ(fx.ReadFile("modules.dat"), "[lumivane]\r\nIndexes=home.htm\r\n\r\n");
  EXPECT_EQ(Names(fx), (std::set<std::string>{"lumivane.exe", "modules.dat", "modules.dat.lock"}));
}

// A post of many fields costs in proportion to its size: 40,000 fields, a
// post of 500 KB, write and show in seconds, where a walk through the
// section for each field took minutes.
TEST(LargeSettingsPost, FortyThousandFieldsAreWrittenAndShown) {
  proctest::Fixture fx;
  const std::string exe = fx.CopyProgram("lumivane");
  fx.WriteFile("modules.dat", "[lumivane]\r\nIndexes=index.html\r\n\r\n");
  constexpr int Fields = 40000;
  std::string body;
  for (int i = 0; i < Fields; ++i) body += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "&";
  body += "key7=repeated&Indexes=home.htm";
  const proctest::Env env = proctest::FromOwnPage({{"URL", "/$lumivane"},
                                                   {"REQUEST_METHOD", "POST"},
                                                   {"CONTENT_LENGTH", std::to_string(body.size())},
                                                   {"SERVER_PROTOCOL", "HTTP/1.1"}});
  const proctest::Result r = proctest::Run(exe, env, body, "", "", 60000);
  ASSERT_TRUE(r.started);
  ASSERT_FALSE(r.timedOut);
  const proctest::CgiOutput out = proctest::ParseCgi(r.output);
  EXPECT_EQ(out.status, "200 OK");
  EXPECT_NE(out.body.find("name=\"Key39999\" value=\"v39999\""), std::string::npos);

  const Parsed after = Parse(fx.ReadFile("modules.dat"));
  ASSERT_EQ(after.error, "");
  ASSERT_EQ(after.sections.size(), 1u);
  EXPECT_EQ(after.sections[0].second.size(), static_cast<std::size_t>(Fields) + 1);
  const std::set<std::string> entries = after.Entries();
  EXPECT_EQ(entries.count("lumivane/Indexes=home.htm"), 1u);
  // A name posted twice keeps its first value, under its last spelling.
  EXPECT_EQ(entries.count("lumivane/key7=v7"), 1u);
  EXPECT_EQ(entries.count("lumivane/Key39999=v39999"), 1u);
}

}  // namespace
