/*
 * Turns a work directory that already holds the messages into a finished packet. It first checks
 * that the essential files are there, then adds the optional ones according to the caller's
 * settings, and last runs the packer over the directory. That order matters, because the packer is
 * given a pattern for the whole directory and takes what it finds at that moment. Success needs
 * both an exit code of 0 and an archive on disk; otherwise the caller is told and the result is
 * false.
 */
#include <ctime>
#include <string>
#include <vector>

#include "host/ascii_case.h"
#include "host/clock.h"
#include "host/file.h"
#include "host/fs.h"
#include "qwk/packet.h"
#include "qwk/packet_call.h"
#include "qwk/packet_files.h"
#include "records/config.h"
#include "records/dates.h"
#include "records/user_settings.h"
#include "services/report.h"
#include "services/run_program.h"
#include "services/text_table.h"
#include "spitfire/conference_table.h"
#include "spitfire/file_stamp.h"

namespace qwk {
namespace {

// The limit includes the packet name and the file pattern, so a pack command of up to five words
// keeps both.
constexpr size_t kMaxCommandWords = 7;

// WELCOME or GOODBYE: the .CLR form beside a .BBS file for a caller with
// colour, when it exists.
std::string screen_source(const char* configured, bool color) {
  std::string path = configured;
  // A configured path without .BBS in capitals is used as it stands, with or without colour.
  size_t at = path.find(".BBS");
  if (color && at != std::string::npos) {
    std::string clr = path;
    clr.replace(at, 4, ".CLR");
    if (services::file_exists(clr)) return clr;
  }
  return path;
}

void copy_screen(const PacketCall& call, const char* configured, const char* name) {
  // An empty setting means that no such screen is configured, and nothing is copied.
  if (configured[0] == '\0') return;
  services::copy_file(screen_source(configured, call.color), call.work_file(name), false, call.multi_node);
}

int pack_format(const records::UserSettings& user) {
  // The format is stored as a digit character: '2' gives 2, and anything outside '1' to '3' falls
  // back to the first packer.
  char f = user.pack_format;
  return f >= '1' && f <= '3' ? f - '0' : 1;
}

}  // namespace

// The offset is the conference number itself, so a flag for conference 5 puts FFh at offset 5.
// Offset 0 belongs to no conference here and stays zero.
std::vector<uint8_t> net_flags_bytes(const spitfire::ConferenceTable& table) {
  std::vector<uint8_t> out(256, 0);
  for (int n = 1; n <= 255; ++n) out[n] = table.net_flags[n] ? 0xFF : 0x00;
  return out;
}

std::vector<ToReaderArea> toreader_areas(const records::DoorConfig& config, const spitfire::ConferenceTable& table,
                                         const records::UserSettings& user) {
  std::vector<ToReaderArea> areas;
  // The second bound keeps k within the table's limit, whatever count the table carries.
  for (int k = 0; k < table.conference_count && k < spitfire::kMaxConferences; ++k) {
    const spitfire::ConferenceEntry& e = table.entries[k];
    if (e.name[0] == '\0') continue;
    // Entries count from 0 and conferences from 1. Unnamed entries are skipped without closing the
    // gap, so entries[4] is conference 5 even when entries[3] has no name.
    const int n = k + 1;
    areas.push_back({n, records::get_scan_mode(user, n), records::forced_conference(config, n), e.echo_flag != 0,
                     e.public_flag != 0});
  }
  return areas;
}

bool news_is_new(const std::string& news_path, const char* last_packet_date) {
  const spitfire::FileStamp stamp = spitfire::file_stamp(news_path);
  if (stamp.failure != spitfire::StampFailure::kNone)
    services::local_console(spitfire::stamp_failure_text(stamp.failure));
  // Dropping the last two digits leaves a number comparable with yymmdd: 24031507 becomes 240315.
  // News dated the same day as the last packet counts as new, since a whole-day comparison cannot
  // tell which came first.
  long file_day = stamp.value / 100;
  return file_day >=
         records::yymmdd_value(std::string_view(last_packet_date, sizeof records::UserSettings::last_packet_date));
}

std::vector<std::string> pack_arguments(const std::string& pack_command, const std::string& packet,
                                        const std::string& files) {
  // The command is split before the two paths are added, so a space in either path does not break
  // it into more words.
  std::vector<std::string> argv = services::split_command(pack_command);
  argv.push_back(packet);
  argv.push_back(files);
  if (argv.size() > kMaxCommandWords) argv.resize(kMaxCommandWords);
  return argv;
}

bool assemble_packet(const PacketCall& call) {
  const records::UserSettings& user = call.user;
  const std::string bbs_id = call.setting(records::kBbsId);
  // A packet without its messages, its control file or the caller's
  // pointers (not written: a full disk) would be taken for a whole one.
  for (const std::string& name : {std::string("MESSAGES.DAT"), std::string("CONTROL.DAT"), bbs_id + ".PNT"}) {
    if (!host::file_exists(call.work_file(name))) {
      call.view.report(services::text(records::kTextPacketNotMade));
      return false;
    }
  }
  const bool shared = call.multi_node;
  services::copy_file(call.home_file("PELORIN.ID"), call.work_file("DOOR.ID"), true, shared);

  if (call.network_user) {
    std::vector<uint8_t> flags = net_flags_bytes(call.table);
    host::write_file(call.work_file("NETFLAGS.DAT"),
                     std::string_view(reinterpret_cast<const char*>(flags.data()), flags.size()));
  }

  // Readers learn from this file that the packet is an extended one.
  const std::string toreader = call.work_file("TOREADER.EXT");
  if (records::qwke(user)) {
    host::write_file(toreader, toreader_text(toreader_areas(call.config, call.table, user)));
  } else {
    // A file left in the work directory would be packed with the rest and make an ordinary packet
    // look extended.
    host::remove_file(toreader);
  }

  if (records::include_welcome(user)) copy_screen(call, call.setting(records::kWelcome), "WELCOME");
  if (records::include_goodbye(user)) copy_screen(call, call.setting(records::kGoodbye), "GOODBYE");

  const char* news = call.setting(records::kNews);
  if (news[0] != '\0' && services::file_exists(news)) {
    // With any setting other than NEW, the news goes into every packet, whatever its date.
    bool only_new = host::equal_ignoring_case(call.setting(records::kAddNews), "NEW");
    if (!only_new || news_is_new(news, user.last_packet_date))
      services::copy_file(news, call.work_file("NEWS"), true, shared);
  }

  const int format = pack_format(user);
  const std::string packet = call.work_file(bbs_id + ".QWK");
  // The pattern is passed on as text; nothing here expands it.
  const std::string files = call.work_file("*.*");
  const std::string pack_command = records::packer_pack_command(call.config, format);

  call.view.packing(records::packer_name(call.config, format), bbs_id, pack_command + " " + packet + " " + files);
  const services::ProgramCall program{
      .user_name = call.user_name, .work_dir = call.work_dir, .drop_path = call.drop_path};
  const int code = services::run_program(call.config, program, pack_arguments(pack_command, packet, files));
  // Called before the result is looked at, so each packing() is followed by packed() even when the
  // packer fails.
  call.view.packed();

  // A packer that failed (a full disk) may leave a partial archive behind;
  // sent, it would pass for the caller's mail and the pointers would move.
  if (code == 0 && host::file_exists(packet)) return true;
  host::remove_file(packet);
  call.view.report(services::text(records::kTextPacketNotMade));
  return false;
}

}  // namespace qwk
