/*
 * Checks the platform file and locale layer, with each test building its own temporary folder
 * through proctest::Fixture and comparing the results against std::filesystem or known contents.
 * The tests cover path delimiters, existence checks, case-blind lookup, short names, whole-file
 * reads, copies that only create new files, atomic writes, clearing away leftover temporaries,
 * exclusive lock files, directory listings with attributes, sizes and local times, and the user's
 * text, number and content-type settings. Where Windows and POSIX differ, the expected values
 * branch on kWindows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/system.h"
#include "tests/support/process_test.h"

namespace fs = std::filesystem;

namespace {

using proctest::kWindows;

// LastDelimiterPos gives the index of the last path delimiter, or npos if there is none. On
// Windows, backslash and colon count as delimiters but slash does not. On POSIX only slash counts.
// So "a\\b/c" gives 1 on Windows (the backslash) and 3 on POSIX (the slash), and "C:x" gives 1
// only on Windows.
TEST(Files, LastDelimiterPos) {
  struct Case {
    const char* path;
    std::size_t pos;
  };
  const Case cases[] = {
      {"", std::string::npos},
      {"name.txt", std::string::npos},
      // On POSIX a backslash is a character of a name.
      {"a\\b\\c", kWindows ? 3 : std::string::npos},
      {"a/b", kWindows ? std::string::npos : 1},
      {"C:x", kWindows ? 1 : std::string::npos},
      {"a\\b/c", kWindows ? 1 : 3},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::LastDelimiterPos(c.path), c.pos) << c.path;
}

// FileExists is true for any regular file, even an empty one. It is false for a folder, for a
// missing name, for a missing parent folder and for an empty path.
TEST(Files, ExistenceTests) {
  proctest::Fixture fx;
  fx.WriteFile("file.txt", "x");
  fx.WriteFile("empty.txt", "");
  fx.MakeDir("folder");
  struct Case {
    std::string path;
    bool file, dir;
  };
  const Case cases[] = {
      {fx.Path("file.txt"), true, false},
      {fx.Path("empty.txt"), true, false},
      {fx.Path("folder"), false, true},
      {fx.Path("missing.txt"), false, false},
      {fx.Path("missing/file.txt"), false, false},
      {"", false, false},
      // A backslash climbs out of a folder only where it is a delimiter: on
      // POSIX it is part of a name, so no request path can climb with it.
      {fx.Path("folder") + "\\..\\file.txt", kWindows, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FileExists(c.path), c.file) << c.path;
    // The error_code overload makes a missing or empty path yield false instead of throwing.
    std::error_code ec;
    EXPECT_EQ(fs::is_directory(c.path, ec), c.dir) << c.path;
  }
}

// FindFileIgnoringCase returns the path of a regular file whose name matches without regard to
// case. It returns an empty string when there is no match, when the match is a folder, or when the
// parent folder is missing.
TEST(Files, FindFileIgnoringCase) {
  proctest::Fixture fx;
  fx.WriteFile("brannock_txt.exe", "x");
  fx.MakeDir("Folder.exe");
  EXPECT_EQ(platform::FindFileIgnoringCase(fx.Path("brannock_txt.exe")), fx.Path("brannock_txt.exe"));
  // Windows matches the name itself; POSIX finds the entry of the folder.
  const std::string found = platform::FindFileIgnoringCase(fx.Path("BRANNOCK_Txt.exe"));
  // Windows may return the spelling that was asked for, because its file system already matches
  // names without regard to case.
  EXPECT_TRUE(found == fx.Path("brannock_txt.exe") || (kWindows && found == fx.Path("BRANNOCK_Txt.exe")))
      << found;
  EXPECT_EQ(platform::FindFileIgnoringCase(fx.Path("folder.exe")), "");  // a folder is no file
  EXPECT_EQ(platform::FindFileIgnoringCase(fx.Path("brannock_md.exe")), "");
  EXPECT_EQ(platform::FindFileIgnoringCase(fx.Path("missing/brannock_txt.exe")), "");
}

// ShortPathName returns an empty string for a missing or empty path. On POSIX it returns the path
// unchanged.
TEST(Files, ShortPathName) {
  proctest::Fixture fx;
  fx.WriteFile("a long file name.text", "x");
  fx.MakeDir("some folder");
  for (const std::string rel : {"a long file name.text", "some folder"}) {
    std::string shortPath = platform::ShortPathName(fx.Path(rel));
    ASSERT_FALSE(shortPath.empty()) << rel;
    if (!kWindows) {
      EXPECT_EQ(shortPath, fx.Path(rel));
    } else {
      // Each name after the drive fits 8.3: at most eight characters, a dot
      // and three more, no blank.
      for (std::size_t from = shortPath.find('\\') + 1, to; from < shortPath.size(); from = to + 1) {
        to = std::min(shortPath.find('\\', from), shortPath.size());
        const std::string name = shortPath.substr(from, to - from);
        const std::size_t dot = std::min(name.find('.'), name.size());
        EXPECT_LE(dot, 8u) << shortPath;
        // The count here is the dot plus the extension, so 4 allows a name such as ".TXT".
        EXPECT_LE(name.size() - dot, 4u) << shortPath;
        EXPECT_EQ(name.find(' '), std::string::npos) << shortPath;
      }
    }
    // The short form must name the same kind of entry as the long path.
    EXPECT_EQ(platform::FileExists(shortPath), platform::FileExists(fx.Path(rel)));
    std::error_code ec;
    EXPECT_EQ(fs::is_directory(shortPath, ec), fs::is_directory(fx.Path(rel), ec));
  }
  EXPECT_EQ(platform::ShortPathName(fx.Path("missing.txt")), "");
  EXPECT_EQ(platform::ShortPathName(""), "");
}

TEST(Files, ReadWholeFile) {
  proctest::Fixture fx;
  // The explicit length of 8 keeps the embedded NUL. Splitting the literal stops the hex escape
  // from swallowing the "d" that follows it.
  const std::string bytes("a\0b\r\nc\x1a" "d", 8);
  fx.WriteFile("f.bin", bytes);
  fx.MakeDir("dir");
  // The stale text shows that a successful read replaces the buffer, and the next check shows that
  // a missing file leaves it empty.
  std::string content = "stale";
  EXPECT_EQ(platform::ReadWholeFile(fx.Path("f.bin"), content), platform::ReadResult::Ok);
  EXPECT_EQ(content, bytes);
  EXPECT_EQ(platform::ReadWholeFile(fx.Path("missing"), content), platform::ReadResult::Missing);
  EXPECT_EQ(content, "");
  // A folder and a path with a missing parent both count as Missing.
  EXPECT_EQ(platform::ReadWholeFile(fx.Path("dir"), content), platform::ReadResult::Missing);
  EXPECT_EQ(platform::ReadWholeFile(fx.Path("nodir/f"), content), platform::ReadResult::Missing);
}

TEST(Files, CopyAndDelete) {
  proctest::Fixture fx;
  fx.WriteFile("src.txt", "new content");
  fx.WriteFile("dst.txt", "old content that is longer");

  // A new copy never goes over a file that is there, nor onto a folder, and
  // leaves no temporary file beside its target.
  const std::vector<std::string> before = fx.List();
  EXPECT_TRUE(platform::CopyFileNew(fx.Path("src.txt"), fx.Path("new.txt")));
  EXPECT_EQ(fx.ReadFile("new.txt"), "new content");
  std::vector<std::string> expected = before;
  // fx.List is compared as a sorted list, so each new name is inserted at its sorted place.
  expected.insert(std::upper_bound(expected.begin(), expected.end(), "new.txt"), "new.txt");
  EXPECT_EQ(fx.List(), expected);
  fx.WriteFile("taken.txt", "someone else's");
  EXPECT_FALSE(platform::CopyFileNew(fx.Path("src.txt"), fx.Path("taken.txt")));
  EXPECT_EQ(fx.ReadFile("taken.txt"), "someone else's");
  // Copying a file onto itself counts as a taken name, and the source is left intact.
  EXPECT_FALSE(platform::CopyFileNew(fx.Path("src.txt"), fx.Path("src.txt")));
  EXPECT_EQ(fx.ReadFile("src.txt"), "new content");
  fx.MakeDir("folder");
  EXPECT_FALSE(platform::CopyFileNew(fx.Path("src.txt"), fx.Path("folder")));
  EXPECT_FALSE(platform::CopyFileNew(fx.Path("missing"), fx.Path("y.txt")));
  EXPECT_FALSE(fx.Exists("y.txt"));
  // folder and taken.txt were made by the test itself. Every failed copy added nothing, not even
  // y.txt.
  expected.insert(std::upper_bound(expected.begin(), expected.end(), "folder"), "folder");
  expected.insert(std::upper_bound(expected.begin(), expected.end(), "taken.txt"), "taken.txt");
  EXPECT_EQ(fx.List(), expected);
  if (!kWindows) {
    // A link that leads nowhere is a taken name: nothing is written through it.
    fs::create_symlink(fx.Path("nowhere/planted.txt"), fx.Path("link.txt"));
    fx.MakeDir("nowhere");
    EXPECT_FALSE(platform::CopyFileNew(fx.Path("src.txt"), fx.Path("link.txt")));
    EXPECT_TRUE(fx.List("nowhere").empty());
  }

  // RemoveFile succeeds once, fails on the second try, and fails on a folder, which stays in
  // place.
  EXPECT_TRUE(platform::RemoveFile(fx.Path("dst.txt")));
  EXPECT_FALSE(fx.Exists("dst.txt"));
  EXPECT_FALSE(platform::RemoveFile(fx.Path("dst.txt")));
  fx.MakeDir("dir");
  EXPECT_FALSE(platform::RemoveFile(fx.Path("dir")));
  EXPECT_TRUE(fx.Exists("dir"));
}

TEST(Files, CopiedProgramStillRuns) {
  proctest::Fixture fx;
  fx.MakeDir("copies");
  const std::string exe = fx.Path("copies/handler.exe");
  // Copying the helper program under a new name must give a file that still runs.
  ASSERT_TRUE(platform::CopyFileNew(proctest::ProgramPath("cgi_child"), exe));
#ifndef _WIN32
  // the program's mode, whatever the umask leaves of it at the copy's creation
  EXPECT_EQ(fs::status(exe).permissions(), fs::status(proctest::ProgramPath("cgi_child")).permissions());
#endif
  fx.WriteFile("copies/d.txt", "write ran\n");
  // The output "ran" shows that the copy itself was started.
  proctest::Result r = proctest::Run(exe, {}, "", "d.txt");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.output, "ran");
}

TEST(Files, WriteFileAtomic) {
  proctest::Fixture fx;
  fx.MakeDir("d");
  const std::string path = fx.Path("d/settings.dat");
  // Each write replaces the whole content, including text with an embedded NUL and an empty
  // string.
  EXPECT_TRUE(platform::WriteFileAtomic(path, "first"));
  EXPECT_EQ(fx.ReadFile("d/settings.dat"), "first");
  EXPECT_TRUE(platform::WriteFileAtomic(path, std::string("sec\0ond", 7)));
  EXPECT_EQ(fx.ReadFile("d/settings.dat"), std::string("sec\0ond", 7));
  EXPECT_TRUE(platform::WriteFileAtomic(path, ""));
  EXPECT_EQ(fx.ReadFile("d/settings.dat"), "");
  // nothing but the file itself is left behind
  int count = 0;
  // Counting the entries shows that no temporary file is left beside the target.
  for (const auto& e : fs::directory_iterator(fx.Path("d"))) {
    ++count;
    EXPECT_EQ(e.path().filename().string(), "settings.dat");
  }
  EXPECT_EQ(count, 1);
  // A missing parent folder makes the write fail, and the folder is not created.
  EXPECT_FALSE(platform::WriteFileAtomic(fx.Path("missing/settings.dat"), "x"));
  EXPECT_FALSE(fx.Exists("missing"));
}

// What a writer killed before its rename or move leaves: its temporary
// files go, every other name stays.
TEST(Files, RemoveLeftTemporaries) {
  proctest::Fixture fx;
  // A temporary name is a base name, then ".tmp", digits, "_" and digits. Names of that shape are
  // removed even when they belong to a file other than the one passed in.
  const std::vector<std::string> left = {"modules.dat.tmp4242_0", "modules.dat.tmp7_12",
                                         "brannock_txt.exe.tmp99_3"};
  // These near misses stay. They have trailing text, no digits, a missing part, text after the
  // underscore, or an empty base name.
  const std::vector<std::string> kept = {"modules.dat", "modules.dat.lock", "brannock_txt.exe",
                                         "brannock_x.exe.tmp1_2.exe", "notes.tmp", "a.tmp12",
                                         "a.tmp_1", "a.tmp1_", "a.tmp1_x", ".tmp1_2"};
  for (const std::string& name : left) fx.WriteFile("d/" + name, "left");
  for (const std::string& name : kept) fx.WriteFile("d/" + name, "kept");
  // A folder with a temporary-style name is kept, so only files are removed.
  fx.MakeDir("d/folder.tmp1_1");
  platform::RemoveLeftTemporaries(fx.Path("d/modules.dat"));
  std::vector<std::string> expected = kept;
  expected.push_back("folder.tmp1_1");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fx.List("d"), expected);
}

TEST(Files, LockFileExclusive) {
  proctest::Fixture fx;
  const std::string lockPath = fx.Path("settings.lock");
  // Taking the lock creates the lock file if it is not there.
  platform::FileLock lock = platform::LockFileExclusive(lockPath);
  ASSERT_TRUE(lock.Held());
  EXPECT_TRUE(fx.Exists("settings.lock"));

  // a second holder waits until the first lets go, by Unlock or by its end
  for (const bool byUnlock : {true, false}) {
    std::atomic<bool> acquired{false};
    std::thread other([&] {
      const platform::FileLock second = platform::LockFileExclusive(lockPath);
      acquired = second.Held();
    });
    // The pause gives the thread time to block. acquired still being false shows that it is
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(acquired);
    if (byUnlock) {
      lock.Unlock();
      EXPECT_FALSE(lock.Held());
    } else {
      lock = platform::FileLock();
    }
    other.join();
    EXPECT_TRUE(acquired);
    // The lock is taken again so the next round has a holder to wait on.
    lock = platform::LockFileExclusive(lockPath);
  }

  // A lock in a missing folder cannot be taken.
  EXPECT_FALSE(platform::LockFileExclusive(fx.Path("missing/settings.lock")).Held());
}

TEST(Files, SearchDirectory) {
  proctest::Fixture fx;
  fx.MakeDir("list/sub");
  fx.WriteFile("list/a.txt", "abc");
  fx.WriteFile("list/ro.txt", "12345");
  fx.WriteFile("list/.hidden", "");
  // Removing every write bit is what makes ro.txt report faReadOnly.
  fs::permissions(fx.Path("list/ro.txt"), fs::perms::owner_write | fs::perms::group_write |
                                              fs::perms::others_write,
                  fs::perm_options::remove);
  // a known last-write time, 2003-07-05 14:03:09 local time
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so 103 and 6 mean 2003 and July. A tm_isdst of -1
  // lets mktime decide daylight saving itself.
  when.tm_year = 103;
  when.tm_mon = 6;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 3;
  when.tm_sec = 9;
  when.tm_isdst = -1;
  std::time_t t = std::mktime(&when);
  auto sys = std::chrono::system_clock::from_time_t(t);
  // The system_clock time is moved onto the file clock so the write time can be set.
  fs::last_write_time(fx.Path("list/a.txt"), std::chrono::file_clock::from_sys(sys));

  std::map<std::string, platform::DirEntry> seen;
  // Entries are keyed by name, so the later lookups find them after the count checks.
  for (const platform::DirEntry& e : platform::SearchDirectory(fx.Path("list"))) seen[e.name] = e;
  // a trailing delimiter names the same folder
  EXPECT_EQ(platform::SearchDirectory(fx.Path("list") + platform::PathDelim).size(),
            platform::SearchDirectory(fx.Path("list")).size());

  ASSERT_TRUE(seen.count("sub"));
  ASSERT_TRUE(seen.count("a.txt"));
  ASSERT_TRUE(seen.count("ro.txt"));
  ASSERT_TRUE(seen.count(".hidden"));
  EXPECT_TRUE(seen["sub"].attributes & platform::faDirectory);
  EXPECT_FALSE(seen["a.txt"].attributes & (platform::faDirectory | platform::faReadOnly));
  EXPECT_TRUE(seen["ro.txt"].attributes & platform::faReadOnly);
  EXPECT_FALSE(seen["ro.txt"].attributes & platform::faDirectory);
  // A leading dot makes an entry hidden. This is checked only on POSIX.
  if (!kWindows) {
    EXPECT_TRUE(seen[".hidden"].attributes & platform::faHidden);
    EXPECT_FALSE(seen["a.txt"].attributes & platform::faHidden);
  }
  for (const auto& [name, e] : seen) {
    EXPECT_FALSE(e.attributes & (platform::faSysFile | platform::faVolumeID)) << name;
  }
  EXPECT_EQ(seen["a.txt"].size, 3u);
  EXPECT_EQ(seen["ro.txt"].size, 5u);
  EXPECT_EQ(seen[".hidden"].size, 0u);
  const platform::LocalTime& lw = seen["a.txt"].lastWrite;
  // lastWrite holds the full year and a month starting at 1, back in local time.
  EXPECT_EQ(lw.year, 2003);
  EXPECT_EQ(lw.month, 7);
  EXPECT_EQ(lw.day, 5);
  EXPECT_EQ(lw.hour, 14);
  EXPECT_EQ(lw.minute, 3);
  EXPECT_EQ(lw.second, 9);

  // A missing folder and a path that names a file both give an empty list.
  EXPECT_TRUE(platform::SearchDirectory(fx.Path("missing")).empty());
  EXPECT_TRUE(platform::SearchDirectory(fx.Path("list/a.txt")).empty());
  // the fixture's removal needs write access back
  fs::permissions(fx.Path("list/ro.txt"), fs::perms::owner_write, fs::perm_options::add);
}

TEST(Files, SearchDirectoryReportsSizesBeyond4GiB) {
  proctest::Fixture fx;
  fx.WriteFile("big/huge.bin", "");
  // 5 << 30 plus 7 is 5368709127 bytes, above the 4294967296 of 4 GiB, so a size kept in 32 bits
  // would come back wrong.
  const std::uint64_t size = (std::uint64_t{5} << 30) + 7;
  std::error_code ec;
  fs::resize_file(fx.Path("big/huge.bin"), size, ec);  // sparse where the file system allows
  // Some file systems cannot make a file this large, so the test is skipped rather than failed.
  if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
  auto entries = platform::SearchDirectory(fx.Path("big"));
  bool found = false;
  for (const auto& e : entries) {
    if (e.name == "huge.bin") {
      found = true;
      EXPECT_EQ(e.size, size);
    }
  }
  EXPECT_TRUE(found);
}

// The comparison ignores case, and a shorter prefix sorts first, so "abc" comes before "abcd".
TEST(Locale, CompareTextLocaleIgnoresCase) {
  EXPECT_EQ(platform::CompareTextLocale("ABC", "abc"), 0);
  EXPECT_LT(platform::CompareTextLocale("a", "B"), 0);
  EXPECT_GT(platform::CompareTextLocale("b", "A"), 0);
  EXPECT_LT(platform::CompareTextLocale("abc", "abcd"), 0);
  EXPECT_EQ(platform::CompareTextLocale("", ""), 0);
}

TEST(Locale, NumberFormatHasSeparators) {
  platform::NumberFormat f = platform::UserNumberFormat();
  // Both separators must be set and must differ, or numbers could not be read back.
  EXPECT_NE(f.decimalSeparator, '\0');
  EXPECT_NE(f.thousandSeparator, '\0');
  EXPECT_NE(f.decimalSeparator, f.thousandSeparator);
}

TEST(Locale, RegisteredContentTypes) {
  auto types = platform::RegisteredContentTypes();
  // Every key is a lowercase extension with a leading dot, and every type is non-empty.
  for (const auto& [ext, type] : types) {
    ASSERT_FALSE(ext.empty());
    EXPECT_EQ(ext[0], '.') << ext;
    for (char c : ext) EXPECT_FALSE(c >= 'A' && c <= 'Z') << ext;
    EXPECT_FALSE(type.empty()) << ext;
  }
  // On POSIX with /etc/mime.types present, the table must include .html mapped to text/html.
  if (!kWindows && platform::FileExists("/etc/mime.types")) {
    bool html = false;
    for (const auto& [ext, type] : types) html = html || (ext == ".html" && type == "text/html");
    EXPECT_TRUE(html);
  }
}

}  // namespace
