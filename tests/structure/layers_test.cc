// The order of the layers: the folders listed in README.md's "Where things live", lowest
// first. Code in a folder includes only its own folder and the ones listed before it;
// tests, fuzz targets and benchmarks may include anything. The includes that still point
// up the order are listed in upward_includes.txt beside this file, a list that may only
// shrink: an upward include not on it fails, and so does an entry that no longer exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = ORTOLAN_SOURCE_DIR;
const fs::path kAllowList = kSource / "tests/structure/upward_includes.txt";

std::vector<std::string> lines_of(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The folders of README.md's table under "## Where things live", in its order: the first
// `folder/` of each row, up to the next heading.
std::vector<std::string> layers_from_readme() {
  std::vector<std::string> layers;
  bool inside = false;
  const std::regex row(R"(^\|\s*`([a-z0-9_/]+/)`)");
  for (const std::string& line : lines_of(kSource / "README.md")) {
    if (line.starts_with("## ")) {
      if (inside) break;
      inside = line == "## Where things live";
      continue;
    }
    std::smatch match;
    if (inside && std::regex_search(line, match, row)) layers.push_back(match[1]);
  }
  return layers;
}

bool is_source(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cc" || ext == ".h" || ext == ".c";
}

// Test code: a tests/ or fuzz/ folder at any depth.
bool is_test_code(const std::string& relative) {
  return relative.starts_with("tests/") || relative.find("/tests/") != std::string::npos ||
         relative.starts_with("fuzz/") || relative.find("/fuzz/") != std::string::npos;
}

class LayerOrder {
 public:
  explicit LayerOrder(std::vector<std::string> layers) : layers_(std::move(layers)) {}

  // The position of the layer a path belongs to (the longest listed folder it lies in),
  // or -1 when it lies in none.
  int rank(const std::string& path) const {
    int best = -1;
    size_t best_length = 0;
    for (size_t i = 0; i < layers_.size(); ++i) {
      if (path.starts_with(layers_[i]) && layers_[i].size() > best_length) {
        best = static_cast<int>(i);
        best_length = layers_[i].size();
      }
    }
    return best;
  }
  const std::string& name(int rank) const { return layers_[static_cast<size_t>(rank)]; }

 private:
  std::vector<std::string> layers_;
};

// Production sources below the source tree's top-level folders (not tests/, bench/,
// build folders or hidden ones), by their path relative to the top.
std::vector<std::string> production_sources() {
  std::vector<std::string> sources;
  for (const auto& top : fs::directory_iterator(kSource)) {
    const std::string name = top.path().filename().string();
    if (!top.is_directory() || name.starts_with(".") || name.starts_with("build") ||
        name == "tests" || name == "bench") {
      continue;
    }
    for (const auto& entry : fs::recursive_directory_iterator(top.path())) {
      if (!entry.is_regular_file() || !is_source(entry.path())) continue;
      const std::string relative = entry.path().lexically_relative(kSource).generic_string();
      if (!is_test_code(relative)) sources.push_back(relative);
    }
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

// The `#include "..."` paths of a file.
std::vector<std::string> quoted_includes(const std::string& relative) {
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> paths;
  for (const std::string& line : lines_of(kSource / relative)) {
    std::smatch match;
    if (std::regex_search(line, match, include)) paths.push_back(match[1]);
  }
  return paths;
}

TEST(LayersTest, IncludesPointDownTheOrderOfTheReadme) {
  const std::vector<std::string> layers = layers_from_readme();
  ASSERT_GE(layers.size(), 2u) << "README.md has no table of folders under \"## Where things live\"";
  const LayerOrder order(layers);

  std::set<std::string> allowed;
  for (std::string line : lines_of(kAllowList)) {
    if (line.empty() || line.starts_with("#")) continue;
    allowed.insert(line);
  }

  std::set<std::string> upward;
  std::vector<std::string> outside;
  for (const std::string& source : production_sources()) {
    const int from = order.rank(source);
    if (from < 0) {
      outside.push_back(source);
      continue;
    }
    for (const std::string& included : quoted_includes(source)) {
      const int to = order.rank(included);
      if (to > from) upward.insert(source + " -> " + included);
    }
  }
  for (const std::string& path : outside) {
    ADD_FAILURE() << path << " lies in no folder of README.md's \"Where things live\": "
                  << "add its folder to the table where it belongs in the order";
  }
  for (const std::string& edge : upward) {
    if (allowed.count(edge)) continue;
    const std::string source = edge.substr(0, edge.find(" -> "));
    const std::string included = edge.substr(edge.find(" -> ") + 4);
    ADD_FAILURE() << source << " includes " << included << ", but "
                  << order.name(order.rank(included)) << " lies above "
                  << order.name(order.rank(source))
                  << " in README.md's \"Where things live\": move the code to the lower "
                     "folder, or pass it in from above";
  }
  for (const std::string& edge : allowed) {
    if (!upward.count(edge)) {
      ADD_FAILURE() << "\"" << edge << "\" in " << kAllowList.lexically_relative(kSource).string()
                    << " is no longer an upward include: take it off the list";
    }
  }
}

// The program a production source belongs to: the SCSI layer (aspi/), the host (host/), or
// the plug-in (every other listed folder); platform/ and api/ belong to all three.
std::string program_of(const std::string& path) {
  if (path.starts_with("platform/") || path.starts_with("api/")) return "";
  if (path.starts_with("aspi/")) return "the SCSI layer (aspi/)";
  if (path.starts_with("host/")) return "the host (host/)";
  return "the plug-in";
}

// The plug-in, the SCSI layer and the host are separate programs, as the real host and
// ASPI layer are: they meet only through api/, whatever the order of their folders.
TEST(LayersTest, ThePluginTheScsiLayerAndTheHostMeetOnlyThroughTheInterfaces) {
  for (const std::string& source : production_sources()) {
    const std::string from = program_of(source);
    if (from.empty()) continue;
    for (const std::string& included : quoted_includes(source)) {
      if (!included.starts_with("platform/") && !included.starts_with("api/") &&
          included.find('/') == std::string::npos) {
        continue;  // a file of its own folder, included by its bare name
      }
      const std::string to = program_of(included);
      if (!to.empty() && to != from) {
        ADD_FAILURE() << source << " (" << from << ") includes " << included << " of " << to
                      << ": the programs meet only through api/";
      }
    }
  }
}

}  // namespace
