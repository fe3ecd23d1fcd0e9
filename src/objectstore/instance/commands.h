#ifndef OBJECTSTORE_OBJECTSTORE_INSTANCE_COMMANDS_H_
#define OBJECTSTORE_OBJECTSTORE_INSTANCE_COMMANDS_H_

// The `instance` group and its seven commands: per command its options (the
// flags, bound by the constructor; the instance name from the arguments),
// its run function and its constructor. The clients come from the factory
// given to the constructor.

#include <cstddef>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "objectstore/clients/factory.h"

namespace objectstore::instance {

/// Spec and patch files are JSON of a few members, the largest a PEM
/// certificate chain and key: a few KiB. 1 MiB leaves room for long chains
/// and stops a wrong path (a device, an image) before it fills memory.
inline constexpr size_t kMaxSpecFileBytes = size_t{1} << 20;
/// --cert-file and --key-file: a certificate chain or its key, a few KiB.
inline constexpr size_t kMaxPemFileBytes = size_t{1} << 20;

/// The `instance` command group ("ObjectStore Instance commands").
std::unique_ptr<cli::Command> NewInstanceCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct CreateOptions {
  std::string file;
  std::string cert_file;
  std::string key_file;
  bool dry_run = false;
};
/// Validates the spec file (PEM files override its cert and key) and creates
/// the resource, or prints a summary (dry run).
base::Status RunCreate(const CreateOptions& options, const clients::ClientFactory& factory,
                       std::ostream& out);
/// `create -f spec.json`.
std::unique_ptr<cli::Command> NewInstanceCreateCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct ApplyOptions {
  std::string name;
  std::string file;
  std::string cert_file;
  std::string key_file;
  bool dry_run = false;
};
/// Sends a new certificate and key as a merge patch.
base::Status RunApply(const ApplyOptions& options, const clients::ClientFactory& factory,
                      std::ostream& out);
/// `apply NAME`.
std::unique_ptr<cli::Command> NewInstanceApplyCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct GetOptions {
  std::string name;
  std::string output = "table";
  bool dry_run = false;
};
/// Labelled lines, or the fetched object as JSON (output "json").
base::Status RunGet(const GetOptions& options, const clients::ClientFactory& factory,
                    std::ostream& out);
/// `get NAME`.
std::unique_ptr<cli::Command> NewInstanceGetCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct ListOptions {
  std::string output = "table";
  bool dry_run = false;
};
/// An aligned table, or the items as a JSON array (output "json").
base::Status RunList(const ListOptions& options, const clients::ClientFactory& factory,
                     std::ostream& out);
/// `list`.
std::unique_ptr<cli::Command> NewInstanceListCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct DeleteOptions {
  std::string name;
  bool dry_run = false;
  bool force = false;
};
/// Asks on `out` for the name again and reads it from `in` unless forced,
/// then deletes.
base::Status RunDelete(const DeleteOptions& options, const clients::ClientFactory& factory,
                       std::istream& in, std::ostream& out);
/// `delete NAME`; the confirmation is read from the standard input.
std::unique_ptr<cli::Command> NewInstanceDeleteCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct UpgradeOptions {
  std::string name;
  bool dry_run = false;
};
/// Checks the instance exists, then refuses: the server has no upgrade.
base::Status RunUpgrade(const UpgradeOptions& options, const clients::ClientFactory& factory,
                        std::ostream& out);
/// `upgrade NAME`.
std::unique_ptr<cli::Command> NewInstanceUpgradeCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

struct CredentialOptions {
  std::string name;
  /// Empty: the adapter's current user.
  std::string user;
  /// Empty: the instance's only tenant.
  std::string tenant;
  bool insecure_skip_tls_verify = false;
};
/// An instance user's S3 keys from its OSE adapter.
base::Status RunCredential(const CredentialOptions& options, const clients::ClientFactory& factory,
                           std::ostream& out);
/// `credential NAME`.
std::unique_ptr<cli::Command> NewInstanceCredentialCommand(
    clients::ClientFactory factory = clients::DefaultClientFactory());

}  // namespace objectstore::instance

#endif  // OBJECTSTORE_OBJECTSTORE_INSTANCE_COMMANDS_H_
