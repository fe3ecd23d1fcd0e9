#ifndef OBJECTSTORE_OBJECTSTORE_ENTRY_STD_STREAMS_H_
#define OBJECTSTORE_OBJECTSTORE_ENTRY_STD_STREAMS_H_

// The process's standard streams: no output is lost without a word. A
// write to standard output or error that fails makes the run fail; a
// broken pipe (the reader went away, as with `| head`) ends it quietly.

namespace objectstore {

/// Run once, first thing in main. A closed descriptor 0, 1 or 2 is taken by
/// /dev/null opened in the other direction, so that using it still fails
/// as on a closed descriptor and no file or socket opened later can take
/// its number (and receive the program's output). std::cout and std::cerr
/// then write to descriptors 1 and 2 through buffers that keep the first
/// failure; standard output is flushed at every output operation when it is
/// a terminal, standard error always.
void SetUpStandardStreams();

/// Run once, last thing in main: flushes both streams and gives the exit
/// status. `status` when every write succeeded; after a broken pipe the
/// process ends by SIGPIPE with the signal's default action, as it does
/// when the write itself raises it; after any other failure of standard
/// output, "Error: write /dev/stdout: <reason>" goes to standard error and
/// the status is 1; after a failure of standard error alone the status is 1.
int FinishStandardStreams(int status);

}  // namespace objectstore

#endif  // OBJECTSTORE_OBJECTSTORE_ENTRY_STD_STREAMS_H_
