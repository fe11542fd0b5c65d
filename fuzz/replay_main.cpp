// Corpus replay for builds without libFuzzer: feeds every file of the given
// folders (or the given files) to the fuzz target, and every prefix of each,
// so that a crash input once found is a test in every build, and the readers
// meet every truncation of their seeds.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);

namespace {

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void replay(const std::vector<uint8_t>& input) {
  // A heap copy of each length, so ASan sees a read past the input's end.
  for (std::size_t length = 0; length <= input.size(); ++length) {
    std::vector<uint8_t> prefix(input.begin(), input.begin() + static_cast<long>(length));
    LLVMFuzzerTestOneInput(prefix.data(), prefix.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (!std::filesystem::is_directory(path)) {
      files.push_back(path);
      continue;
    }
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "replay: no inputs given\n");
    return 1;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) replay(readFile(file));
  std::printf("replayed %zu inputs and their prefixes\n", files.size());
  return 0;
}
