// What the message scan hands the new-files and bulletin scans: where they
// read and write, and how they learn that the call is ending.
#pragma once
#include <functional>
#include <string>

namespace spitfire {

struct FileScanDirs {
  std::string gen_dir;      // the BBS's, where SFFAREA.DAT lies
  std::string work_dir;     // WorkDir: NEWFILES.DAT, BLT-1.n and the lists' work copies
  bool multi_node = false;  // lists are read from a work copy; copies are made in shared mode
};

// True once the call is ending (carrier lost, time used up): a scan that
// goes through many files stops at its next step.
using StopCheck = std::function<bool()>;

}  // namespace spitfire
