/*
 * Decides whether a YAML text stays within a node limit without building its tree. A cheap count
 * of indicator characters settles most small inputs; otherwise yaml-cpp parses the text into
 * events for a counter that throws once its allowance is used up.
 */
#include "kube/yaml_node_count.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <istream>
#include <streambuf>

namespace kube {
namespace {

// Thrown by the counter to end the parse once the bound is passed.
struct TooManyNodes {};

class NodeCounter : public YAML::EventHandler {
 public:
  explicit NodeCounter(size_t max_nodes) : left_(max_nodes) {}

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override { Count(); }
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                const std::string&) override {
    Count();
  }
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                       YAML::EmitterStyle::value) override {
    Count();
  }
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  YAML::EmitterStyle::value) override {
    Count();
  }
  void OnMapEnd() override {}

 private:
  void Count() {
    // With a limit of 2, two nodes bring left_ to 0 and the third throws.
    if (left_ == 0) throw TooManyNodes{};
    --left_;
  }
  size_t left_;
};

// The text as an input stream without a copy of it.
class ViewBuf : public std::streambuf {
 public:
  explicit ViewBuf(std::string_view text) {
    // setg takes non-const pointers, but the parse only reads. The text must outlive the buffer.
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

size_t NodeUpperBound(std::string_view text) {
  size_t indicators = 0;
  for (char c : text) {
    indicators += c == ',' || c == '[' || c == '{' || c == ':' || c == '-' || c == '?';
  }
  // "a: [b, c]" has three indicators, so the bound is 7 while the real count is 5. Indicator
  // characters inside scalars, as in dates, only raise the bound.
  return 2 * indicators + 1;
}

}  // namespace

bool YamlNodesAtMost(std::string_view text, size_t max_nodes) {
  // Text accepted here is not parsed at all, so a syntax error in it goes unnoticed.
  if (NodeUpperBound(text) <= max_nodes) return true;
  ViewBuf buf(text);
  std::istream in(&buf);
  YAML::Parser parser(in);
  NodeCounter counter(max_nodes);
  try {
    // Handles one document. Exceptions of yaml-cpp itself pass through to the caller.
    parser.HandleNextDocument(counter);
  } catch (const TooManyNodes&) {
    return false;
  }
  return true;
}

}  // namespace kube
