// A file that appears whole or not at all: written to a temporary file in the
// target's folder and renamed over the target when complete.
#pragma once
#include <cstdio>
#include <string>

namespace recorder {

struct OutputFile {
  std::string path;       // the target
  std::string temp_path;  // where it is written meanwhile
  std::FILE* stream = nullptr;
};

// Creates the temporary file; false with a reason when the target's folder
// cannot take it.
bool open_output(OutputFile& file, const std::string& path, std::string& error);

// Closes and renames into place; false with a reason (and the temporary file
// removed) when anything of it failed to reach the disk.
bool commit_output(OutputFile& file, std::string& error);

// Closes and removes the temporary file; the target is left as it was. Does
// nothing for a file already committed or discarded, or never opened.
void discard_output(OutputFile& file);

}  // namespace recorder
