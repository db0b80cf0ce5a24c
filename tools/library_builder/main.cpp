// library_builder: turns content/ into the embedded course library, and inspects it.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "library_builder.hpp"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  // Without a folder, dot reads the sources this builder was configured with.
  if (!args.empty() && args[0] == "dot" &&
      std::all_of(args.begin() + 1, args.end(),
                  [](std::string_view a) { return a == "--courses-only"; })) {
    args.emplace_back(LUDORA_CONTENT_DIR);
  }
  std::string out;
  std::string err;
  const int status = library_builder::run(args, out, err, std::cin);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
