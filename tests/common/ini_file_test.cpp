#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <cstdint>
#include <iterator>
#include <memory>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cgi/string_list.h"
#include "common/ini_file.h"
#include "tests/support/process_test.h"

namespace {

using namespace std::string_literals;

std::vector<std::string> ToVector(const TStringList& list) { return {list.begin(), list.end()}; }

// Everything reading drops: lines before the first header, empty lines, a
// later section of the same name in other letter case, what follows the
// end-of-file mark; and LF-only and CR-only line ends.
const std::string Messy =
    "before the first header\r\n"
    "key=dropped\r\n"
    "[One]\r\n"
    "\r\n"
    "a=1\r\n"
    ";comment=x\r\n"
    "noequals\r\n"
    "empty=\r\n"
    "eq=a=b\r\n"
    "[two]\n"
    "k=v\n"
    "\n"
    "lf=1\n"
    "[ONE]\r\n"
    "a=dup\r\n"
    "dupkey=1\r\n"
    "[Empty]\r\n"
    "[Three]\r"
    "x=1\r"
    "y=2\x1a"
    "z=3\r\n"
    "[Four]\r\n"
    "w=1\r\n"s;

class IniFileTest : public ::testing::Test {
 protected:
  // UpdateFile once another writer has put OtherText in the file: the file
  // afterwards, still OtherText when the handle had no change to write.
  std::string UpdateOverOtherText(TIniFile& ini) {
    fx.WriteFile("modules.dat", OtherText);
    ini.UpdateFile();
    return fx.ReadFile("modules.dat");
  }

  static inline const std::string OtherText = "[Other]\r\nwritten=elsewhere\r\n\r\n";
  proctest::Fixture fx;
  std::string path = fx.Path("modules.dat");
};

TEST_F(IniFileTest, ReadsWhatTheLayoutKeeps) {
  fx.WriteFile("modules.dat", Messy);
  TIniFile ini(path);
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(ToVector(sections), (std::vector<std::string>{"One", "two", "Empty", "Three"}));

  TStringList keys;
  ini.ReadSection("one", keys);
  EXPECT_EQ(ToVector(keys), (std::vector<std::string>{"a", ";comment", "", "empty", "eq"}));

  struct {
    const char *section, *key, *expected;
  } reads[] = {
      {"one", "A", "1"},          {"ONE", ";comment", "x"},   {"One", "empty", ""},
      {"One", "eq", "a=b"},       {"One", "noequals", "def"}, {"One", "", "def"},
      {"One", "dupkey", "def"},   {"two", "k", "v"},          {"two", "lf", "1"},
      {"Three", "x", "1"},        {"Three", "y", "2"},        {"Three", "z", "def"},
      {"Four", "w", "def"},       {"missing", "a", "def"},    {"", "key", "def"},
  };
  for (const auto& r : reads)
    EXPECT_EQ(ini.ReadString(r.section, r.key, "def"), r.expected) << r.section << "/" << r.key;
}

TEST_F(IniFileTest, UnchangedContentIsNeverRewritten) {
  fx.WriteFile("modules.dat", Messy);
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    ini.WriteString("Three", "X", "1");  // key in other case: replaced, so changed...
  }
  EXPECT_EQ(fx.ReadFile("modules.dat"), Messy);  // ...but a handle never writes on release
  const auto writesBack = [&](void (*write)(TIniFile&)) {
    fx.WriteFile("modules.dat", Messy);
    TIniFile ini(path, TIniFile::ForUpdate);
    write(ini);
    return UpdateOverOtherText(ini) != OtherText;
  };
  EXPECT_TRUE(writesBack([](TIniFile& ini) {
    ini.WriteString("ONE", "a", "1");    // same line
    ini.WriteString("Three", "X", "1");  // key in other case
  }));
  EXPECT_TRUE(writesBack([](TIniFile& ini) { ini.WriteString("one", "A", "1"); }));  // letter case only
  EXPECT_FALSE(writesBack([](TIniFile& ini) {
    ini.WriteString("One", "a", "1");
    ini.WriteString("Two", "k", "v");
    ini.EraseSection("absent");
    ini.WriteString("Three", "y", "2");
  }));
}

TEST_F(IniFileTest, WriteBackDropsWhatReadingDroppedAndEndsLinesWithCrLf) {
  fx.WriteFile("modules.dat", Messy);
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    ini.WriteString("one", "new", "v");
    ini.UpdateFile();
  }
  EXPECT_EQ(fx.ReadFile("modules.dat"),
            "[One]\r\na=1\r\n;comment=x\r\nnoequals\r\nempty=\r\neq=a=b\r\nnew=v\r\n\r\n"
            "[two]\r\nk=v\r\nlf=1\r\n\r\n"
            "[Three]\r\nx=1\r\ny=2\r\n\r\n");
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndFirstWriteCreatesIt) {
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("s", "k", 5000), 5000);
    EXPECT_FALSE(ini.SectionExists("s"));
    ini.UpdateFile();
  }
  EXPECT_FALSE(fx.Exists("modules.dat"));
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    ini.WriteInteger("s", "Timeout", -12);
    ini.WriteBool("s", "Enabled", true);
    ini.WriteBool("s", "Other", false);
    ini.UpdateFile();
  }
  EXPECT_EQ(fx.ReadFile("modules.dat"), "[s]\r\nTimeout=-12\r\nEnabled=1\r\nOther=0\r\n\r\n");
}

struct WriteCase {
  const char* name;
  std::string section, key, value;
  bool changed;
  std::string after;  // the whole write-back
};

TEST_F(IniFileTest, WriteStringTable) {
  const std::string start = "[A]\r\nk=1\r\nnoeq\r\nK=2\r\n\r\n[B]\r\nx=1\r\n\r\n";
  const WriteCase cases[] = {
      {"same line", "a", "k", "1", false, start},
      {"replace in place", "A", "k", "9", true, "[A]\r\nk=9\r\nnoeq\r\nK=2\r\n\r\n[B]\r\nx=1\r\n\r\n"},
      {"stored key takes the written case", "A", "K", "1", true,
       "[A]\r\nK=1\r\nnoeq\r\nK=2\r\n\r\n[B]\r\nx=1\r\n\r\n"},
      {"new key at the end of its section", "b", "y", "", true,
       "[A]\r\nk=1\r\nnoeq\r\nK=2\r\n\r\n[B]\r\nx=1\r\ny=\r\n\r\n"},
      {"new section at the end", "C", "z", "a=b", true, start + "[C]\r\nz=a=b\r\n\r\n"},
      {"entry without = is no key", "A", "noeq", "v", true,
       "[A]\r\nk=1\r\nnoeq\r\nK=2\r\nnoeq=v\r\n\r\n[B]\r\nx=1\r\n\r\n"},
      {"empty key erases the section", "a", "", "", true, "[B]\r\nx=1\r\n\r\n"},
      {"empty key, absent section", "Q", "", "", false, start},
      {"CR in the value is refused", "A", "k", "a\rb", false, start},
      {"LF in the value is refused", "A", "n", "a\nb", false, start},
      {"CR LF in the key is refused", "A", "a\r\nb", "1", false, start},
      {"end-of-file mark is refused", "A", "n", "a\x1a", false, start},
      {"line break in the section name is refused", "A\r\n[C", "n", "1", false, start},
      {"a line that reads as a header is refused", "A", "[x", "y]", false, start},
      {"= in the key is refused: it would read back as another key", "A", "k=x", "1", false,
       start},
      {"a key of = alone is refused", "A", "=", "", false, start},
      {"[ without ] is an entry", "A", "[x", "y", true,
       "[A]\r\nk=1\r\nnoeq\r\nK=2\r\n[x=y\r\n\r\n[B]\r\nx=1\r\n\r\n"},
  };
  for (const auto& c : cases) {
    fx.WriteFile("modules.dat", start);
    TIniFile ini(path, TIniFile::ForUpdate);
    ini.WriteString(c.section, c.key, c.value);
    EXPECT_EQ(UpdateOverOtherText(ini), c.changed ? c.after : OtherText) << c.name;
  }
}

TEST_F(IniFileTest, EmptySectionNameAndValueWriteBackAtOnce) {
  for (const bool more : {false, true}) {
    fx.WriteFile("modules.dat", "[A]\r\nk=1\r\n\r\n");
    TIniFile ini(path, TIniFile::ForUpdate);
    ini.WriteString("A", "k", "2");
    ini.WriteString("", "", "");
    EXPECT_EQ(fx.ReadFile("modules.dat"), "[A]\r\nk=2\r\n\r\n");
    // Nothing is left to write back; a later change is written as any.
    if (more) ini.WriteString("A", "k", "3");
    EXPECT_EQ(UpdateOverOtherText(ini), more ? "[A]\r\nk=3\r\n\r\n" : OtherText) << more;
  }
}

TEST_F(IniFileTest, SectionWithoutEntriesIsNotWritten) {
  fx.WriteFile("modules.dat", "[A]\r\n[B]\r\nx=1\r\n");
  TIniFile ini(path, TIniFile::ForUpdate);
  TStringList sections;
  ini.ReadSections(sections);
  EXPECT_EQ(sections.Count(), 2u);
  ini.WriteString("[]", "n", "1");  // name "[]": header "[[]]"
  ini.WriteString("", "e", "1");    // the section with the empty name
  ini.UpdateFile();
  EXPECT_EQ(fx.ReadFile("modules.dat"), "[B]\r\nx=1\r\n\r\n[[]]\r\nn=1\r\n\r\n[]\r\ne=1\r\n\r\n");
  // Written back, the handle reads as the file does.
  ini.ReadSections(sections);
  EXPECT_EQ(ToVector(sections), (std::vector<std::string>{"B", "[]", ""}));
  TIniFile again(path);
  EXPECT_EQ(again.ReadString("[]", "n", ""), "1");
  EXPECT_EQ(again.ReadString("", "e", ""), "1");
}

// A section of many keys is read and changed through an index of its keys:
// the same answers as a short one, the first of two keys that differ in
// letter case only, read or written.
TEST_F(IniFileTest, LongSectionsAndMovedHandles) {
  std::string text = "[Short]\r\nk=1\r\n[Long]\r\n";
  for (int i = 0; i < 40; ++i) text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\r\n";
  text += "KEY7=second\r\n";
  fx.WriteFile("modules.dat", text);
  TIniFile ini(path, TIniFile::ForUpdate);
  EXPECT_EQ(ini.ReadString("long", "key7", ""), "v7");
  EXPECT_EQ(ini.ReadString("LONG", "Key39", ""), "v39");
  EXPECT_EQ(ini.ReadString("Long", "Key40", "none"), "none");
  ini.WriteString("Long", "KEY7", "new");
  ini.WriteString("Long", "Key40", "v40");
  for (int i = 0; i < 20; ++i) ini.WriteString("Short", "n" + std::to_string(i), "x");
  EXPECT_EQ(ini.ReadString("long", "key7", ""), "new");
  EXPECT_EQ(ini.ReadString("short", "N19", ""), "x");

  // A handle moves with all it read and wrote.
  TIniFile moved = std::move(ini);
  EXPECT_EQ(moved.ReadString("Long", "key40", ""), "v40");
  moved.UpdateFile();
  const std::string written = fx.ReadFile("modules.dat");
  EXPECT_NE(written.find("\r\nKEY7=new\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\r\nKEY7=second\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("Key39=v39\r\nKEY7=second\r\nKey40=v40\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("[Short]\r\nk=1\r\nn0=x\r\n"), std::string::npos) << written;
}

// What a text editor writes before the first line of a UTF-8 file: the
// first section is found, and a write-back leaves the mark out.
TEST_F(IniFileTest, ByteOrderMarkIsNoPartOfTheFirstLine) {
  const std::string text = "\xEF\xBB\xBF[tessalin]\r\nPerlPath=/usr/bin/perl\r\n\r\n";
  fx.WriteFile("modules.dat", text);
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    EXPECT_EQ(ini.ReadString("tessalin", "PerlPath", ""), "/usr/bin/perl");
    ini.WriteString("tessalin", "PerlPath", "/usr/bin/perl");
    ini.UpdateFile();
  }
  EXPECT_EQ(fx.ReadFile("modules.dat"), text);  // unchanged: not rewritten
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    ini.WriteString("tessalin", "Timeout", "9000");
    ini.UpdateFile();
  }
  EXPECT_EQ(fx.ReadFile("modules.dat"), "[tessalin]\r\nPerlPath=/usr/bin/perl\r\nTimeout=9000\r\n\r\n");
  // Only at the start of the file, and only the whole mark.
  fx.WriteFile("modules.dat", "\xEF\xBB[a]\r\nk=1\r\n[b]\r\n\xEF\xBB\xBFk=2\r\n");
  TIniFile other(path);
  EXPECT_FALSE(other.SectionExists("a"));
  EXPECT_EQ(other.ReadString("b", "\xEF\xBB\xBFk", ""), "2");
}

// Names that differ in anything but the letter case of ASCII letters are
// other sections and keys, also where their bytes differ by 32; CR-only
// line ends read as the others do.
TEST_F(IniFileTest, NamesFoldOnlyAsciiLetters) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"@", "`"}, {"[x", "{x"}, {"\\", "|"}, {"^", "~"}, {"\x10", "0"}, {"\x01", "!"},
      {"\xC3\x80", "\xC3\xA0"}, {"\xE9", "\xC9"}, {"_", "\x7F"}, {"Key", "kEY"}};
  for (const char* end : {"\r\n", "\r"}) {
    std::string text;
    for (const auto& [first, second] : pairs)
      for (const std::string& name : {first, second})
        text += "[" + name + "]" + end + name + "=" + name + end + "k=" + name + end;
    fx.WriteFile("modules.dat", text);
    TIniFile ini(path);
    for (const auto& [first, second] : pairs) {
      const bool same = first == "Key";
      EXPECT_EQ(ini.ReadString(second, "k", ""), same ? first : second) << second;
      EXPECT_EQ(ini.ReadString(first, second, "none"), same ? first : "none") << second;
    }
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Count(), 2 * pairs.size() - 1);
  }

  // Many names of '@' and '`' alone, with CR-only line ends: each its own.
  std::string text;
  auto nameOf = [](int i) {
    std::string name;
    for (int bit = 0; bit < 12; ++bit) name += (i >> bit) & 1 ? '`' : '@';
    return name;
  };
  for (int i = 0; i < 4096; ++i) text += "[" + nameOf(i) + "]\r" + nameOf(i) + "=" + std::to_string(i) + "\r";
  fx.WriteFile("modules.dat", text);
  TIniFile ini(path);
  EXPECT_EQ(ini.SectionCount(), 4096u);
  for (int i = 0; i < 4096; i += 97) EXPECT_EQ(ini.ReadString(nameOf(i), nameOf(i), ""), std::to_string(i));
}

// Sections added through one handle, some erased, then a name that is not
// there: the look-up ends (a table that filled up would search forever).
TEST_F(IniFileTest, ManySectionsAddedThenAMissingName) {
  auto done = std::make_shared<std::promise<bool>>();
  auto future = done->get_future();
  std::thread([path = path, done] {
    TIniFile ini(path);  // changed in memory only
    for (int i = 0; i < 20000; ++i) {
      ini.WriteString("s" + std::to_string(i), "k", "v");
      if (i % 100 == 0) ini.EraseSection("S" + std::to_string(i / 2));
    }
    for (int i = 0; i < 20000; ++i) ini.WriteString("t" + std::to_string(i), "k", "v");
    done->set_value(!ini.SectionExists("missing") && !ini.SectionExists("s5000") &&
                    ini.SectionExists("s19999") && ini.ReadString("T19999", "k", "") == "v");
  }).detach();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready)
      << "the look-ups did not end";
  EXPECT_TRUE(future.get());
}

TEST_F(IniFileTest, IntegerReadTable) {
  struct {
    const char* value;
    std::int32_t expected;
  } cases[] = {
      {"0x1F", 31},   {"0X1f", 31},     {"$10", 16},     {"x10", 16},        {"X10", 16},
      {"  42", 42},   {"+7", 7},        {"-13", -13},    {"0", 0},           {"0x", -5},
      {"-0x10", -5},  {"", -5},         {"42 ", -5},     {"4 2", -5},        {"abc", -5},
      {"$", -5},      {"2147483647", 2147483647},        {"2147483648", -5},
      {"-2147483648", INT32_MIN},       {"-2147483649", -5},
      {"FFFFFFFF", -5}, {"0xFFFFFFFF", -1}, {"$ffffffff", -1}, {"0x100000000", -5},
      {"0x7fffffff", 2147483647},       {"  0x10", 16},  {"1e3", -5},
  };
  std::string text = "[n]\r\n";
  for (std::size_t i = 0; i < std::size(cases); ++i)
    text += "k" + std::to_string(i) + "=" + cases[i].value + "\r\n";
  fx.WriteFile("modules.dat", text);
  TIniFile ini(path);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(ini.ReadInteger("n", "k" + std::to_string(i), -5), cases[i].expected)
        << "'" << cases[i].value << "'";
  EXPECT_EQ(ini.ReadInteger("n", "absent", -5), -5);
  EXPECT_TRUE(ini.ReadBool("n", "k0", false));
  EXPECT_FALSE(ini.ReadBool("n", "k8", true));  // "0"
  EXPECT_TRUE(ini.ReadBool("n", "absent", true));
  EXPECT_FALSE(ini.ReadBool("n", "k12", false));  // no number: the default
}

TEST_F(IniFileTest, SerializeIsTheWriteBackText) {
  fx.WriteFile("modules.dat", Messy);
  TIniFile ini(path);
  EXPECT_EQ(ini.Serialize(),
            "[One]\r\na=1\r\n;comment=x\r\nnoequals\r\nempty=\r\neq=a=b\r\n\r\n"
            "[two]\r\nk=v\r\nlf=1\r\n\r\n[Three]\r\nx=1\r\ny=2\r\n\r\n");
}

// Takes a ForUpdate handle on another thread; false when it does not get the
// lock within the time.
bool LockIsFree(const std::string& path) {
  auto taken = std::make_shared<std::promise<void>>();
  auto future = taken->get_future();
  std::thread([path, taken] {
    try {
      TIniFile other(path, TIniFile::ForUpdate);
      taken->set_value();
    } catch (...) {
      taken->set_exception(std::current_exception());
    }
  }).detach();
  if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return false;
  future.get();  // rethrows what the handle raised
  return true;
}

TEST_F(IniFileTest, WriteBackErrorRaisesAndReleasesTheLock) {
  fx.MakeDir("modules.dat");  // a folder reads as no file, and cannot be replaced
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    ini.WriteString("s", "k", "v");
    try {
      ini.UpdateFile();
      ADD_FAILURE() << "no error raised";
    } catch (const EInOutError& e) {
      // The text ends up on the status-500 page: the file's name, not its folder.
      EXPECT_STREQ(e.what(), "cannot write modules.dat");
    }
  }
  EXPECT_TRUE(LockIsFree(path));
  {
    TIniFile ini(path, TIniFile::ForUpdate);
    ini.WriteString("s", "k", "v");
    // released without UpdateFile: nothing written, lock given back
  }
  EXPECT_TRUE(LockIsFree(path));
}

TEST_F(IniFileTest, UpdateHandleHoldsTheLockUntilUpdateFile) {
  TIniFile ini(path, TIniFile::ForUpdate);
  auto taken = std::make_shared<std::promise<void>>();
  auto future = taken->get_future();
  std::thread other([this, taken] {
    try {
      TIniFile second(path, TIniFile::ForUpdate);
      taken->set_value();
    } catch (...) {
      taken->set_exception(std::current_exception());
    }
  });
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  ini.UpdateFile();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  other.join();
  EXPECT_NO_THROW(future.get());
  // Readers never wait.
  TIniFile reader(path);
}

TEST_F(IniFileTest, ReadOnlyHandleMayNotWriteBack) {
  TIniFile ini(path);
  ini.WriteString("s", "k", "v");
  EXPECT_THROW(ini.UpdateFile(), std::logic_error);
  EXPECT_FALSE(fx.Exists("modules.dat"));
}

}  // namespace
