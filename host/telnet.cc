#include "host/telnet.h"

namespace host::telnet {
namespace {

constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;

// What the door agrees to on its own side and from the caller.
bool we_will(uint8_t opt) { return opt == kOptEcho || opt == kOptSga || opt == kOptBinary; }
bool we_accept(uint8_t opt) { return opt == kOptSga || opt == kOptBinary || opt == kOptTtype; }

void put(std::string* out, uint8_t command, uint8_t opt) {
  out->push_back(static_cast<char>(kIac));
  out->push_back(static_cast<char>(command));
  out->push_back(static_cast<char>(opt));
}

}  // namespace

std::string Codec::open() {
  std::string out;
  for (uint8_t opt : {kOptEcho, kOptSga}) {
    ours_[opt] = OptionState::kWantYes;
    put(&out, kWill, opt);
  }
  theirs_[kOptSga] = OptionState::kWantYes;
  put(&out, kDo, kOptSga);
  ours_[kOptBinary] = OptionState::kWantYes;
  put(&out, kWill, kOptBinary);
  theirs_[kOptBinary] = OptionState::kWantYes;
  put(&out, kDo, kOptBinary);
  theirs_[kOptTtype] = OptionState::kWantYes;
  put(&out, kDo, kOptTtype);
  return out;
}

bool Codec::terminal_type_pending() const {
  const OptionState st = theirs_[kOptTtype];
  return st == OptionState::kWantYes || (st == OptionState::kYes && !ttype_known_);
}

void Codec::subnegotiation_end() {
  // IS from a caller who agreed to send it; anything else is dropped.
  if (sb_.size() < 2 || static_cast<uint8_t>(sb_[0]) != kOptTtype || static_cast<uint8_t>(sb_[1]) != kTtypeIs) return;
  if (theirs_[kOptTtype] != OptionState::kYes) return;
  terminal_type_ = sb_.substr(2);
  ttype_known_ = true;
}

// RFC 1143 without the queue: the door only ever asks to enable, so the
// WantNo states are reached by no request of its own and are left as the
// RFC says (the answer to a request it never made).
void Codec::option(uint8_t command, uint8_t opt, std::string* reply) {
  handle_option(command, opt, reply);
  // The type is asked for once per connection, when the caller first agrees.
  if (opt == kOptTtype && theirs_[kOptTtype] == OptionState::kYes && !ttype_asked_) {
    ttype_asked_ = true;
    reply->push_back(static_cast<char>(kIac));
    reply->push_back(static_cast<char>(kSb));
    reply->push_back(static_cast<char>(kOptTtype));
    reply->push_back(static_cast<char>(kTtypeSend));
    reply->push_back(static_cast<char>(kIac));
    reply->push_back(static_cast<char>(kSe));
  }
}

void Codec::handle_option(uint8_t command, uint8_t opt, std::string* reply) {
  const bool his_side = command == kWill || command == kWont;
  OptionState& st = his_side ? theirs_[opt] : ours_[opt];
  const bool enable = command == kWill || command == kDo;
  const uint8_t agree = his_side ? kDo : kWill;
  const uint8_t refuse = his_side ? kDont : kWont;
  if (enable) {
    switch (st) {
      case OptionState::kNo:
        if (his_side ? we_accept(opt) : we_will(opt)) {
          st = OptionState::kYes;
          put(reply, agree, opt);
        } else {
          put(reply, refuse, opt);
        }
        break;
      case OptionState::kYes:
        break;
      case OptionState::kWantNo:
        st = OptionState::kNo;
        break;
      case OptionState::kWantYes:
        st = OptionState::kYes;
        break;
    }
    return;
  }
  switch (st) {
    case OptionState::kNo:
      break;
    case OptionState::kYes:
      st = OptionState::kNo;
      put(reply, refuse, opt);
      break;
    case OptionState::kWantNo:
    case OptionState::kWantYes:
      st = OptionState::kNo;
      break;
  }
}

// The byte after an IAC in the data stream; true when it is a data byte
// (IAC IAC).
bool Codec::command_byte(uint8_t b) {
  if (b == kIac) {
    state_ = State::kData;
    return true;
  }
  if (b == kWill || b == kWont || b == kDo || b == kDont) {
    command_ = b;
    state_ = State::kOption;
  } else if (b == kSb) {
    state_ = State::kSb;
    sb_.clear();
  } else {
    state_ = State::kData;  // NOP, GA, AYT, a stray SE...: taken out
  }
  return false;
}

void Codec::decode(const uint8_t* in, size_t n, CrRule rule, std::string* data, std::string* reply) {
  const bool cr_rule = rule == CrRule::kAlways || !receives_binary();
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
          break;
        }
        if (after_cr_ && cr_rule && (b == 0 || b == kLf)) {
          after_cr_ = false;
          break;
        }
        after_cr_ = b == kCr;
        data->push_back(static_cast<char>(b));
        break;
      case State::kIac:
        if (command_byte(b)) {
          after_cr_ = false;
          data->push_back(static_cast<char>(kIac));
        }
        break;
      case State::kOption:
        option(command_, b, reply);
        state_ = State::kData;
        break;
      case State::kSb:
        if (b == kIac) {
          state_ = State::kSbIac;
        } else if (sb_.size() < kTtypeMax + 2) {
          sb_.push_back(static_cast<char>(b));  // a longer body is cut, not kept whole
        }
        break;
      case State::kSbIac:
        if (b == kSe) {
          state_ = State::kData;
          subnegotiation_end();
        } else if (b == kIac) {
          state_ = State::kSb;  // an FFh inside the subnegotiation
          if (sb_.size() < kTtypeMax + 2) sb_.push_back(static_cast<char>(kIac));
        } else {
          // Any other command ends a subnegotiation whose SE was lost, and
          // is taken as that command (b is not IAC here, so no data).
          command_byte(b);
        }
        break;
    }
  }
}

void Codec::encode(const uint8_t* in, size_t n, std::string* out) const {
  const bool text = !sends_binary();
  out->reserve(out->size() + n + n / 8 + 2);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = in[i];
    out->push_back(static_cast<char>(b));
    if (b == kIac) {
      out->push_back(static_cast<char>(kIac));
    } else if (b == kCr && text && (i + 1 == n || in[i + 1] != kLf)) {
      out->push_back('\0');
    }
  }
}

}  // namespace host::telnet
