// Test driver: runs one library routine on the modules.dat (or aliases.dat)
// beside this program, as a module process would.
//   post SECTION        form fields from the body -> WriteModuleEntries
//   race SECTION        the same, once the file "go" appears beside the program
//   form SECTION        the Module entries form lines
//   read SECTION KEY    ReadModuleString "|" ReadModuleInteger (default -7)
//   paths               ModulesDatPath and module name, one a line
#include <chrono>
#include <exception>
#include <fstream>
#include <string>
#include <thread>

#include "cgi/http_app.h"
#include "common/ini_file.h"
#include "common/module_settings.h"
#include "platform/files.h"
#include "platform/standard_streams.h"

namespace {

std::string Run(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string arg = argc > 2 ? argv[2] : "";
  if (mode == "post" || mode == "race") {
    const TStringList fields = DecodeFormFields(platform::ReadStdin(1 << 20));
    if (mode == "race") {
      const std::string folder = ExeFolder();
      std::ofstream(folder + "ready_" + fields.Names(0));
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (!platform::FileExists(folder + "go") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    TIniFile settings(ModulesDatPath(), TIniFile::ForUpdate);
    WriteModuleEntries(settings, arg, fields);
    return "done";
  }
  if (mode == "form") {
    TStringList lines;
    AddModuleEntriesForm(TIniFile(ModulesDatPath()), arg, lines);
    return lines.Text();
  }
  if (mode == "read") {
    const std::string key = argc > 3 ? argv[3] : "";
    const TIniFile settings(ModulesDatPath());
    return ReadModuleString(settings, arg, key) + "|" + std::to_string(ReadModuleInteger(settings, arg, key, -7));
  }
  if (mode == "paths")
    return ModulesDatPath() + "\n" +
           ModuleNameFromPath(platform::ExecutablePath());
  return "unknown mode";
}

}  // namespace

int main(int argc, char** argv) {
  platform::InitProcess();
  try {
    platform::WriteStdout(Run(argc, argv));
    return 0;
  } catch (const EInOutError& e) {
    platform::WriteStdout(std::string("EInOutError: ") + e.what());
  } catch (const std::exception& e) {
    platform::WriteStdout(std::string("error: ") + e.what());
  }
  return 1;
}
