// SPDX-License-Identifier: BSD-2-Clause
// The session report opened by headless Chromium, and the progress line seen
// through a terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/Tool.h"

namespace {

using namespace gnssrec::testing;  // the shell, the tool, scratch files

// Where the page draws the track, in CSS pixels of the screenshot.
constexpr int kTrackLeft = 17, kTrackTop = 57, kTrackWidth = 640,
              kTrackHeight = 480;

struct Rendered {
  bool ok = false;
  std::string console;      // every console message of the page
  size_t track_pixels = 0;  // coloured pixels in the track area
};

// Opens `html` in headless Chromium, screenshots it and counts the pixels of
// the track area that are neither white nor grey.
Rendered Render(const std::string& html) {
  Rendered r;
  const std::string profile = ScratchPath("chromium-profile");
  const std::string png = ScratchPath("shot.png"),
                    ppm = ScratchPath("shot.ppm");
  Shell("rm -rf '" + profile + "' && mkdir '" + profile + "'");
  const auto run =
      Shell(std::string("chromium --headless --disable-gpu --disable-quic "
                        "--no-first-run --disable-background-networking "
                        "--disable-component-update --disable-sync "
                        "--hide-scrollbars --enable-logging=stderr --v=0 ") +
            (::geteuid() == 0 ? "--no-sandbox " : "") + "--user-data-dir='" +
            profile + "' --window-size=1100,1000 --screenshot='" + png +
            "' 'file://" + html + "'");
  Shell("rm -rf '" + profile + "'");
  EXPECT_EQ(run.code, 0) << run.err;
  for (size_t at = run.err.find("CONSOLE"); at != std::string::npos;
       at = run.err.find("CONSOLE", at + 1))
    r.console += run.err.substr(at, run.err.find('\n', at) - at) + "\n";
  // GDAL turns the PNG into a plain binary pixmap.
  const auto convert =
      Shell("gdal_translate -q -of PNM '" + png + "' '" + ppm + "'");
  EXPECT_EQ(convert.code, 0) << convert.err;
  const std::string image = ReadFile(ppm);
  std::remove(png.c_str());
  std::remove(ppm.c_str());
  std::remove((ppm + ".aux.xml").c_str());
  int width = 0, height = 0, max = 0, header = 0;
  if (std::sscanf(image.c_str(), "P6 %d %d %d%n", &width, &height, &max,
                  &header) != 3 ||
      max != 255 || image.size() < size_t(header) + 1 + 3u * width * height) {
    ADD_FAILURE() << "not a pixmap of the screenshot";
    return r;
  }
  const unsigned char* px =
      reinterpret_cast<const unsigned char*>(image.data()) + header + 1;
  for (int y = kTrackTop; y < kTrackTop + kTrackHeight && y < height; ++y) {
    for (int x = kTrackLeft; x < kTrackLeft + kTrackWidth && x < width; ++x) {
      const unsigned char* p = px + 3 * (size_t(y) * width + x);
      const int hi = std::max({p[0], p[1], p[2]}),
                lo = std::min({p[0], p[1], p[2]});
      if (hi - lo > 60) ++r.track_pixels;  // a colour, not white or grey
    }
  }
  r.ok = true;
  return r;
}

std::string Report(const std::string& log, const std::string& name) {
  const std::string in = ScratchPath(name + ".nmea");
  const std::string html = ScratchPath(name + ".html");
  WriteFile(in, log);
  const auto r = Shell("'" + kTool + "' report '" + in + "' -o '" + html + "'");
  EXPECT_EQ(r.code, 0) << name << ": " << r.err;
  std::remove(in.c_str());
  return html;
}

TEST(Report, RendersInChromiumWithTheTrackDrawn) {
  if (!Have("chromium", "chromium") || !Have("gdal_translate", "gdal-bin"))
    return;
  const std::string rover = ReadFile(kSource + "/examples/rover.nmea");
  const std::string nasty = "$PQXR,USER,<script>alert(1)</script>*00\r\n";
  struct Case {
    const char* name;
    std::string log;
    bool drawn;
  };
  const Case cases[] = {
      {"rover", rover + nasty, true},
      {"no-fix", "$GPGGA,120000.00,,,,,0,00,99.99,,,,,,*64\r\ngarbage\r\n",
       false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    const std::string html = Report(c.log, c.name);
    const std::string page = ReadFile(html);
    // Nothing from outside the page.
    EXPECT_EQ(page.find("http://"), std::string::npos) << c.name;
    EXPECT_EQ(page.find("https://"), std::string::npos) << c.name;
    EXPECT_EQ(page.find("<script"), std::string::npos) << c.name;
    const Rendered r = Render(html);
    std::remove(html.c_str());
    ASSERT_TRUE(r.ok) << c.name;
    EXPECT_EQ(r.console, "") << c.name;
    if (c.drawn) {
      EXPECT_GT(r.track_pixels, 2000u) << c.name;
    } else {
      EXPECT_EQ(r.track_pixels, 0u) << c.name;
      EXPECT_NE(page.find("No fix in this session"), std::string::npos);
    }
  }
}

TEST(Report, ContentsOfTheRoverSession) {
  const std::string log = ReadFile(kSource + "/examples/rover.nmea") +
                          "$PQXR,USER,<script>alert(1)</script>*00\r\n";
  const std::string html = Report(log, "contents");
  const std::string page = ReadFile(html);
  std::remove(html.c_str());
  for (const char* want :
       {"Rover rover17 - Bridge survey", "2024-05-17T12:30:00.000Z",
        "2024-05-17T12:33:59.000Z", "0h 03m 59s", "&lt;script&gt;",
        // The counts nmea gives: 6 unknown lines, 3 GGA? with their reason.
        "Unknown lines (6)", "Known headers with another field count (3)",
        "<td>GGA?</td><td class=n>3</td>",
        "<td>GGA? GGA header with 12 commas, 14 expected</td>", "Errors (1)",
        ".nmea:296</td><td>bad checksum",
        // The figures of stats, the invalid GGA among the qualities.
        "<th>Distance travelled</th><td>3.750 km</td>",
        "<th>GGA without a fix</th><td class=n>4</td>",
        "invalid</td><td class=n>4</td><td class=n>1.7 %</td>",
        "<th>Time to RTK fixed</th><td>90.0 s</td>",
        "<th>Reference stations</th><td>12</td>",
        "Gaps between GGA sentences over 10.0 s (0)",
        "<h2>Age of corrections (GGA), s</h2>",
        "<h2>Height above the ellipsoid, m</h2>",
        // The seconds without a fix show in the quality band.
        "height=80 fill=\"#222222\"></rect>"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
  // ADV 110 positions are drawn with the quality in force, never as
  // "unknown".
  EXPECT_EQ(page.find("<title>unknown</title>"), std::string::npos);
  // Every time axis (six panels) has more than its two ends labelled.
  size_t ticks = 0;
  for (size_t at = page.find("class=tick"); at != std::string::npos;
       at = page.find("class=tick", at + 1))
    ++ticks;
  EXPECT_GE(ticks, 6u * 3u);
}

// A session without a date that runs past midnight shows times of day, the
// later day marked, its gaps listed; time labels wrap at midnight.
TEST(Report, UndatedSessionAcrossMidnight) {
  std::string log;
  const char* times[] = {"235950.00", "235955.00", "000000.00",
                         "000005.00", "000030.00", "000035.00"};
  for (const char* t : times)
    log += std::string("$GPGGA,") + t +
           ",4807.038,N,01131.000,E,4,08,0.9,545.4,M,46.9,M,1.5,0007*00\r\n";
  const std::string html = Report(log, "midnight");
  const std::string page = ReadFile(html);
  std::remove(html.c_str());
  for (const char* want :
       {"<th>From</th><td>23:59:50.000 UTC</td>",
        "<th>To</th><td>00:00:35.000 +1d UTC</td>",
        "<th>Span</th><td>0h 00m 45s (date not known)</td>",
        "Gaps between GGA sentences over 10.0 s (1)",
        "<td class=n>5</td><td>00:00:05.000 +1d</td><td>00:00:30.000 +1d</td>"
        "<td class=n>25.0 s</td>",
        "text-anchor=start>23:59:50</text>",
        "text-anchor=middle>00:00:00</text>"}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
  EXPECT_EQ(page.find("12:00:00"), std::string::npos);
}

// Inputs that cannot be read, whole files or single lines, are listed in
// the page beside what could be read; the run says so in its exit status.
TEST(Report, WhatCannotBeReadIsListed) {
  const std::string rover = kSource + "/examples/rover.nmea";
  const std::string missing = ScratchPath("missing.nmea");
  const std::string long_line = ScratchPath("long.nmea");
  const std::string html = ScratchPath("unreadable.html");
  const std::string gga =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\n";
  WriteFile(long_line, gga + std::string((1 << 20) + 1, 'x') + "\n" + gga);
  const auto whole =
      Shell("'" + kTool + "' report '" + rover + "' -o '" + html + "'");
  ASSERT_EQ(whole.code, 0) << whole.err;
  const std::string alone = ReadFile(html);
  const auto r = Shell("'" + kTool + "' report '" + rover + "' '" + missing +
                       "' '" + long_line + "' -o '" + html + "'");
  const std::string page = ReadFile(html);
  std::remove(long_line.c_str());
  std::remove(html.c_str());
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("gnssrec: cannot read " + missing +
                       ": No such file or directory"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("gnssrec: " + long_line + ":2: line longer than"),
            std::string::npos)
      << r.err;
  for (const std::string& want :
       {"<td>" + missing + "</td><td>cannot read " + missing +
            ": No such file or directory</td>",
        "<td>" + long_line + ":2</td><td>line longer than 1048576 bytes",
        std::string("Errors (2)")}) {
    EXPECT_NE(page.find(want), std::string::npos) << want;
  }
  // The two fixes around the long line count with the session's.
  const auto fixes = [](const std::string& p) {
    const std::string key = "<th>Fixes</th><td class=n>";
    const size_t at = p.find(key);
    return at == std::string::npos ? -1 : std::stol(p.substr(at + key.size()));
  };
  ASSERT_GT(fixes(alone), 0);
  EXPECT_EQ(fixes(page), fixes(alone) + 2);
  // Standard input is read the same way.
  const auto piped =
      Shell("'" + kTool + "' report -o '" + html + "' < '" + rover + "'");
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(fixes(ReadFile(html)), fixes(alone));
  EXPECT_NE(ReadFile(html).find("<td>&lt;stdin&gt;:"), std::string::npos);
  std::remove(html.c_str());
}

// A day of fixes at 1 Hz: the drawing is thinned, the page stays small and
// the statistics still count every fix.
TEST(Report, DayLongSessionStaysSmall) {
  const std::string big = ScratchPath("day.nmea");
  const std::string html = ScratchPath("day.html");
  ASSERT_EQ(
      Shell("python3 '" + kSource +
            "/examples/make_rover_session.py' --seconds 100000 > '" + big + "'")
          .code,
      0);
  const auto r =
      Shell("'" + kTool + "' report '" + big + "' -o '" + html + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string page = ReadFile(html);
  std::remove(big.c_str());
  std::remove(html.c_str());
  EXPECT_LT(page.size(), 1000000u);
  // The generator writes a GGA each second (a no-fix one every 57th), a GGK
  // every tenth and an ADV 110 every thirtieth.
  size_t fixes = 0;
  for (int i = 0; i < 100000; ++i)
    fixes += (i % 57 != 20) + (i % 10 == 5) + (i % 30 == 15);
  EXPECT_NE(
      page.find("<th>Fixes</th><td class=n>" + std::to_string(fixes) + "</td>"),
      std::string::npos);
}

// The progress line shows on a terminal and nowhere else: run the tool on a
// slow input with standard error on a pseudo-terminal, with --quiet, and on
// a pipe, and compare what each run printed.
TEST(Progress, OnlyOnATerminalAndNeverOnStandardOutput) {
  if (!Have("python3", "python3")) return;
  const std::string script = ScratchPath("pty.py");
  WriteFile(script, R"(import os, pty, subprocess, sys, time
mode, in_path, out_path, args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
data = open(in_path, "rb").read()
if mode == "tty" or mode == "quiet":
    master, slave = pty.openpty()
else:
    master, slave = os.pipe()
args += ["--quiet"] if mode == "quiet" else []
with open(out_path, "wb") as out:
    p = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=out, stderr=slave)
os.close(slave)
# Sixteen pieces over 2.4 s, so that the run takes more than a second.
step = (len(data) + 15) // 16
for at in range(0, len(data), step):
    p.stdin.write(data[at:at + step])
    p.stdin.flush()
    time.sleep(0.15)
p.stdin.close()
err = b""
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    err += chunk
p.wait()
sys.stdout.buffer.write(err)
sys.exit(p.returncode)
)");
  const std::string gga =
      "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
  std::string sentences, records, archive;
  for (int i = 0; i < 16; ++i) sentences += gga;
  const std::string jsonl = ReadFile(kSource + "/examples/records.jsonl");
  for (int i = 0; i < 4; ++i) records += jsonl + (i == 2 ? "{bad\n" : "");
  for (int i = 0; i < 4; ++i)
    archive += ReadFile(kSource + "/examples/records.bin");
  struct Case {
    std::string command;
    std::string input;
    int code;
    int lines;          // of standard output, -1: not text
    std::string after;  // what standard error says once the line is erased
  };
  const Case cases[] = {
      {"nmea --format jsonl", sentences, 0, 16, "lines read: 16, GGA: 16"},
      {"dump --format jsonl", archive, 0, 16, ""},
      // A message in the middle of the run erases the line first.
      {"pack", records, 1, -1, "gnssrec: <stdin>:13: "},
  };
  const std::string in = ScratchPath("pty.in"), out = ScratchPath("pty.out");
  for (const Case& c : cases) {
    WriteFile(in, c.input);
    std::string printed[3];
    const char* modes[] = {"pipe", "quiet", "tty"};
    for (int m = 0; m < 3; ++m) {
      const std::string mode = modes[m];
      const auto r = Shell("python3 '" + script + "' " + mode + " '" + in +
                           "' '" + out + "' '" + kTool + "' " + c.command);
      EXPECT_EQ(r.code, c.code) << c.command << " " << mode << ": " << r.out;
      printed[m] = ReadFile(out);
      EXPECT_FALSE(printed[m].empty()) << c.command << " " << mode;
      const bool shown = r.out.find("/s\033[K") != std::string::npos;
      EXPECT_EQ(shown, mode == "tty")
          << c.command << " " << mode << ": " << r.out;
      if (mode != "tty") {
        // A terminal ends its lines in "\r\n"; the tool writes no '\r'.
        std::string err = r.out;
        for (size_t at; (at = err.find("\r\n")) != std::string::npos;)
          err.erase(at, 1);
        EXPECT_EQ(err.find_first_of("\r\033"), std::string::npos)
            << c.command << " " << mode << ": " << r.out;
        EXPECT_EQ(r.out.substr(0, c.after.size()), c.after)
            << c.command << " " << mode << ": " << r.out;
      } else if (c.after.empty()) {
        // Erased at the end.
        EXPECT_EQ(
            r.out.substr(r.out.size() - std::min<size_t>(4, r.out.size())),
            "\r\033[K")
            << c.command << ": " << r.out;
      } else {
        EXPECT_NE(r.out.find("\r\033[K" + c.after), std::string::npos)
            << c.command << ": " << r.out;
      }
    }
    if (c.lines >= 0) {
      EXPECT_EQ(std::count(printed[0].begin(), printed[0].end(), '\n'), c.lines)
          << c.command;
    }
    // Standard output is the same whatever standard error is.
    EXPECT_EQ(printed[0], printed[1]) << c.command;
    EXPECT_EQ(printed[0], printed[2]) << c.command;
  }
  std::remove(script.c_str());
  std::remove(in.c_str());
  std::remove(out.c_str());
}

}  // namespace
