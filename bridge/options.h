// The bridge's command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace bridge {

struct Endpoint {
  std::string host;
  std::string port;
};

struct Node {
  std::string exchange_dir;  // the host folder the board's PELDOOR.BAT writes to
  Endpoint modem;            // the emulator's modem port for this node
};

struct Options {
  Endpoint listen;
  std::vector<Node> nodes;
  std::string door = "pelorin";
  std::string home;  // empty: the current directory
};

// "HOST:PORT" or "[V6ADDR]:PORT"; nullopt when either part is missing.
std::optional<Endpoint> parse_endpoint(const std::string& text);

// The options of args (without the program name); nullopt with *error set
// when they are wrong or incomplete.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error);

inline constexpr char kUsage[] =
    "usage: pelorin-bridge --listen ADDR:PORT --node EXCHANGE_DIR@HOST:PORT... [--door PROGRAM] [--home DIR]\n";

}  // namespace bridge
