#pragma once
#include <filesystem>

// Runs `vastmoor test ARGS...` (argv[0] is "test"); returns the exit status.
int RunTestCommand(int argc, char** argv, const std::filesystem::path& defaultData);
