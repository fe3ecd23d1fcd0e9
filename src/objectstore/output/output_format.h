#ifndef OBJECTSTORE_OBJECTSTORE_OUTPUT_OUTPUT_FORMAT_H_
#define OBJECTSTORE_OBJECTSTORE_OUTPUT_OUTPUT_FORMAT_H_

// The values shell completion offers for -o/--output. The commands still
// accept any value: only "json" selects JSON, anything else the text form.

#include "cli/completion.h"

namespace objectstore::output {

inline cli::CompletionFunc OutputFormatCompletions() {
  return cli::FixedCompletions({"table\tAligned text", "json\tIndented JSON"});
}

}  // namespace objectstore::output

#endif  // OBJECTSTORE_OBJECTSTORE_OUTPUT_OUTPUT_FORMAT_H_
