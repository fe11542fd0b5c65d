// Files edhost writes: into a folder whole or not at all.
#pragma once

#include <string>
#include <vector>

namespace edhost {

// Files written into a folder whole or not at all: each goes to a temporary
// file there first, then all are renamed into place. InputError naming what
// failed, and nothing of the files left behind.
struct OutputFile {
  std::string name;
  std::string contents;
};
void writeFilesWhole(const std::string& folder, const std::vector<OutputFile>& files);
// InputError unless `folder` is an existing folder.
void checkFolder(const std::string& folder);

}  // namespace edhost
