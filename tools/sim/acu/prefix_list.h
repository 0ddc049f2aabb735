#pragma once
// Option values that name commands: comma-separated prefixes.

#include <string>
#include <vector>

namespace tarv::sim {

std::vector<std::string> split_list(const std::string& text, char separator = ',');

}  // namespace tarv::sim
