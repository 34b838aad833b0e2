#pragma once

#include <string>

#include "console/console.h"
#include "host/screen_sink.h"
#include "support/scripted_keys.h"

namespace micropinch {

// A screen sink that keeps what a transcript would show, for console tests.
class RecordingSink : public ScreenSink {
 public:
  void Text(std::string_view text) override { transcript += text; }
  void LineEnd() override { transcript += '\n'; }
  void Bell() override { ++bells; }
  void Present(const ScreenView&) override { ++presents; }

  std::string transcript;
  int bells = 0;
  int presents = 0;
};

// A console on scripted keys that asks its key source on every poll.
struct ScriptedConsole {
  ScriptedKeys keys;
  RecordingSink sink;
  Console console{keys, sink,
                  ConsoleTiming{std::chrono::nanoseconds(0), std::chrono::nanoseconds(0)}};

  std::string Row(int row) const { return console.screen().RowText(row); }
};

}  // namespace micropinch
