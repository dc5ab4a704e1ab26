// The INI-file layer of modules.dat and aliases.dat.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cgi/string_list.h"
#include "platform/files.h"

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
  // The value as it stands in the handle, empty when absent; valid until
  // the handle changes or goes.
  std::string_view ValueOf(std::string_view section, std::string_view key) const;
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
  // The sections' names in file order, without a copy of the list.
  std::size_t SectionCount() const { return sections_.size(); }
  std::string_view SectionName(std::size_t i) const { return sections_[i].name; }
  // ValueOf in the i-th section, which is not looked up again.
  std::string_view ValueOf(std::size_t i, std::string_view key) const;
  void EraseSection(const std::string& section);
  bool SectionExists(const std::string& section) const;

  // Writes the file back when the content changed (atomically, after
  // removing the temporary files that a killed writer left beside it), then
  // releases the lock; raises EInOutError when it cannot be written. Called
  // once when the handle's changes are done. Only a ForUpdate handle may
  // write back (std::logic_error otherwise). Once written, the handle reads
  // as the file now does (a section without entries is not written).
  void UpdateFile();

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

  // Names that match without regard to ASCII letter case, looked up
  // without a copy.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const;
  };
  struct SameName {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using KeyIndex = std::unordered_map<std::string_view, std::size_t, NameHash, SameName>;

  struct SectionData {
    // The name and the entry lines, as they stand in the text read or in
    // the lines written since (lines_). The entries read stand in the
    // handle's list of them (readEntries_); a section that changes keeps
    // all of its entries in a list of its own.
    std::string_view name;
    std::uint32_t readFirst = 0, readCount = 0;  // while the text is read
    std::span<const std::string_view> read;
    std::unique_ptr<std::vector<std::string_view>> own;
    // Key -> index of its first entry, once the section is long (a post of
    // many fields): each look-up is then one, not a walk through the
    // section. A short section is walked.
    std::unique_ptr<KeyIndex> firstEntry;

    std::span<const std::string_view> Entries() const {
      return own ? std::span<const std::string_view>(*own) : read;
    }
    void Add(std::string_view line);
    void Set(std::size_t i, std::string_view line);
    // Index of the first entry whose key matches without regard to letter
    // case, or std::string::npos.
    std::size_t Find(std::string_view key) const;
    // That entry's value; none when no key matches.
    std::optional<std::string_view> Value(std::string_view key) const;
    // The index of the keys of a long section.
    void IndexKeys();

   private:
    void Own();
  };
  // Index of the section that matches without regard to letter case, or
  // std::string::npos.
  std::size_t FindSection(std::string_view name) const;
  // `name` is kept in lines_ unless it stands there already.
  std::size_t AddSection(std::string_view name);
  // The table anew for at least `count` sections (after sections went, or
  // before it fills).
  void IndexSections(std::size_t count);
  void AddSlot(std::size_t section);
  std::size_t FirstSlot(std::string_view name) const;
  // A line to keep (an entry written), where it stays while the handle
  // lives.
  std::string_view Keep(std::string line);

  std::string path_;
  Mode mode_;
  // The text read and every line written since: the entries point into
  // them. A list, so that nothing moves when a line is added or the handle
  // moves.
  std::list<std::string> lines_;
  std::vector<std::string_view> readEntries_;  // made once, by the read
  std::vector<SectionData> sections_;
  // Section name -> its index, as an open table of sections_ indexes plus
  // one (0: a free slot) whose size is a power of two at least twice the
  // sections': a file of many sections reads in time linear in its size.
  std::vector<std::uint32_t> sectionSlots_;
  unsigned slotShift_ = 60;  // 64 less the table size's power of two
  bool modified_ = false;
  platform::FileLock lock_;
};
