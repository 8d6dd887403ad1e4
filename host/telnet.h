// The telnet protocol (RFC 854) as a pure byte transformer: input from the
// caller becomes data bytes and answers to send back, output becomes what
// goes on the connection. Options follow RFC 1143, so negotiation cannot
// loop: the door agrees to what it offers itself (ECHO and SUPPRESS-GO-AHEAD
// on its side, SUPPRESS-GO-AHEAD and TERMINAL-TYPE from the caller, BINARY
// both ways) and refuses everything else; a refusal is never answered. The
// caller's terminal type (RFC 1091) is asked for once, as soon as the
// caller agrees to send it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace host::telnet {

constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;

constexpr uint8_t kOptBinary = 0;
constexpr uint8_t kOptEcho = 1;
constexpr uint8_t kOptSga = 3;
constexpr uint8_t kOptTtype = 24;
constexpr uint8_t kTtypeIs = 0;
constexpr uint8_t kTtypeSend = 1;
// RFC 1091 keeps a terminal type to 40 characters.
constexpr size_t kTtypeMax = 40;

// RFC 1143 option state of one side (no queue: the door never changes its
// mind once it has offered).
enum class OptionState : uint8_t { kNo, kYes, kWantNo, kWantYes };

// How a CR from the caller is read: the door's keys always take CR NUL and
// CR LF as one CR (Enter); a transfer program's data only while the caller
// sends text (it has not agreed to send binary).
enum class CrRule { kAlways, kUnlessBinary };

class Codec {
 public:
  // The offer made when the connection opens: WILL ECHO, WILL SGA, DO SGA,
  // WILL BINARY, DO BINARY, DO TERMINAL-TYPE. The answers are not waited for.
  std::string open();

  // Takes one chunk of the caller's bytes (any split is fine: state carries
  // over). Data bytes are appended to *data, answers to *reply.
  void decode(const uint8_t* in, size_t n, CrRule rule, std::string* data, std::string* reply);
  void decode(const std::string& in, CrRule rule, std::string* data, std::string* reply) {
    decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), rule, data, reply);
  }

  // Appends what goes on the connection for n data bytes: FFh doubled; while
  // the caller has not agreed to binary, a CR not followed by LF within the
  // chunk is sent as CR NUL.
  void encode(const uint8_t* in, size_t n, std::string* out) const;
  std::string encode(const std::string& in) const {
    std::string out;
    encode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), &out);
    return out;
  }

  // The door's side of an option (WILL/WONT) and the caller's (DO/DONT).
  OptionState ours(uint8_t option) const { return ours_[option]; }
  OptionState theirs(uint8_t option) const { return theirs_[option]; }
  // The door sends binary (the caller agreed with DO BINARY).
  bool sends_binary() const { return ours_[kOptBinary] == OptionState::kYes; }
  // The caller sends binary (it agreed with WILL BINARY).
  bool receives_binary() const { return theirs_[kOptBinary] == OptionState::kYes; }
  // In the middle of a command or subnegotiation.
  bool in_command() const { return state_ != State::kData; }
  // The terminal type the caller reported, as sent (RFC 1091 names are
  // case-insensitive); empty when none came.
  const std::string& terminal_type() const { return terminal_type_; }
  // The door asked for the terminal type and neither a refusal nor the
  // type has come yet.
  bool terminal_type_pending() const;

 private:
  enum class State : uint8_t { kData, kIac, kOption, kSb, kSbIac };
  void option(uint8_t command, uint8_t opt, std::string* reply);
  void handle_option(uint8_t command, uint8_t opt, std::string* reply);
  bool command_byte(uint8_t b);
  void subnegotiation_end();

  State state_ = State::kData;
  uint8_t command_ = 0;
  bool after_cr_ = false;
  // The body of the subnegotiation being read (the part the door reads:
  // the option, the verb and a terminal type's characters).
  std::string sb_;
  bool ttype_asked_ = false;  // SEND went out
  bool ttype_known_ = false;  // IS came back
  std::string terminal_type_;
  OptionState ours_[256] = {};
  OptionState theirs_[256] = {};
};

}  // namespace host::telnet
