// What building the rest of the packet tells the caller (the new-files and
// bulletin steps, the archiver run): the door's screen implements it,
// tests record it.
#pragma once
#include <string>
#include <string_view>

namespace qwk {

class PacketView {
 public:
  virtual ~PacketView() = default;

  // Each step's progress text shows while it runs and is taken back when
  // it is done (a step that fails leaves it standing before its report).
  virtual void new_files_started() = 0;
  virtual void new_files_done() = 0;
  virtual void bulletins_started() = 0;
  virtual void bulletins_done() = 0;

  // The archiver named, with the board's identifier (the packet is
  // BBSID.QWK) and the command line as the sysop sees it; packed once it
  // has run.
  virtual void packing(std::string_view packer_name, std::string_view bbsid, const std::string& command) = 0;
  virtual void packed() = 0;

  // An error or refusal, shown and logged.
  virtual void report(const std::string& line) = 0;
  // True once the call is ending (carrier lost, time up).
  virtual bool stopping() = 0;
};

}  // namespace qwk
