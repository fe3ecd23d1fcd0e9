#ifndef OBJECTSTORE_HTTP_LAZY_BEFORE_LOAD_H_
#define OBJECTSTORE_HTTP_LAZY_BEFORE_LOAD_H_

// A step the executable's main asks to run just before the HTTPS libraries
// load: work that pays off only for a command that talks to a server (and
// would slow `info` and `--help` if done at start) goes here.

namespace http::lazy {

/// Sets the step; it runs once, on the first call into the libraries, before
/// they are opened. Set it before any command runs; nullptr: none.
void SetBeforeLoad(void (*step)());

}  // namespace http::lazy

#endif  // OBJECTSTORE_HTTP_LAZY_BEFORE_LOAD_H_
