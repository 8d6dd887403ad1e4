#include "records/config.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/testing/temp_dir.h"

namespace records {
namespace {

DoorConfig parsed(const std::string& text) {
  DoorConfig c;
  config_defaults(c);
  parse_config_text(c, text);
  return c;
}

TEST(ConfigTest, EmptyFileKeepsEveryDefault) {
  DoorConfig c = parsed("");
  EXPECT_STREQ(c.setting[kBbsName], "BBSNAME ");
  EXPECT_STREQ(c.setting[kBbsCity], "BBSCITY ");
  EXPECT_STREQ(c.setting[kBbsPhone], "BBSPHONE");
  EXPECT_STREQ(c.setting[kSysopName], "SYSOPNOM");
  EXPECT_STREQ(c.setting[kPriority], "NO");
  EXPECT_STREQ(c.setting[kBbsId], "BBSID");
  EXPECT_STREQ(c.setting[kWelcome], "WELCOME");
  EXPECT_STREQ(c.setting[kNews], "NEWS");
  EXPECT_STREQ(c.setting[kGoodbye], "GOODBYE");
  EXPECT_STREQ(c.setting[kAddNews], "NEW");
  EXPECT_STREQ(c.setting[kDupCheck], "YES");
  EXPECT_STREQ(c.setting[kLocalDir], "C:\\");
  for (Setting s : {kWorkDir, kForced, kDefault, kSpeed, kLog, kDontPost, kNoBye, kSwap, kHangup, kAfter}) {
    EXPECT_STREQ(c.setting[s], "") << s;
  }
  EXPECT_STREQ(c.packer[0], "ZIP");
  EXPECT_STREQ(c.packer[1], "PKZIP -A");
  EXPECT_STREQ(c.packer[2], "PKUNZIP -O");
  for (int i = 3; i < kPackerCount; ++i) EXPECT_STREQ(c.packer[i], "") << i;
  EXPECT_TRUE(c.loaded);
}

struct LineCase {
  const char* text;
  Setting setting;
  const char* expected;
};

TEST(ConfigTest, KeywordRules) {
  const LineCase cases[] = {
      {"bbsid=MYBBS\n", kBbsId, "MYBBS"},    // keywords ignore case
      {"BBSID=MY BBS\n", kBbsId, "MY"},      // one word
      {"BBSID=  MY BBS\n", kBbsId, "  MY"},  // leading blanks stay
      {"WORKDIR=/srv/work extra\n", kWorkDir, "/srv/work"},
      {"LOCALDIR=\n", kLocalDir, ""},                            // second list takes empty values
      {"LOCALDIR\n", kLocalDir, ""},                             // no "=": empty value
      {"BBSNAME=\n", kBbsName, "BBSNAME "},                      // first list ignores empty values
      {"BBSNAME=Night Owl BBS \n", kBbsName, "Night Owl BBS "},  // stored as written
      {"BBSNAME  =Owl\n", kBbsName, "Owl"},                      // trailing blanks of the keyword
      {" BBSNAME=Owl\n", kBbsName, "BBSNAME "},                  // a leading blank is no keyword
      {"DUPCHECK=no\n", kDupCheck, "NO"},                        // upper-cased
      {"NOBYE=yes\n", kNoBye, "yes"},                            // not upper-cased
      {"PRIORITY=yes\n", kPriority, "yes"},
      {"NEWS=BULL.TXT\n", kNews, "BULL.TXT"},
      {"NEWS=BULL.TXT\n", kAddNews, "NEW"},  // ADDNEWS untouched
      {"ADDNEWS=new\n", kAddNews, "new"},
      {"; BBSID=COMMENT\n", kBbsId, "BBSID"},     // comment lines match nothing
      {"BBSID=ONE\nBBSID=TWO\n", kBbsId, "TWO"},  // the last line wins
      {"BBSID=CRLF\r\nLOG=x.log\r\n", kBbsId, "CRLF"},
      {"BBSID=CRLF\r\nLOG=x.log\r\n", kLog, "x.log"},
      {"LOG=last.log", kLog, "last.log"},  // last line without line end
      {"AFTER=chk %F% now\n", kAfter, "chk %F% now"},
      {"BBSID=A=B\n", kBbsId, "A=B"},  // value after the first "="
  };
  for (const LineCase& c : cases) {
    DoorConfig cfg = parsed(c.text);
    EXPECT_STREQ(cfg.setting[c.setting], c.expected) << c.text;
  }
}

TEST(ConfigTest, PackerFieldsTakeEmptyValues) {
  DoorConfig c = parsed("PACK2=ARJ\nPACK2QWK=arj a\nPACK2REP=arj e\nPACK1=\n");
  EXPECT_STREQ(c.packer[0], "");
  EXPECT_STREQ(c.packer[3], "ARJ");
  EXPECT_STREQ(c.packer[4], "arj a");
  EXPECT_STREQ(c.packer[5], "arj e");
}

TEST(ConfigTest, OverlongValuesAreCutToTheirField) {
  std::string sixty_five(65, 'x');
  DoorConfig c = parsed("BBSNAME=" + sixty_five + "\nPACK1QWK=" + sixty_five + "\n");
  EXPECT_EQ(std::string(c.setting[kBbsName]), std::string(59, 'x'));
  EXPECT_STREQ(c.setting[kBbsCity], "BBSCITY ");  // nothing spilled into the next field
  EXPECT_EQ(std::string(c.packer[1]), std::string(49, 'x'));
  EXPECT_STREQ(c.packer[2], "PKUNZIP -O");
}

TEST(ConfigTest, LongLineIsReadAsSeveralLines) {
  // 79 characters make one line; the rest of the line is read as the next.
  std::string line = "; " + std::string(77, '-') + "BBSID=TAIL\n";
  EXPECT_STREQ(parsed(line).setting[kBbsId], "TAIL");
  // 79 characters exactly followed by the line end stay one line.
  std::string exact = "BBSNAME=" + std::string(71, 'n') + "\nBBSID=NEXT\n";
  DoorConfig c = parsed(exact);
  EXPECT_EQ(std::string(c.setting[kBbsName]), std::string(59, 'n'));
  EXPECT_STREQ(c.setting[kBbsId], "NEXT");
}

// What the door would not take whole, line by line: values past their
// field (one-word settings after their cut) and lines past the line buffer
// of a known keyword; comments, unknown keywords and values that fit pass.
TEST(ConfigTest, CutSettingsNameEachLineTheDoorCuts) {
  const std::string text = "; " + std::string(90, '-') + "\r\n" +                   // 1 a long comment
                           "BBSNAME=" + std::string(59, 'n') + "\r\n" +             // 2 fits
                           "bbscity=" + std::string(60, 'c') + "\r\n" +             // 3 cut
                           "LOCALDIR=/srv/qwk/ " + std::string(55, 'x') + "\r\n" +  // 4 one word: fits
                           "PACK2QWK=" + std::string(50, 'z') + "\r\n" +            // 5 cut at 49
                           "AFTER=" + std::string(74, 'a') + "\r\n" +               // 6 80 characters
                           "NOSUCH=" + std::string(90, 'q') + "\r\n";               // 7 unknown
  const std::vector<CutSetting> cuts = cut_settings(text);
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_EQ(cuts[0].line, 3);
  EXPECT_EQ(cuts[0].keyword, "BBSCITY");
  EXPECT_EQ(cuts[0].value_length, 60u);
  EXPECT_EQ(cuts[0].kept, std::string(59, 'c'));
  EXPECT_FALSE(cuts[0].long_line);
  EXPECT_EQ(cuts[1].line, 5);
  EXPECT_EQ(cuts[1].room, 49u);
  EXPECT_EQ(cuts[2].line, 6);
  EXPECT_TRUE(cuts[2].long_line);
  EXPECT_EQ(cuts[2].line_length, 80u);
}

}  // namespace
}  // namespace records
