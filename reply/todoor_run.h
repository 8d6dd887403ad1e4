// Carrying out the TODOOR.EXT of a reply packet: the conference changes the
// caller made in an extended (QWKE) reader.
#pragma once

#include "reply/reply_call.h"

namespace reply {

// The file's name in WorkDir, beside the message file.
inline constexpr char kToDoorFile[] = "TODOOR.EXT";

// When WorkDir holds TODOOR.EXT: switches the caller's extended packets on,
// carries out each request of the file in order by the rules of the ADD,
// DROP and RESET control messages (answers included), and logs one line
// for each of the first five lines that cannot be read and one with the
// count of the others. Returns the requests carried out.
int run_todoor_file(const ReplyCall& call);

}  // namespace reply
