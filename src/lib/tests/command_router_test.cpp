#include "command_router.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using nlohmann::json;
using quarvel::CommandCall;
using quarvel::CommandOutcome;
using quarvel::CommandSet;

// Records which command work ran; every command answers with its own name.
struct Recorder {
  std::vector<std::string> ran;
  CommandSet set;
  Recorder() {
    auto named = [this](std::string name) {
      return [this, name](const json&) {
        ran.push_back(name);
        return CommandOutcome::success(name);
      };
    };
    set.save_file = [this](std::string_view body, const std::map<std::string, std::string>&,
                           const std::function<bool(const std::string&)>&) {
      ran.push_back("save_file");
      return CommandOutcome::success(std::string(body));
    };
    set.save_file_without_body = [](const std::map<std::string, std::string>&) {
      return CommandOutcome::failure("Ungültige Daten");
    };
    set.sync_take = named("sync_take");
    set.sync_take_handing_out = [this](const json&, const quarvel::HandOut& hand_out) {
      ran.push_back("sync_take_handing_out");
      return CommandOutcome::success(hand_out({1, 2, 3}));
    };
    set.sync_send = named("sync_send");
    set.sync_send_bytes = [this](const json& args, std::string_view payload) {
      ran.push_back("sync_send_bytes");
      return CommandOutcome::success(json{{"ip", args.at("ip")}, {"payload", payload}});
    };
    set.sync_probe = named("sync_probe");
    set.sync_discover = named("sync_discover");
    set.sync_local = named("sync_local");
    set.sync_start = named("sync_start");
    set.sync_stop = named("sync_stop");
  }
};

struct Answer {
  bool routed = false;
  bool answered = false;
  CommandOutcome outcome;
};

Answer route(Recorder& recorder, std::string name, json args = json::object(),
             std::optional<std::string> body = std::nullopt) {
  Answer answer;
  CommandCall call;
  call.name = std::move(name);
  call.args = std::move(args);
  call.body = std::move(body);
  call.respond = [&answer](CommandOutcome outcome) {
    EXPECT_FALSE(answer.answered) << "answered twice";
    answer.answered = true;
    answer.outcome = std::move(outcome);
  };
  const auto inline_runner = [](std::function<void()> job) { job(); };
  answer.routed = quarvel::handle_invoke(call, inline_runner, recorder.set);
  return answer;
}

TEST(CommandRouter, OnlyTheEightExactNamesAreRouted) {
  Recorder recorder;
  for (const char* name :
       {"Save_File", "SAVE_FILE", "save_file ", "savefile", "sync", "", "sync_Stop", "open"}) {
    const auto answer = route(recorder, name);
    EXPECT_FALSE(answer.routed) << name;
    EXPECT_FALSE(answer.answered) << name;
  }
  EXPECT_TRUE(recorder.ran.empty());
  EXPECT_EQ(quarvel::kHostCommandNames.front(), "save_file");
  EXPECT_EQ(quarvel::kHostCommandNames.back(), "sync_stop");
}

TEST(CommandRouter, WellFormedCallsReachTheirCommand) {
  Recorder recorder;
  const std::pair<const char*, json> calls[] = {
      {"sync_take", {{"id", 7}}},
      {"sync_send", {{"ip", "127.0.0.1"}, {"port", 47811}, {"header", "{}"}, {"payload", ""}}},
      {"sync_probe", {{"ip", "127.0.0.1"}, {"port", 65535}}},
      {"sync_discover", {{"timeoutMs", 2500}}},
      {"sync_local", json::object()},
      {"sync_start", {{"id", "a"}, {"name", "PC"}, {"version", "0.17.2"}}},
      {"sync_stop", json::object()},
  };
  for (const auto& [name, args] : calls) {
    const auto answer = route(recorder, name, args);
    EXPECT_TRUE(answer.routed && answer.answered) << name;
    EXPECT_TRUE(answer.outcome.ok) << name << ": " << answer.outcome.error;
    EXPECT_EQ(answer.outcome.result, name);
  }
  const auto saved = route(recorder, "save_file", json::object(), std::string("\x00\xff", 2));
  EXPECT_TRUE(saved.outcome.ok);
  EXPECT_EQ(saved.outcome.result, std::string("\x00\xff", 2));
}

TEST(CommandRouter, BadArgumentsAreRefusedBeforeAnyWork) {
  Recorder recorder;
  const std::tuple<const char*, json, const char*> cases[] = {
      {"sync_discover", json::object(),
       "Fehlendes Argument \u201EtimeoutMs\u201C für sync_discover"},
      {"sync_discover",
       {{"timeoutMs", -1}},
       "Ungültiges Argument \u201EtimeoutMs\u201C für sync_discover"},
      {"sync_discover",
       {{"timeoutMs", "2500"}},
       "Ungültiges Argument \u201EtimeoutMs\u201C für sync_discover"},
      {"sync_discover",
       {{"timeoutMs", 2.5}},
       "Ungültiges Argument \u201EtimeoutMs\u201C für sync_discover"},
      {"sync_probe",
       {{"ip", "10.0.0.1"}, {"port", 65536}},
       "Ungültiges Argument \u201Eport\u201C für sync_probe"},
      {"sync_probe", {{"port", 47811}}, "Fehlendes Argument \u201Eip\u201C für sync_probe"},
      {"sync_take", {{"id", nullptr}}, "Fehlendes Argument \u201Eid\u201C für sync_take"},
      {"sync_send",
       {{"ip", "10.0.0.1"}, {"port", 1}, {"header", "{}"}},
       "Fehlendes Argument \u201Epayload\u201C für sync_send"},
      {"sync_start",
       {{"id", "a"}, {"name", 3}, {"version", "1"}},
       "Ungültiges Argument \u201Ename\u201C für sync_start"},
      {"sync_local", json::array(), "Ungültige Argumente für sync_local"},
  };
  for (const auto& [name, args, text] : cases) {
    const auto answer = route(recorder, name, args);
    EXPECT_TRUE(answer.routed && answer.answered) << name;
    EXPECT_FALSE(answer.outcome.ok) << name << " " << args;
    EXPECT_EQ(answer.outcome.error, text) << args;
  }
  EXPECT_TRUE(recorder.ran.empty());
}

TEST(CommandRouter, SaveFileNeedsARawBodyAndOthersRefuseOne) {
  Recorder recorder;
  const auto json_args = route(recorder, "save_file", {{"path", "/tmp/a"}});
  EXPECT_EQ(json_args.outcome.error, "Ungültige Daten");
  const auto body_for_sync = route(recorder, "sync_local", json::object(), std::string("x"));
  EXPECT_EQ(body_for_sync.outcome.error, "Ungültige Daten");
  EXPECT_TRUE(recorder.ran.empty());
}

// Bytes handed over in parts before the call are the body of a save and the payload of a send,
// and are refused by every other command.
TEST(CommandRouter, HandedOverBytesReachOnlySaveAndSend) {
  const std::string bytes("\x00\xff\x10", 3);
  const json send_args = {{"ip", "127.0.0.1"}, {"port", 47811}, {"header", "{}"}, {"payload", ""}};
  const auto routeHanded = [&](Recorder& recorder, const char* name, json args,
                               std::optional<std::string> body = std::nullopt) {
    Answer answer;
    CommandCall call;
    call.name = name;
    call.args = std::move(args);
    call.body = std::move(body);
    call.handed_over = bytes;
    call.respond = [&answer](CommandOutcome outcome) {
      answer.answered = true;
      answer.outcome = std::move(outcome);
    };
    answer.routed = quarvel::handle_invoke(
        call, [](std::function<void()> job) { job(); }, recorder.set);
    return answer;
  };
  {
    Recorder recorder;
    const auto saved = routeHanded(recorder, "save_file", json::object());
    EXPECT_EQ(saved.outcome.result, bytes);
    const auto sent = routeHanded(recorder, "sync_send", send_args);
    EXPECT_EQ(sent.outcome.result, (json{{"ip", "127.0.0.1"}, {"payload", bytes}}));
    EXPECT_EQ(recorder.ran, (std::vector<std::string>{"save_file", "sync_send_bytes"}));
  }
  json two_payloads = send_args;
  two_payloads["payload"] = "AAAA";
  json no_port = send_args;
  no_port.erase("port");
  const std::tuple<const char*, json, std::optional<std::string>, const char*> refused[] = {
      {"sync_send", two_payloads, std::nullopt, "Ungültige Daten"},
      {"sync_send", no_port, std::nullopt, "Fehlendes Argument \u201Eport\u201C für sync_send"},
      {"save_file", json::object(), std::string("x"), "Ungültige Daten"},
      {"sync_take", {{"id", 7}}, std::nullopt, "Ungültige Daten"},
      {"sync_stop", json::object(), std::nullopt, "Ungültige Daten"},
  };
  for (const auto& [name, args, body, text] : refused) {
    Recorder recorder;
    const auto answer = routeHanded(recorder, name, args, body);
    EXPECT_TRUE(answer.routed && answer.answered) << name;
    EXPECT_EQ(answer.outcome.error, text) << name << " " << args;
    EXPECT_TRUE(recorder.ran.empty()) << name;
  }
}

// A caller that can hand bytes out of the channel gives `sync_take` that way; one that cannot
// gets the plain command, which answers every payload as Base64 text.
TEST(CommandRouter, TakeUsesTheCallersHandOutWhenItHasOne) {
  Recorder recorder;
  std::vector<std::uint8_t> handed;
  CommandCall call;
  call.name = "sync_take";
  call.args = {{"id", 7}};
  call.hand_out = [&handed](std::vector<std::uint8_t> bytes) {
    handed = std::move(bytes);
    return std::string("quarvel://app/_blob/x");
  };
  CommandOutcome outcome;
  call.respond = [&outcome](CommandOutcome o) { outcome = std::move(o); };
  ASSERT_TRUE(quarvel::handle_invoke(
      call, [](std::function<void()> job) { job(); }, recorder.set));
  EXPECT_EQ(outcome.result, "quarvel://app/_blob/x");
  EXPECT_EQ(handed, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(route(recorder, "sync_take", {{"id", 7}}).outcome.result, "sync_take");
  EXPECT_EQ(recorder.ran, (std::vector<std::string>{"sync_take_handing_out", "sync_take"}));
}

TEST(CommandRouter, WorkThatBreaksOffAnswersWithTheFailureText) {
  Recorder recorder;
  recorder.set.sync_local = [](const json&) -> CommandOutcome {
    throw std::runtime_error("Speicher erschöpft");
  };
  const auto answer = route(recorder, "sync_local");
  EXPECT_TRUE(answer.answered);
  EXPECT_EQ(answer.outcome.error, "Der Befehl ist abgebrochen: Speicher erschöpft");
}

TEST(CommandRouter, TheWorkRunsOnTheRunnerNotInTheCall) {
  Recorder recorder;
  std::vector<std::function<void()>> queued;
  bool answered = false;
  CommandCall call;
  call.name = "sync_stop";
  call.respond = [&answered](CommandOutcome) { answered = true; };
  EXPECT_TRUE(quarvel::handle_invoke(
      call, [&queued](std::function<void()> job) { queued.push_back(std::move(job)); },
      recorder.set));
  EXPECT_FALSE(answered);
  ASSERT_EQ(queued.size(), 1u);
  queued.front()();
  EXPECT_TRUE(answered);
}

}  // namespace
