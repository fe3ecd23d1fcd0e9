// The cloud API's reply as printed: a JSON body comes out re-indented, as
// JSON that reads back as the body with its keys sorted and its numbers in
// their double form; any other body comes out as received but made safe
// for the terminal. Either way no C0 control character but line feed and
// tab reaches the terminal (JSON strings keep DEL and C1 characters as
// they are, as JSON's own escaping does), and a line break ends the output.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/text_format.h"
#include "fuzz/fuzz_check.h"
#include "objectstore/clients/api_client.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  std::ostringstream out;
  objectstore::clients::WriteReplyBody(out, body);
  const std::string printed = out.str();
  fuzz::Require(!printed.empty() && printed.back() == '\n', "a line break ends the output");
  for (unsigned char c : printed) {
    fuzz::Require(c >= 0x20 || c == '\n' || c == '\t', "no control character but LF and TAB");
  }
  const std::string_view shown(printed.data(), printed.size() - 1);
  base::Result<base::Json> json = base::ParseJson(body);
  base::Result<std::string> want =
      json.ok() ? base::TryEncodeIndent(json->NumbersAsDoubles().SortedKeys())
                : base::Result<std::string>(base::Error("not JSON"));
  if (want.ok()) {
    fuzz::Require(shown == *want, "JSON comes out re-indented");
    base::Result<base::Json> back = base::ParseJson(shown);
    fuzz::Require(back.ok() && *back == json->NumbersAsDoubles().SortedKeys(),
                  "the indented text reads back");
  } else {
    fuzz::Require(shown == base::EscapeTerminalText(body), "other text comes out made safe");
    fuzz::Require(shown.find('\x7f') == std::string_view::npos, "no DEL in other text");
  }
  return 0;
}
