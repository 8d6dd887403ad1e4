// Compiled into every test binary: puts the build's own tools (pelzip) on
// PATH before any test runs, so configurations can name them bare, as a
// sysop's do. Full paths would not fit the 49-character packer fields from a
// deep checkout.
#include <cstdlib>
#include <string>

namespace {

struct ToolPath {
  ToolPath() {
    const char* build = std::getenv("PELORIN_BUILD_DIR");
    if (build == nullptr || *build == '\0') return;
    std::string path = std::string(build) + "/tools/pelzip";
    const char* old = std::getenv("PATH");
    if (old != nullptr && *old != '\0') path += std::string(":") + old;
    setenv("PATH", path.c_str(), 1);
  }
};

const ToolPath tool_path;

}  // namespace
