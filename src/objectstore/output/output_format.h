#ifndef OBJECTSTORE_OBJECTSTORE_COMMON_OUTPUT_FORMAT_H_
#define OBJECTSTORE_OBJECTSTORE_COMMON_OUTPUT_FORMAT_H_

// The values shell completion offers for -o/--output. The commands still
// accept any value: only "json" selects JSON, anything else the text form.

#include "cli/completion.h"

namespace objectstore::common {

inline cli::CompletionFunc OutputFormatCompletions() {
  return cli::FixedCompletions({"table\tAligned text", "json\tIndented JSON"});
}

}  // namespace objectstore::common

#endif  // OBJECTSTORE_OBJECTSTORE_COMMON_OUTPUT_FORMAT_H_
