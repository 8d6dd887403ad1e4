/*
 * Turns the argument list into Options, stopping at the first fault with a message for the user.
 * Arguments are read as pairs of name and value, and addresses go through parse_endpoint. A
 * repeated --node adds a node, while for the other options the last value wins.
 */
#include "bridge/options.h"

namespace bridge {

std::optional<Endpoint> parse_endpoint(const std::string& text) {
  // The last colon splits, so the colons of a V6 address stay in the host: "[::1]:23" gives "::1"
  // and "23".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  Endpoint e{text.substr(0, colon), text.substr(colon + 1)};
  if (e.host.size() >= 2 && e.host.front() == '[' && e.host.back() == ']') e.host = e.host.substr(1, e.host.size() - 2);
  for (char c : e.port) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // "[]:23" passes the first check and is empty only once its brackets are off.
  if (e.host.empty()) return std::nullopt;
  return e;
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error) {
  Options o;
  bool listen = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a != "--listen" && a != "--node" && a != "--door" && a != "--home") {
      *error = "unknown argument " + a;
      return std::nullopt;
    }
    if (i + 1 == args.size()) {
      *error = a + " needs a value";
      return std::nullopt;
    }
    const std::string& v = args[++i];
    if (a == "--listen") {
      auto e = parse_endpoint(v);
      if (!e) {
        *error = "--listen " + v + ": not ADDR:PORT";
        return std::nullopt;
      }
      o.listen = *e;
      listen = true;
    } else if (a == "--node") {
      // The last "@" splits, so the folder's own name may contain one.
      const size_t at = v.rfind('@');
      auto e = at == std::string::npos ? std::nullopt : parse_endpoint(v.substr(at + 1));
      if (!e || at == 0) {
        *error = "--node " + v + ": not EXCHANGE_DIR@HOST:PORT";
        return std::nullopt;
      }
      o.nodes.push_back({v.substr(0, at), *e});
    } else if (a == "--door") {
      o.door = v;
    } else {
      o.home = v;
    }
  }
  // Checked after the loop, so the options may come in any order.
  if (!listen) {
    *error = "--listen is missing";
    return std::nullopt;
  }
  if (o.nodes.empty()) {
    *error = "no --node given";
    return std::nullopt;
  }
  return o;
}

}  // namespace bridge
