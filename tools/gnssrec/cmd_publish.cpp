// gnssrec publish: send archive records or sentence lines to an MQTT broker,
// one record per message.
#include <cmath>
#include <iostream>

#include "Commands.h"
#include "MqttCommands.h"
#include "gnssrec/gnssrec.h"
#include "toolkit/Format.h"
#include "toolkit/Input.h"
#include "toolkit/Limits.h"
#include "toolkit/Output.h"
#include "toolkit/RecordReader.h"
#include "toolkit/Records.h"

namespace gnssrec::tool {
namespace {

struct Run {
  mqtt::Publisher& publisher;
  size_t bad_input = 0;  // unreadable files, lines or records
  size_t refused = 0;    // records Publish did not take

  void Send(NotifyData& record, const std::string& where) {
    std::string error;
    if (!publisher.Publish(record, error)) {
      std::cerr << "gnssrec publish: " << where << ": " << error << "\n";
      ++refused;
    }
  }
};

// Every sentence line of one input as a CNmeaRecord carrying the metadata.
void PublishLines(InputFile& in, CNmeaRecord& record, Run& run) {
  std::string line;
  bool too_long = false;
  for (size_t n = 1; in.ReadLine(line, kMaxLineBytes, too_long); ++n) {
    const std::string where = in.name() + ":" + std::to_string(n);
    if (too_long) {
      std::cerr << "gnssrec publish: " << where << ": line longer than "
                << kMaxLineBytes << " bytes, skipped\n";
      ++run.bad_input;
      continue;
    }
    record = CString(line);
    run.Send(record, where);
  }
}

// Every record of one archive, read as dump reads it, each sent as soon as
// it is read; a record that does not load whole is reported and not sent.
void PublishArchive(InputFile& in, Run& run) {
  RecordReader reader(in, kMaxRecordBytes);
  const std::string name = in.name() + ": offset ";
  while (reader.Next()) {
    const LoadResult& r = reader.loaded();
    const std::string where = name + std::to_string(reader.offset());
    using S = LoadStatus;
    if (r.status == S::kShortHeader || r.status == S::kForeign ||
        r.status == S::kTooNew) {
      std::cerr << "gnssrec publish: " << where
                << ": not a record this library reads; stopping\n";
      ++run.bad_input;
      return;
    }
    const bool unusual = StoresBackDifferently(r, reader.bytes());
    if (r.status == S::kTruncated || unusual) {
      std::cerr << "gnssrec publish: " << where << ": " << r.kind->class_name
                << (r.status == S::kTruncated
                        ? " cut short by the end of the input"
                        : " holds bytes the library would not write")
                << ", not sent\n";
      ++run.bad_input;
    } else {
      run.Send(*r.record, where);
    }
  }
  if (reader.too_long()) {
    std::cerr << "gnssrec publish: " << name << reader.offset()
              << ": a record longer than " << kMaxRecordBytes
              << " bytes; stopping\n";
    ++run.bad_input;
  }
}

}  // namespace

CLI::App* AddPublishCommand(CLI::App& app, PublishOptions& o) {
  CLI::App* cmd = app.add_subcommand(
      "publish", "Publish archive records or NMEA lines to an MQTT broker");
  cmd->footer(kTopicLayoutHelp);
  cmd->add_option("files", o.files, "Input files (none or -: standard input)");
  cmd->add_flag("--nmea", o.nmea,
                "Inputs are sentence lines, each sent as a CNmeaRecord");
  cmd->add_option("--user", o.user, "With --nmea: user name of every record");
  cmd->add_option("--group", o.group, "With --nmea: group name");
  cmd->add_option("--phone", o.phone, "With --nmea: phone number");
  cmd->add_option("--creator", o.creator, "With --nmea: creator name");
  cmd->add_option("--network", o.network, "Topic key of NetStationList records")
      ->capture_default_str();
  cmd->add_option("--timeout", o.mqtt.timeout,
                  "Seconds to wait for the broker, to connect and for the "
                  "last acknowledgements")
      ->capture_default_str();
  AddMqttOptions(*cmd, o.mqtt);
  return cmd;
}

int RunPublish(const PublishOptions& o) {
  mqtt::ConnectOptions connect;
  std::string error;
  if (!MakeConnectOptions(o.mqtt, connect, error)) {
    std::cerr << "gnssrec publish: " << error << "\n";
    return kExitUsage;
  }
  if (!o.nmea && (!o.user.empty() || !o.group.empty() || !o.phone.empty() ||
                  !o.creator.empty())) {
    std::cerr << "gnssrec publish: --user, --group, --phone and --creator "
                 "need --nmea\n";
    return kExitUsage;
  }
  mqtt::TopicLayout layout;
  layout.prefix = o.mqtt.prefix;
  layout.network = o.network;
  mqtt::Publisher publisher(o.mqtt.qos, layout);
  if (!publisher.Connect(connect, error)) {
    std::cerr << "gnssrec publish: " << error << "\n";
    return kExitBadInput;
  }
  Run run{publisher};
  RecordPtr holder(new CNmeaRecord);
  auto& nmea = static_cast<CNmeaRecord&>(*holder);
  nmea.SetUserName(o.user.c_str());
  nmea.SetGroupName(o.group.c_str());
  nmea.SetPhoneNumber(o.phone.c_str());
  nmea.SetCreatorName(o.creator.c_str());

  std::vector<std::string> files = o.files;
  if (files.empty()) files.push_back("-");
  for (const std::string& file : files) {
    InputFile in;
    if (in.Open(file, o.nmea ? InputFile::Content::kText
                             : InputFile::Content::kBytes)) {
      if (o.nmea) {
        PublishLines(in, nmea, run);
      } else {
        PublishArchive(in, run);
      }
    }
    if (in.failed()) {
      std::cerr << "gnssrec publish: " << in.error() << "\n";
      ++run.bad_input;
    }
  }
  publisher.Close(connect.connect_timeout_ms);
  const mqtt::DeliveryCounts d = publisher.Delivery();
  std::cerr << "published to " << o.mqtt.broker << " at QoS " << o.mqtt.qos
            << ": " << d.queued << " record(s), " << d.acknowledged
            << (o.mqtt.qos == 0 ? " sent" : " acknowledged") << ", "
            << d.failed + run.refused << " not delivered";
  if (run.bad_input > 0) std::cerr << ", " << run.bad_input << " unreadable";
  std::cerr << "\n";
  if (d.failed > 0)
    std::cerr << "gnssrec publish: last failure: " << d.last_failure << "\n";
  return d.failed + run.refused + run.bad_input > 0 ? kExitBadInput : kExitOk;
}

}  // namespace gnssrec::tool
