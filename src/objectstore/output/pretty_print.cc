#include "objectstore/output/pretty_print.h"

namespace objectstore::output {

void PrettyPrint(std::ostream& out, const base::Json& value) {
  base::Result<std::string> text = base::TryEncodeIndent(value);
  if (!text.ok()) {
    out << "error marshaling output: " << text.error().message() << "\n";
    return;
  }
  out << *text << "\n";
}

namespace {

// Output is written in blocks of about this size rather than per element.
constexpr size_t kWriteBlock = size_t{1} << 16;

}  // namespace

base::Status PrettyArrayPrinter::Add(const base::Json& element) {
  base::Result<std::string> text = base::TryEncodeIndent(element);
  if (!text.ok()) return text.error();
  // Inside the array every line of the element is one level deeper; the
  // encoder escapes line breaks in strings, so each '\n' starts a line.
  buffer_.append(count_ == 0 ? "[\n  " : ",\n  ");
  size_t start = 0;
  for (size_t nl = text->find('\n'); nl != std::string::npos; nl = text->find('\n', start)) {
    buffer_.append(*text, start, nl + 1 - start);
    buffer_.append("  ");
    start = nl + 1;
  }
  buffer_.append(*text, start, std::string::npos);
  ++count_;
  if (buffer_.size() >= kWriteBlock) Flush();
  return base::Ok();
}

void PrettyArrayPrinter::Flush() {
  out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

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
