// The definition files of INCDir: material prices, the page frame, the HTML pieces of the
// list pages, leader identities, special effects and fish kinds. LoadDefinitionFiles
// reads the seven files in their fixed order; a file that cannot be read, or is not text,
// stops it there with a DefinitionFileError.
#pragma once

#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace jade {

struct Definitions {
  // Unit prices by material number 1..6: 神豆, 肉干, 玄冰, 矿石, 药材, 木材 (index 0 unused).
  std::array<int, 7> MaterialPrices{0, 100, 100, 100, 100, 100, 100};
  std::string PageHeader;  // Html_H.txt, each line followed by CR LF
  std::string PageFooter;  // Html_B.txt
  std::vector<std::string> WorkList;            // table.txt
  std::vector<std::string> LeaderIdentityList;  // boss.txt
  std::vector<std::string> EffectList;          // style.txt
  std::vector<std::string> FishList;            // fish.txt
};

class DefinitionFileError : public std::runtime_error {
 public:
  explicit DefinitionFileError(const std::string& path)
      : DefinitionFileError(path, "cannot read the definition file " + path) {}
  DefinitionFileError(const std::string& path, const std::string& message)
      : std::runtime_error(message), path_(path) {}
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// log receives the messages of the game log (each starting with a blank).
void LoadDefinitionFiles(const std::string& inc_dir, Definitions& defs,
                         const std::function<void(const std::string&)>& log);

bool IsLeaderIdentity(const Definitions& defs, std::string_view identity);

}  // namespace jade
