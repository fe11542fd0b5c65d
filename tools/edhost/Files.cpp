// Files written whole: through temporary files renamed into place.
#include "tools/edhost/Files.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "tools/edhost/Report.h"
#include "tools/edhost/Text.h"

namespace edhost {

namespace {

// Twelve random hex digits give 16^12 possible suffixes, so two runs writing into one folder are
// very unlikely to share temporary names.
std::string temporarySuffix() {
  std::random_device random;
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix = ".edhost-";
  for (int i = 0; i < 12; ++i) suffix += kDigits[random() % 16];
  return suffix;
}

void writeFile(const std::filesystem::path& path, const std::string& contents) {
  // The stream reports no cause of its own, so errno is cleared first: a value left by an earlier
  // call would otherwise be named, and zero leaves the cause out.
  errno = 0;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file) file << contents;
  // Closing flushes the buffered bytes while a failure can still be seen; the destructor would
  // swallow it.
  if (file) file.close();
  if (!file) {
    const int error = errno;
    throw InputError("cannot write " + pathText(path) +
                     (error != 0 ? ": " + std::generic_category().message(error) : std::string()));
  }
}

}  // namespace

void checkFolder(const std::string& folder) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(filePath(folder), error);
  if (error) throw InputError("cannot write into " + folder + ": " + error.message());
  if (!std::filesystem::is_directory(status)) throw InputError(folder + " is not a folder");
}

void writeFilesWhole(const std::string& folder, const std::vector<OutputFile>& files) {
  namespace fs = std::filesystem;
  std::error_code error;
  checkFolder(folder);
  const std::string suffix = temporarySuffix();
  std::vector<fs::path> written;  // temporary files, then the files renamed into place
  try {
    std::vector<fs::path> temporaries;
    for (const OutputFile& file : files) {
      temporaries.push_back(filePath(folder) / ("." + file.name + suffix));
      // Recorded before the write, so a half-written temporary is removed too.
      written.push_back(temporaries.back());
      writeFile(temporaries.back(), file.contents);
    }
    // Renaming starts once all contents are written, so a failed write leaves the existing targets
    // untouched.
    for (std::size_t i = 0; i < files.size(); ++i) {
      const fs::path target = filePath(folder) / files[i].name;
      fs::rename(temporaries[i], target, error);
      if (error) throw InputError("cannot write " + pathText(target) + ": " + error.message());
      written.push_back(target);
    }
  } catch (const InputError&) {
    // Temporaries already renamed no longer exist, and removing a missing path does nothing. The
    // error_code overload keeps a failed removal from replacing the exception rethrown below.
    for (const fs::path& path : written) fs::remove(path, error);
    throw;
  }
}

}  // namespace edhost
