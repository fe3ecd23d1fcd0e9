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
  const size_t size = buffer_.size();
  // Inside the array every line of the element is one level deeper.
  buffer_.append(count_ == 0 ? "[\n  " : ",\n  ");
  if (base::Status st = base::AppendIndent(buffer_, element, 1); !st.ok()) {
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
