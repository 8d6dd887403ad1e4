// The main menu: menu screen, time line, command prompt, and the commands.
#pragma once
#include <functional>

#include "door/call.h"
#include "qwk/packet.h"
#include "qwk/scan.h"
#include "reply/post_replies.h"

namespace door {

// What the loop keeps from one command to the next, for as long as it runs.
struct LoopState {
  char last_command = 0;             // first character of the last command word; 0 after an empty answer
  int last_scan_count = -1;          // messages found by the last scan of this run; -1 before it
  reply::StopPoint stopped_posting;  // where posting of a packet stopped part-way in this run
};

// Runs until call's quit_requested or ending is set (possibly zero passes).
// first_menu false: in expert mode the first prompt comes without the menu.
void command_loop(const Call& call, bool first_menu);

// The next answer of the caller, upper-cased: the first character of a word
// typed ahead at an earlier prompt, or, when none is left, show_question is
// called, a line is read and its first word taken. 0 for an empty answer.
char next_answer(const std::function<void()>& show_question);

// True when config's NOBYE disables the goodbye countdown.
bool goodbye_disabled(const records::DoorConfig& config);

// The three commands that move packets; each is a whole command of the loop.
void download_packet(const Call& call, LoopState& loop);
void upload_reply_packet(const Call& call, LoopState& loop);
void receive_pointer_file(const Call& call);
// The parts of the call that reply packets are taken in and posted with,
// told to the caller through view.
reply::ReplyCall reply_call(const Call& call, reply::PostingView& view);
// What a packet transfer reads of the call.
transfer::TransferCall transfer_call(const Call& call);
// Posts the replies of the unpacked reply packet (stop: where posting
// stopped part-way earlier in this run); the number posted and handled.
// Without memory for a reply's text the run ends (exit code 1).
uint16_t post_replies_or_end(const reply::ReplyCall& call, const reply::RepIntake& packet, reply::StopPoint& stop);

// The message scan of a packet for this caller. A failure that leaves no
// packet to build ends the run (it does not return).
qwk::ScanResult scan_for_packet(const Call& call);
// The parts of the call that the packet's files are built with, told to
// the caller through view.
qwk::PacketCall packet_call(const Call& call, qwk::PacketView& view);
// Writes CONTROL.DAT for the scanned packet; ends the run when it cannot.
void write_control_file(const Call& call, int message_count);
// Records a delivered packet in UserSettings (date, time, count) and stores
// the new conference pointers.
void record_download(const Call& call);
// The outcome of a message scan that found n: false, after telling the caller
// and the log, when there is nothing to pack (none found, or the scan was
// aborted, which also empties run's work folder, or another failure).
bool scan_found_mail(const records::RunState& run, int n);
// Takes a reply packet that came back with a download (bidirectional
// protocols), when there is one.
void take_returned_reply(const Call& call, reply::StopPoint& stop);

}  // namespace door
