// SPDX-License-Identifier: BSD-2-Clause
// The NTRIP client's parts that need no caster: sourcetable lines, the
// answer reader (status, headers, chunks), addresses, requests, Base64.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ntrip/Caster.h"
#include "ntrip/Response.h"
#include "ntrip/Sourcetable.h"

namespace gnssrec::tool::ntrip {
namespace {

TEST(Sourcetable, EntriesWithTheirFieldsNamed) {
  Json e;
  std::string error;
  ASSERT_TRUE(ParseSourcetableLine(
      "STR;MUC0;Munich;RTCM 3.3;1005(10),1077(1);2;GPS+GLO;EUREF;DEU;48.15;"
      "11.57;1;0;Trimble;none;B;N;9600;misc;with;semicolons",
      7, e, error))
      << error;
  EXPECT_EQ(e["line"], 7);
  EXPECT_EQ(e["type"], "STR");
  EXPECT_EQ(e["mountpoint"], "MUC0");
  EXPECT_EQ(e["identifier"], "Munich");
  EXPECT_EQ(e["format"], "RTCM 3.3");
  EXPECT_EQ(e["format_details"], "1005(10),1077(1)");
  EXPECT_EQ(e["carrier"], 2);
  EXPECT_EQ(e["nav_system"], "GPS+GLO");
  EXPECT_EQ(e["country"], "DEU");
  EXPECT_EQ(e["latitude"], 48.15);
  EXPECT_EQ(e["longitude"], 11.57);
  EXPECT_EQ(e["nmea"], 1);
  EXPECT_EQ(e["solution"], 0);
  EXPECT_EQ(e["authentication"], "B");
  EXPECT_EQ(e["bitrate"], 9600);
  EXPECT_EQ(e["misc"], "misc;with;semicolons");

  ASSERT_TRUE(ParseSourcetableLine(
      "CAS;caster.example;2101;Example;Operator;0;DEU;48.1;11.5;0.0.0.0;0;"
      "http://example",
      1, e, error))
      << error;
  EXPECT_EQ(e["host"], "caster.example");
  EXPECT_EQ(e["port"], 2101);
  EXPECT_EQ(e["fallback_port"], 0);
  EXPECT_EQ(e["misc"], "http://example");

  ASSERT_TRUE(ParseSourcetableLine(
      "NET;EUREF;BKG;B;N;http://net;http://str;mailto:reg", 2, e, error))
      << error;
  EXPECT_EQ(e["identifier"], "EUREF");
  EXPECT_EQ(e["web_reg"], "mailto:reg");
  EXPECT_FALSE(e.contains("misc"));  // left out: the one field that may be
}

TEST(Sourcetable, MalformedLinesSayWhy) {
  struct Case {
    const char* line;
    const char* error;
  };
  const Case cases[] = {
      {"STR;MUC0;Munich;RTCM 3.3", "STR has 3 fields, needs at least 17"},
      {"CAS;host;2101", "CAS has 2 fields, needs at least 10"},
      {"NET", "NET has 0 fields, needs at least 7"},
      {"XYZ;a;b", "unknown entry type \"XYZ\" (not STR, CAS or NET)"},
      {"STR;M;I;F;D;two;GPS;N;DEU;48;11;1;0;G;none;B;N;9600",
       "carrier \"two\" is not a whole number"},
      {"STR;M;I;F;D;2;GPS;N;DEU;north;11;1;0;G;none;B;N;9600",
       "latitude \"north\" is not a number"},
      {"CAS;host;port;I;O;0;DEU;48;11;h;0",
       "port \"port\" is not a whole number"},
  };
  for (const Case& c : cases) {
    Json e;
    std::string error;
    EXPECT_FALSE(ParseSourcetableLine(c.line, 1, e, error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
  Json e;
  std::string error;
  EXPECT_FALSE(ParseSourcetableLine(
      "STR;" + std::string(kMaxSourcetableLine, 'x'), 1, e, error));
}

TEST(Sourcetable, LinesWrittenBackAsTheyWere) {
  for (const char* line :
       {"STR;MUC0;Munich;RTCM 3.3;1005(10);2;GPS;EUREF;DEU;48.15;11.57;1;0;"
        "Trimble;none;B;N;9600;",
        "STR;M;I;F;D;0;GPS;N;DEU;-33.5;-70.25;0;0;G;none;N;N;0",
        "CAS;caster.example;2101;Example;Op;0;DEU;48.1;11.5;0.0.0.0;0;misc",
        "NET;EUREF;BKG;B;N;http://net;http://str;mailto:reg"}) {
    Json e;
    std::string error;
    ASSERT_TRUE(ParseSourcetableLine(line, 1, e, error)) << line << error;
    EXPECT_EQ(SourcetableLine(e), line);
  }
}

// Feeds `answer` whole and one byte at a time; both must read the same.
struct Read {
  Response response;
  std::string body;
};
std::vector<Read> ReadBothWays(const std::string& answer, bool end = false) {
  std::vector<Read> reads(2);
  reads[0].response.Feed(answer, reads[0].body);
  for (char c : answer)
    reads[1].response.Feed(std::string(1, c), reads[1].body);
  if (end) {
    for (Read& r : reads) r.response.End();
  }
  return reads;
}

TEST(Response, VersionOneStreamAndSourcetable) {
  for (const Read& r : ReadBothWays("ICY 200 OK\r\n\xD3\x00\x01Z")) {
    EXPECT_EQ(r.response.kind(), Response::Kind::kStream);
    EXPECT_EQ(r.response.version(), "1");
    EXPECT_EQ(r.body, "\xD3\x00\x01Z");
  }
  const std::string table =
      "SOURCETABLE 200 OK\r\nServer: test\r\nContent-Type: text/plain\r\n"
      "Content-Length: 21\r\n\r\nSTR;x\r\nENDSOURCETABLE\r\nextra";
  for (const Read& r : ReadBothWays(table)) {
    EXPECT_EQ(r.response.kind(), Response::Kind::kSourcetable);
    EXPECT_EQ(r.response.Header("server"), "test");
    EXPECT_EQ(r.body, "STR;x\r\nENDSOURCETABLE");  // Content-Length bytes
    EXPECT_TRUE(r.response.complete());
  }
}

// An NTRIP 2.0 answer as the protocol lays it out: HTTP/1.1, the version
// header, gnss/data in chunks (with an extension and a trailer). No caster
// that speaks version 2 is packaged, so this exchange is written out here.
const char kVersionTwoAnswer[] =
    "HTTP/1.1 200 OK\r\n"
    "Ntrip-Version: Ntrip/2.0\r\n"
    "Server: NTRIP Caster 2.0\r\n"
    "Content-Type: gnss/data\r\n"
    "Transfer-Encoding: chunked\r\n"
    "\r\n"
    "5\r\nhello\r\n"
    "1a;name=value\r\nabcdefghijklmnopqrstuvwxyz\r\n"
    "0\r\n"
    "Trailer: x\r\n"
    "\r\n";

TEST(Response, VersionTwoChunkedStream) {
  for (const Read& r : ReadBothWays(kVersionTwoAnswer)) {
    EXPECT_EQ(r.response.kind(), Response::Kind::kStream);
    EXPECT_EQ(r.response.version(), "2");
    EXPECT_TRUE(r.response.chunked());
    EXPECT_EQ(r.body, "helloabcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(r.response.complete());
  }
  const std::string table =
      "HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\n"
      "Content-Type: gnss/sourcetable\r\nTransfer-Encoding: chunked\r\n\r\n"
      "6\r\nSTR;x\n\r\n0\r\n\r\n";
  for (const Read& r : ReadBothWays(table)) {
    EXPECT_EQ(r.response.kind(), Response::Kind::kSourcetable);
    EXPECT_EQ(r.body, "STR;x\n");
  }
}

TEST(Response, RefusalsAndBrokenAnswers) {
  // A version 1 caster closes right after the status line.
  for (const Read& r : ReadBothWays("HTTP/1.0 401 Unauthorized\r\n", true)) {
    EXPECT_EQ(r.response.kind(), Response::Kind::kRefused);
    EXPECT_EQ(r.response.status(), 401);
    EXPECT_EQ(r.response.reason(), "Unauthorized");
  }
  struct Case {
    std::string answer;
    const char* error;
  };
  const Case cases[] = {
      {"SSH-2.0-OpenSSH_9.2\r\n",
       "not an NTRIP answer: \"SSH-2.0-OpenSSH_9.2\""},
      {"HTTP/1.1 2000 OK\r\n", "not an NTRIP answer: \"HTTP/1.1 2000 OK\""},
      {"ICY\r\n", "not an NTRIP answer: \"ICY\""},
      {std::string(Response::kMaxLine + 1, 'x'),
       "not an NTRIP answer (no status line in the first 8192 bytes)"},
      {"HTTP/1.1 200 OK\r\n" + std::string(Response::kMaxLine + 1, 'h'),
       "a header line of more than 8192 bytes"},
      {"HTTP/1.1 200 OK\r\nno colon here\r\n",
       "a header line without a name: \"no colon here\""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       "a broken chunk size \"zz\""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n123456789\r\n",
       "a broken chunk size \"123456789\""},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n",
       "a chunk longer than its size"},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
       "Content-Length \"-1\" is not a number"},
  };
  for (const Case& c : cases) {
    for (const Read& r : ReadBothWays(c.answer)) {
      EXPECT_EQ(r.response.kind(), Response::Kind::kBroken)
          << c.answer.substr(0, 40);
      EXPECT_EQ(r.response.error(), c.error) << c.answer.substr(0, 40);
    }
  }
  std::string many = "HTTP/1.1 200 OK\r\n";
  for (size_t i = 0; i <= Response::kMaxHeaders; ++i) many += "X: y\r\n";
  for (const Read& r : ReadBothWays(many)) {
    EXPECT_EQ(r.response.error(), "more than 100 header lines");
  }
}

TEST(Address, FormsAndRefusals) {
  struct Case {
    const char* url;
    const char* host;
    int port;
    const char* mountpoint;
    const char* user;
  };
  const Case good[] = {
      {"ntrip://caster.example/MUC0", "caster.example", 2101, "MUC0", ""},
      {"http://127.0.0.1:2102/", "127.0.0.1", 2102, "", ""},
      {"caster.example:80", "caster.example", 80, "", ""},
      {"ntrip://rover7@caster.example:2101/VRS", "caster.example", 2101, "VRS",
       "rover7"},
  };
  for (const Case& c : good) {
    Address a;
    std::string error;
    ASSERT_TRUE(ParseAddress(c.url, a, error)) << c.url << ": " << error;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.mountpoint, c.mountpoint) << c.url;
    EXPECT_EQ(a.user, c.user) << c.url;
  }
  for (const char* url :
       {"ntrip://user:pass@host/M", "ftp://host/M", "host:0/M", "host:65536/M",
        "host:/M", "host:21x/M", "/M", "ntrip://ho st/M", "host/MO UNT"}) {
    Address a;
    std::string error;
    EXPECT_FALSE(ParseAddress(url, a, error)) << url;
    EXPECT_FALSE(error.empty()) << url;
    EXPECT_EQ(error.find("pass@"), std::string::npos) << url;
  }
}

TEST(Request, VersionOneAndTwo) {
  Address a;
  std::string error;
  ASSERT_TRUE(ParseAddress("ntrip://caster.example:2101/MUC0", a, error));
  const Credentials who{"rover", "secret"};
  const std::string gga =
      "$GPGGA,120000.00,4800.0,N,01100.0,E,1,8,1.0,500,M,0,M,,*4A\r\n";
  const std::string v1 = Request(a, who, 1, gga);
  EXPECT_EQ(v1.rfind("GET /MUC0 HTTP/1.0\r\n", 0), 0u) << v1;
  EXPECT_NE(v1.find("\r\nUser-Agent: NTRIP gnssrec/"), std::string::npos);
  EXPECT_NE(v1.find("\r\nAuthorization: Basic cm92ZXI6c2VjcmV0\r\n"),
            std::string::npos);
  EXPECT_EQ(v1.find("Ntrip-Version"), std::string::npos);
  EXPECT_EQ(v1.substr(v1.size() - gga.size() - 4), "\r\n\r\n" + gga);

  const std::string v2 = Request(a, who, 2, gga);
  EXPECT_EQ(v2.rfind("GET /MUC0 HTTP/1.1\r\n", 0), 0u) << v2;
  EXPECT_NE(v2.find("\r\nHost: caster.example:2101\r\n"), std::string::npos);
  EXPECT_NE(v2.find("\r\nNtrip-Version: Ntrip/2.0\r\n"), std::string::npos);
  EXPECT_NE(v2.find("\r\nNtrip-GGA: $GPGGA,120000.00,"), std::string::npos);
  EXPECT_EQ(v2.substr(v2.size() - 4), "\r\n\r\n");  // the GGA in the header

  EXPECT_EQ(Request(a, Credentials{}, 1, "").find("Authorization"),
            std::string::npos);
}

TEST(Base64, KnownAnswers) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(Base64(in), out) << in;
  EXPECT_EQ(Base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

}  // namespace
}  // namespace gnssrec::tool::ntrip
