#include "objectstore/output/pretty_print.h"

namespace objectstore::output {

namespace {

// Output is written in blocks of about this size rather than per element.
constexpr size_t kWriteBlock = size_t{1} << 16;

void WriteOut(std::ostream& out, std::string& text) {
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
}

}  // namespace

void PrettyPrint(std::ostream& out, const base::Json& value) {
  // Written as it is made: the text of a deeply nested value is far larger
  // than the value.
  std::string text;
  base::Status st =
      base::WriteIndent(text, value, 0, [&out](std::string& block) { WriteOut(out, block); });
  if (!st.ok()) {
    out << "error marshaling output: " << st.error().message() << "\n";
    return;
  }
  text.push_back('\n');
  WriteOut(out, text);
}

base::Status PrettyArrayPrinter::Add(const base::Json& element) {
  const size_t size = buffer_.size();
  // Inside the array every line of the element is one level deeper.
  buffer_.append(count_ == 0 ? "[\n  " : ",\n  ");
  base::Status st = base::WriteIndent(buffer_, element, 1, [this](std::string&) { Flush(); });
  if (!st.ok()) {
    buffer_.resize(size);
    return st;
  }
  Added();
  return base::Ok();
}

void PrettyArrayPrinter::Added() {
  ++count_;
  if (buffer_.size() >= kWriteBlock) Flush();
}

void PrettyArrayPrinter::Flush() { WriteOut(*out_, buffer_); }

void PrettyArrayPrinter::Finish(bool present) {
  if (count_ > 0) {
    buffer_.append("\n]\n");
  } else {
    buffer_.append(present ? "[]\n" : "null\n");
  }
  Flush();
}

void PrettyArrayPrinter::Abandon() {
  if (count_ > 0) buffer_.append("\n");
  Flush();
}

}  // namespace objectstore::output
