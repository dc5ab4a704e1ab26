// TIniFile: what a read keeps survives a write-back and a second read, and
// an entry that CanStore accepts reads back as written without touching the
// others.
//
// Input: the file's text, optionally followed by NUL, section, NUL, key, NUL,
// value for one WriteString before the write-back.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "cgi/string_list.h"
#include "cgi/sysutils.h"
#include "common/ini_file.h"
#include "fuzz_check.h"

namespace {

// One file per process, so that runs at once do not meet; removed when the
// run ends.
struct Scratch {
  std::string path;
  Scratch() {
    std::random_device rd;
    path = (std::filesystem::temp_directory_path() /
            ("fuzz_ini_" + std::to_string(rd()) + std::to_string(rd()) + ".dat"))
               .string();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

const std::string& ScratchPath() {
  static const Scratch scratch;
  return scratch.path;
}

void WriteScratch(const std::string& text) {
  std::ofstream out(ScratchPath(), std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  FUZZ_CHECK(out.good());
}

struct Entry {
  std::string section, key, value;
};

// Every section that holds entries, and every key of it with the value a
// read gives; sections without entries are not written back.
std::vector<Entry> Snapshot(const TIniFile& ini, std::vector<std::string>& sections) {
  std::vector<Entry> entries;
  TStringList names;
  ini.ReadSections(names);
  sections.clear();
  for (const std::string& name : names) {
    TStringList keys;
    ini.ReadSection(name, keys);
    if (keys.Empty()) continue;
    sections.push_back(name);
    for (const std::string& key : keys)
      entries.push_back({name, key, ini.ReadString(name, key, "\x01missing")});
  }
  return entries;
}

bool SameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].section != b[i].section || a[i].key != b[i].key || a[i].value != b[i].value)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (std::size_t pos = 0;;) {
    const std::size_t nul = input.find('\0', pos);
    parts.push_back(input.substr(pos, nul == std::string::npos ? std::string::npos : nul - pos));
    if (nul == std::string::npos) break;
    pos = nul + 1;
  }

  WriteScratch(parts[0]);
  TIniFile first(ScratchPath());
  std::vector<std::string> sections1, sections2;
  const std::vector<Entry> entries1 = Snapshot(first, sections1);
  const std::string text1 = first.Serialize();

  WriteScratch(text1);
  TIniFile second(ScratchPath());
  const std::vector<Entry> entries2 = Snapshot(second, sections2);
  FUZZ_CHECK(sections1 == sections2);
  FUZZ_CHECK(SameEntries(entries1, entries2));
  FUZZ_CHECK(second.Serialize() == text1);

  if (parts.size() >= 4 && !parts[2].empty()) {
    const std::string& section = parts[1];
    const std::string& key = parts[2];
    const std::string& value = parts[3];
    const bool storable = TIniFile::CanStore(section, key, value);
    second.WriteString(section, key, value);
    if (!storable) {
      FUZZ_CHECK(second.Serialize() == text1);
    } else {
      WriteScratch(second.Serialize());
      TIniFile third(ScratchPath());
      FUZZ_CHECK(third.ReadString(section, key, "\x01missing") == value);
      std::vector<std::string> sections3;
      const std::vector<Entry> entries3 = Snapshot(third, sections3);
      // Every other entry keeps its value, and only the written key is new.
      std::size_t others = 0;
      for (const Entry& e : entries1) {
        if (SameText(e.section, section) && SameText(e.key, key)) continue;
        ++others;
        FUZZ_CHECK(third.ReadString(e.section, e.key, "\x01missing") == e.value);
      }
      std::size_t others3 = 0;
      for (const Entry& e : entries3)
        if (!(SameText(e.section, section) && SameText(e.key, key))) ++others3;
      FUZZ_CHECK(others3 == others);
    }
  }
  return 0;
}
