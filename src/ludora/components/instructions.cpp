#include "ludora/components/instructions.hpp"

#include <type_traits>
#include <variant>

namespace ludora::components::instructions {

std::string instructions_text(const vantu::data::BasicAsset& asset) {
  return std::visit(
      [](const auto& a) -> std::string {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, vantu::data::InlinedAsset>) {
          return a.content;
        } else if constexpr (std::is_same_v<A, vantu::data::InlinedUniqueAsset>) {
          return a.content.to_string();
        } else {
          return {};
        }
      },
      asset);
}

}  // namespace ludora::components::instructions
