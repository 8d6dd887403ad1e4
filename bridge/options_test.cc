/*
 * Runs parse_options on whole command lines, comparing the exact error text for refused ones and
 * the parsed fields for an accepted one. parse_endpoint is tested only through it.
 */
#include "bridge/options.h"

#include <gtest/gtest.h>

namespace bridge {
namespace {

TEST(OptionsTest, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    const char* error;  // empty: accepted
  };
  // Faults met while reading the arguments come before missing options: "--verbose" alone is
  // reported as unknown, not as a lack of --listen.
  const Case cases[] = {
      {{"--listen", "0.0.0.0:2323", "--node", "/srv/n1@127.0.0.1:5001"}, ""},
      {{"--listen", "[::]:23", "--node", "/a@b:1", "--node", "/c@localhost:2", "--door", "/x", "--home", "/h"}, ""},
      {{"--node", "/a@b:1"}, "--listen is missing"},
      {{"--listen", "x:1"}, "no --node given"},
      {{"--listen", "2323", "--node", "/a@b:1"}, "--listen 2323: not ADDR:PORT"},
      {{"--listen", "x:1", "--node", "/a:1"}, "--node /a:1: not EXCHANGE_DIR@HOST:PORT"},
      {{"--listen", "x:1", "--node", "@b:1"}, "--node @b:1: not EXCHANGE_DIR@HOST:PORT"},
      {{"--listen", "x:1", "--node", "/a@b:port"}, "--node /a@b:port: not EXCHANGE_DIR@HOST:PORT"},
      {{"--listen", "x:1", "--door"}, "--door needs a value"},
      {{"--verbose"}, "unknown argument --verbose"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string error;
    auto o = parse_options(c.args, &error);
    EXPECT_EQ(error, c.error);
    // Options come back exactly when no error is expected.
    EXPECT_EQ(o.has_value(), *c.error == '\0');
  }
  std::string error;
  // The first node has two "@": the last one ends the folder, leaving "/n/x@y". Leaving out --door
  // and --home shows their defaults.
  auto o = parse_options({"--listen", "[::1]:23", "--node", "/n/x@y@127.0.0.1:5001", "--node", "/m@h:2"}, &error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->listen.host, "::1");
  EXPECT_EQ(o->listen.port, "23");
  ASSERT_EQ(o->nodes.size(), 2u);
  EXPECT_EQ(o->nodes[0].exchange_dir, "/n/x@y");
  EXPECT_EQ(o->nodes[0].modem.host, "127.0.0.1");
  EXPECT_EQ(o->nodes[0].modem.port, "5001");
  EXPECT_EQ(o->door, "pelorin");
  EXPECT_EQ(o->home, "");
}

}  // namespace
}  // namespace bridge
