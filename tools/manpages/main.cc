// objectstore-manpages: writes the installed manual pages, one section 1
// page per command, from the same command tree and host-shaped placement as
// the Markdown pages of `generate-docs`. A build step, never installed: the
// shipped `generate-docs` writes Markdown only.
// Usage: objectstore-manpages DIR   (DIR must exist)
#include <sys/stat.h>

#include <iostream>
#include <string>

#include "base/error.h"
#include "objectstore/entry/entry.h"
#include "plugin/descriptor.h"
#include "plugin/docs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: objectstore-manpages DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::cerr << "objectstore-manpages: " << dir << " is not a directory\n";
    return 1;
  }
  plugin::PluginDescriptor descriptor = objectstore::NewDescriptor();
  base::Result<plugin::Plugin> built = objectstore::NewObjectStorePlugin(&descriptor);
  if (!built.ok()) {
    std::cerr << "objectstore-manpages: " << built.error().message() << "\n";
    return 1;
  }
  base::Status done =
      plugin::GenerateDocs(*built.value().cmd, &descriptor, dir, plugin::DocsFormat::kMan);
  if (!done.ok()) {
    std::cerr << "objectstore-manpages: " << done.error().message() << "\n";
    return 1;
  }
  return 0;
}
