// A child's output held in memory up to a limit and past it in a temporary
// file, the size limit of what is held, and a response sent from both.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "cgi/web_response.h"
#include "childrun/child_answer.h"
#include "childrun/run_child.h"
#include "platform/command_line.h"
#include "platform/handle.h"
#include "platform/held_output.h"
#include "platform/standard_streams.h"
#include "tests/support/process_test.h"
#include "tests/support/scoped_env.h"

namespace {

// Small limits, so that a test writes a few megabytes, not gigabytes.
constexpr std::size_t MemoryLimit = 1 << 20;
const std::string Unit = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";  // 64

std::string Whole(const platform::HeldOutput& output) {
  std::string text(static_cast<std::size_t>(output.Size()), '\0');
  EXPECT_TRUE(output.Read(0, text.data(), text.size()));
  return text;
}

class Held : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::InitProcess();
    child = fx.CopyProgram("cgi_child");
    fx.MakeDir("tmp");
    UseTemporaryFolder(fx.Path("tmp"));
  }

  // The temporary folder by both platforms' names for it.
  void UseTemporaryFolder(const std::string& folder) {
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) env.Set(name, folder);
  }

  // The child on `directives`, holding MemoryLimit bytes in memory.
  TChildResult RunScript(const std::string& directives, std::uint64_t sizeLimit, std::int32_t timeOut) {
    fx.WriteFile("run.txt", directives);
    TChildOptions options;
    options.CommandLine = platform::QuoteArgument(child) + " " + platform::QuoteArgument(fx.Path("run.txt"));
    options.Environment = proctest::EnvironmentBlock({});
    options.TimeOut = timeOut;
    options.MemoryLimit = MemoryLimit;
    options.SizeLimit = sizeLimit;
    return RunChild(std::move(options));
  }

  // `units` times Unit between "HEAD" and "TAIL", as the child writes it.
  TChildResult Run(long long units, std::uint64_t sizeLimit = HeldSizeLimit) {
    return RunScript("write HEAD\nrepeat " + std::to_string(units) + " " + Unit + "\nwrite TAIL\n",
                     sizeLimit, 60000);
  }

  static std::string Expected(long long units) {
    std::string text = "HEAD";
    for (long long i = 0; i < units; ++i) text += Unit;
    return text + "TAIL";
  }

  // Nothing of a run is left in the temporary folder.
  bool TemporaryFolderEmpty() const { return fx.List("tmp").empty(); }

  proctest::Fixture fx;
  proctest::ScopedEnv env;
  std::string child;
};

TEST_F(Held, MemoryFirstThenTheFile) {
  struct Case {
    const char* what;
    long long units;
    bool inFile;
  };
  const long long fill = static_cast<long long>(MemoryLimit / Unit.size());
  for (const Case& c : {Case{"below the limit", fill / 2, false}, Case{"past the limit", 3 * fill, true},
                        Case{"eight bytes past", fill, true}}) {
    SCOPED_TRACE(c.what);
    TChildResult result = Run(c.units);
    ASSERT_EQ(result.End, TChildEnd::Ended);
    const std::string expected = Expected(c.units);
    EXPECT_EQ(result.Output.Size(), expected.size());
    EXPECT_EQ(result.Output.Memory().size(), c.inFile ? MemoryLimit : expected.size());
    EXPECT_EQ(result.Output.File() != platform::InvalidHandle, c.inFile);
    EXPECT_EQ(Whole(result.Output), expected);
  }
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(Held, ResponseSentFromMemoryAndFile) {
  const long long units = 3 * static_cast<long long>(MemoryLimit / Unit.size());
  const std::string expected = Expected(units);
  // A content from within the memory to within the file, and one wholly in
  // the file.
  for (const std::uint64_t start : {std::uint64_t(4), std::uint64_t(MemoryLimit + 10)}) {
    SCOPED_TRACE(start);
    TChildResult result = Run(units);
    ASSERT_EQ(result.End, TChildEnd::Ended);
    TWebResponse response;
    const std::uint64_t length = expected.size() - start - 4;
    response.SetContent(std::move(result.Output), start, length);
    EXPECT_EQ(response.ContentLength(), static_cast<std::int64_t>(length));
    // What the memory holds of it.
    EXPECT_EQ(response.Content(),
              std::string_view(expected).substr(start, start < MemoryLimit ? MemoryLimit - start : 0));
    const std::string sent = proctest::SentText(response, true);
    const std::string head = "Content-Length: " + std::to_string(length) + "\r\nContent:\r\n\r\n";
    const std::size_t cut = sent.find(head);
    ASSERT_NE(cut, std::string::npos) << sent.substr(0, 200);
    EXPECT_TRUE(sent.substr(cut + head.size()) == expected.substr(start, length));
  }
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// A text body goes without the blanks around it also where they, or the
// body, lie in the file.
TEST_F(Held, TextBodyTrimmedWhereverItsEndsAreHeld) {
  struct Case {
    const char* what;
    std::size_t leading, trailing;  // blanks before and after the body
    long long units;
  };
  const long long fill = static_cast<long long>(MemoryLimit / Unit.size());
  const Case cases[] = {{"trailing blanks in the file", 2, MemoryLimit, fill / 2},
                        {"the body into the file", 2, 3, fill},
                        {"leading blanks into the file", MemoryLimit + 10, MemoryLimit, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TChildResult result = RunScript("write Content-Type: text/plain\\r\\n\\r\\n\n"
                                    "repeat " + std::to_string(c.leading) + " \\t\n"
                                    "write HEAD\nrepeat " + std::to_string(c.units) + " " + Unit +
                                        "\nwrite TAIL\n"
                                    "repeat " + std::to_string(c.trailing) + " \\r\\n\n",
                                    HeldSizeLimit, 60000);
    ASSERT_EQ(result.End, TChildEnd::Ended);
    ASSERT_NE(result.Output.File(), platform::InvalidHandle);
    TWebResponse response;
    OutputToResponse(std::move(result.Output), TAnswerRules{"text/html", true, false}, "error page",
                     response);
    const std::string expected = Expected(c.units);
    EXPECT_EQ(response.ContentLength(), static_cast<std::int64_t>(expected.size()));
    EXPECT_TRUE(proctest::SentText(response, false) == expected);
  }
  EXPECT_TRUE(TemporaryFolderEmpty());
}

TEST_F(Held, PastTheSizeLimitTheChildEnds) {
  const auto start = std::chrono::steady_clock::now();
  // No time-out: the limit ends it.
  TChildResult result = RunScript("write HEAD\nrepeat 1000000000000 " + Unit + "\n", 4 * MemoryLimit, -1);
  EXPECT_EQ(result.End, TChildEnd::NotHeld);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  result = TChildResult();
  EXPECT_TRUE(TemporaryFolderEmpty());
}

// The size limit is the most that is held: an output of exactly the limit
// is held whole, one byte more is not, in memory and in the file alike.
TEST_F(Held, OutputOfTheSizeLimitIsHeldOneByteMoreIsNot) {
  const long long fill = static_cast<long long>(MemoryLimit / Unit.size());
  for (const long long units : {fill / 2, 3 * fill}) {
    const std::string expected = Expected(units);
    SCOPED_TRACE(expected.size());
    TChildResult atTheLimit = Run(units, expected.size());
    ASSERT_EQ(atTheLimit.End, TChildEnd::Ended);
    EXPECT_EQ(Whole(atTheLimit.Output), expected);
    EXPECT_EQ(Run(units, expected.size() - 1).End, TChildEnd::NotHeld);
  }
}

TEST_F(Held, TemporaryFolderThatCannotBeWritten) {
  // A file where the folder should be: nothing can be made in it.
  fx.WriteFile("not-a-folder", "x");
  UseTemporaryFolder(fx.Path("not-a-folder"));
  const long long fill = static_cast<long long>(MemoryLimit / Unit.size());
  EXPECT_EQ(Run(3 * fill).End, TChildEnd::NotHeld);
  // What the memory holds needs no file.
  TChildResult small = Run(fill / 2);
  ASSERT_EQ(small.End, TChildEnd::Ended);
  EXPECT_EQ(Whole(small.Output), Expected(fill / 2));
}

}  // namespace
