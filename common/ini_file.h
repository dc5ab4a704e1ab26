// The INI-file layer of modules.dat and aliases.dat.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "cgi/string_list.h"
#include "platform/platform.h"

// An input/output error on a settings file that exists but cannot be read or
// written; it ends the request in the status-500 page.
class EInOutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TIniFile {
 public:
  enum Mode { ReadOnly, ForUpdate };

  // Reads the file into memory (a missing file reads as one without
  // sections); raises EInOutError when it exists but cannot be read. A
  // ForUpdate handle holds an exclusive lock (on path + ".lock") from before
  // the read until UpdateFile or destruction; when the lock cannot be taken
  // the handle still reads, and a write-back of a change raises EInOutError.
  // A process must not hold two ForUpdate handles on one file at a time.
  explicit TIniFile(const std::string& path, Mode mode = ReadOnly);
  ~TIniFile() = default;  // releases the lock; never writes
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;
  TIniFile(TIniFile&&) = default;
  TIniFile& operator=(TIniFile&&) = default;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  std::int32_t ReadInteger(const std::string& section, const std::string& key,
                           std::int32_t defaultValue) const;
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;
  // An entry that cannot be stored as one line of its section (see
  // CanStore) is not written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);
  void ReadSection(const std::string& section, TStringList& keys) const;
  void ReadSections(TStringList& sections) const;
  void EraseSection(const std::string& section);
  bool SectionExists(const std::string& section) const;

  // Writes the file back when the content changed (atomically), then
  // releases the lock; raises EInOutError when it cannot be written. Called
  // once when the handle's changes are done. Only a ForUpdate handle may
  // write back (std::logic_error otherwise). Once written, the handle reads
  // as the file now does (a section without entries is not written).
  void UpdateFile();

  bool Modified() const { return modified_; }

  // False when the entry key=value of the section would not read back as
  // written: a CR, LF or end-of-file mark (character 26) in the section
  // name, key or value, an "=" in the key, or an entry line that reads as a
  // section header.
  static bool CanStore(const std::string& section, const std::string& key,
                       const std::string& value);

  // The text that a write-back would produce.
  std::string Serialize() const;

 private:
  void WriteBack();

  struct SectionData {
    std::string name;
    std::vector<std::string> entries;
    // Lower-cased key -> index of its first entry: a post of many fields
    // costs one look-up each, not a walk through the section.
    std::unordered_map<std::string, std::size_t> firstEntry;

    void Add(std::string line);
    // Index of the first entry whose key matches without regard to letter
    // case, or std::string::npos.
    std::size_t Find(const std::string& key) const;
  };
  // Index of the section that matches without regard to letter case, or
  // std::string::npos.
  std::size_t FindSection(const std::string& name) const;
  std::size_t AddSection(std::string name);
  // The index anew, after sections went.
  void IndexSections();
  std::string path_;
  Mode mode_;
  std::vector<SectionData> sections_;
  // Lower-cased section name -> its index: a file of many sections reads
  // in time linear in its size.
  std::unordered_map<std::string, std::size_t> sectionIndex_;
  bool modified_ = false;
  platform::FileLock lock_;
};
