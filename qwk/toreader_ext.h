// TOREADER.EXT of an extended (QWKE) packet: how the caller reads each
// selected conference, so the reader can show and change it offline.
#pragma once
#include <span>
#include <string>

namespace qwk {

struct ToReaderArea {
  int number = 0;            // conference number
  int scan_mode = 0;         // 0 none, 1 all, 2 to the caller, 3 to the caller and to All
  bool forced = false;       // listed in FORCED: the caller cannot drop it
  bool echo = false;         // echo_flag: messages go out to a network
  bool public_only = false;  // public_flag: no private messages
};

// One "AREA n flags" line (CR LF) for every area with a scan mode, in the
// order given: "a", "p" or "g" for modes 1-3, then "F" when forced, "E" or
// "L" for echoed or local, "O" or "X" for public only or public and private.
std::string toreader_text(std::span<const ToReaderArea> areas);

}  // namespace qwk
