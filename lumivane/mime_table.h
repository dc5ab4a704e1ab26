// File extension to content type.
#pragma once

#include <string>
#include <unordered_map>

class TMimeTable {
 public:
  // The built-in list of common extensions, then the content types
  // registered on the machine for the extensions that list lacks (read at
  // the first look-up that needs them; the built-in type wins either way).
  TMimeTable();

  // The type of a file name's extension (from the last "." after the last
  // path delimiter, in lower case); "application/octet-stream" when the
  // table lacks it or the name has none. The first look-up of an extension
  // that the built-in list lacks fills in the machine's types.
  const std::string& GetFileMIMEType(const std::string& fileName);

 private:
  // Adds a type unless the extension (with its dot) has one already.
  void Add(const std::string& extension, std::string type);
  void AddRegisteredTypes();

  std::unordered_map<std::string, std::string> types_;
  bool registeredAdded_ = false;
};
