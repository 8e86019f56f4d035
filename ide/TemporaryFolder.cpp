// Not mkdtemp, which not every C library has (Windows' has not): create_directory makes
// a folder only where there was none, so a name taken meanwhile is tried again.
#include "ide/TemporaryFolder.h"

#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace ide {

std::string MakeTemporaryFolder(const std::string& stem) {
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path folder = temporary / (stem + "-" + std::to_string(random()));
    if (std::filesystem::create_directory(folder, error)) return folder.string();
    if (error) break;
  }
  throw std::runtime_error(temporary.string() + ": " +
                           (error ? error.message() : std::string("every name tried is taken")));
}

}  // namespace ide
