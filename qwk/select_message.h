// Which messages of a conference go to the caller: the rules of the scan
// modes, private mail, the caller's own messages and network echoes, decided
// from a header alone.
#pragma once
#include <cstdint>
#include <string_view>

#include "spitfire/message_base.h"

namespace qwk {

// What the caller and the conference bring to the choice.
struct SelectionRules {
  std::string_view caller_name;  // user_name of the session
  int scan_mode = 1;             // 1 all, 2 to the caller, 3 to the caller and to "All "
  bool include_own = true;       // the caller's own messages are wanted
  bool sysop = false;            // the caller's level reaches the sysop level
  bool network = false;          // the conference is marked in net_flags
};

enum class Choice : uint8_t {
  kTaken,      // readable by the caller under the scan mode
  kTakenEcho,  // a network echo without poster mark: taken whatever the mode
  kDeleted,
  kPrivate,           // private, neither to nor from the caller, who is no sysop
  kNotToCaller,       // scan mode 2, addressed to someone else
  kNotToCallerOrAll,  // scan mode 3, addressed neither to the caller nor to "All "
  kOwnMessage,        // from the caller, who does not want own messages
  kOwnUpload,         // a network echo the caller uploaded (the poster mark is the caller's)
};

struct Selection {
  Choice choice = Choice::kTaken;
  bool to_caller = false;  // addressed to the caller (ignoring case)

  bool taken() const { return choice == Choice::kTaken || choice == Choice::kTakenEcho; }
};

// The decision for one message header. Allocates nothing: it runs for every
// header the scan reads.
Selection select_message(const spitfire::MessageHeaderRecord& h, const SelectionRules& rules);

}  // namespace qwk
