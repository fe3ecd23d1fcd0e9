#include <ostream>

#include "base/text_format.h"
#include "objectstore/instance/commands.h"
#include "objectstore/instance/completion.h"
#include "objectstore/instance/format.h"
#include "objectstore/output/pretty_print.h"

namespace objectstore::instance {

namespace {

/// The instance's only tenant. Several tenants are listed on `out` before
/// the error, so the user can pick one with --tenant.
base::Result<std::string> discoverTenantID(const clients::OSEClient& client,
                                           const std::string& instance, std::ostream& out) {
  const std::string step =
      "failed to auto-discover tenant for objectstore " + base::Quote(instance);
  base::Result<clients::TenantPage> page = client.ListTenants();
  if (!page.ok()) return page.error().Wrap(step);
  const std::vector<clients::Tenant>& tenants = page->items;
  if (tenants.empty())
    return base::Error("no tenants found on objectstore " + base::Quote(instance));
  if (tenants.size() == 1) {
    // An empty ID would leave an empty segment in every path that follows.
    if (tenants[0].id.empty()) {
      return base::Error(
                 "the OSE adapter reported a tenant with an empty ID (name one with --tenant)")
          .Wrap(step);
    }
    out << "Auto-discovered tenant: " << base::EscapeTerminal(tenants[0].id) << "\n";
    return tenants[0].id;
  }
  out << "Multiple tenants found on objectstore " << base::Quote(instance) << ":\n";
  for (const clients::Tenant& t : tenants) {
    out << "  " << base::EscapeTerminal(t.id) << " (" << base::EscapeTerminal(t.name) << ")\n";
  }
  return base::Error("multiple tenants found");
}

}  // namespace

std::unique_ptr<cli::Command> NewInstanceCredentialCommand(clients::ClientFactory factory) {
  auto cmd = std::make_unique<cli::Command>("credential [instance name]");
  cmd->complete_args = InstanceNameCompletion(factory);
  cmd->short_desc = "List S3 credentials for an ObjectStore instance";
  cmd->long_desc =
      "List S3 credentials for an ObjectStore instance via the OSE adapter.\n"
      "\n"
      "The command resolves the OSE adapter endpoint automatically by querying\n"
      "the EAS for the named ObjectStore's status.oseEndpoint.\n"
      "\n"
      "If --user is omitted, the command auto-discovers the current user context.";
  cmd->example =
      "  # Auto-discover tenant and user, list credentials for current user\n"
      "  orn objectstore instance credential my-store\n"
      "\n"
      "  # Auto-discover tenant, explicit user ID\n"
      "  orn objectstore instance credential my-store --user alice";
  auto options = std::make_shared<CredentialOptions>();
  cli::FlagSet& flags = cmd->Flags();
  flags.StringVar(&options->user, "user", cli::kNoShorthand, "",
                  "User ID (Ceph RGW user) to list credentials for (auto-discovered if omitted)");
  flags.StringVar(
      &options->tenant, "tenant", cli::kNoShorthand, "",
      "Tenant ID (Ceph RGW account) to list credentials for (auto-discovered if omitted)");
  flags.BoolVar(&options->insecure_skip_tls_verify, "insecure-skip-tls-verify", cli::kNoShorthand,
                false, "Skip TLS certificate verification for the OSE endpoint");
  // The return type is spelled out because the body returns both base::Error and base::Status, and
  // a lambda cannot deduce one type from two.
  cmd->run = [options, factory = std::move(factory)](
                 cli::Command& c, const std::vector<std::string>& args) -> base::Status {
    // No argument rule is set on this command, so this check is what makes args[0] valid.
    if (args.empty()) return base::Error("instance name is required");
    CredentialOptions given = *options;
    given.name = args[0];
    return RunCredential(given, factory, c.OutOrStdout());
  };
  return cmd;
}

base::Status RunCredential(const CredentialOptions& options, const clients::ClientFactory& factory,
                           std::ostream& out) {
  const std::string& name = options.name;
  std::string user = options.user;
  std::string tenant = options.tenant;
  // The tenant travels in a request header: a line break would end it.
  if (tenant.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
    return base::Error("invalid --tenant value " + base::Quote(tenant) +
                       ": it contains CR, LF or NUL");
  }

  base::Result<clients::EASClient> eas = factory.eas();
  if (!eas.ok()) return eas.error().Wrap("failed to create EAS client");
  base::Result<v1alpha1::ObjectStore> store = eas->GetObjectStore(name);
  // Doubled prefix intended: the client names the object too, and both layers wrap.
  if (!store.ok()) return store.error().Wrap("failed to get objectstore " + base::Quote(name));
  if (store->status.ose_endpoint.empty()) {
    return base::Error("objectstore " + base::Quote(name) + " has no oseEndpoint yet (status: " +
                       ObjectStoreReadyStatus(*store) + "); is it fully provisioned?");
  }
  // The adapter presents the instance's own certificate, so spec.cert is
  // the one trusted root.
  base::Result<clients::OSEClient> ose = factory.ose(
      store->status.ose_endpoint, eas->Token(), options.insecure_skip_tls_verify, store->spec.cert);
  if (!ose.ok()) return ose.error().Wrap("failed to create OSE client");

  if (tenant.empty()) {
    base::Result<std::string> found = discoverTenantID(*ose, name, out);
    if (!found.ok()) return found.error();
    tenant = std::move(found).value();
  }
  if (user.empty()) {
    base::Result<clients::CurrentUser> current = ose->GetCurrentUser(tenant);
    constexpr std::string_view step = "failed to auto-discover current user";
    if (!current.ok()) return current.error().Wrap(step);
    if (current->id.empty()) {
      return base::Error(
                 "the OSE adapter reported a current user with an empty ID (name one with --user)")
          .Wrap(step);
    }
    user = current->id;
    out << "Auto-discovered user: " << base::EscapeTerminal(user) << "\n";
  }
  base::Result<clients::S3CredentialPage> page = ose->ListCredentials(tenant, user);
  if (!page.ok()) return page.error().Wrap("failed to list credentials");
  if (page->items.empty()) {
    out << "No credentials found for user " << base::Quote(user) << " on objectstore "
        << base::Quote(name) << ".\n";
    return base::Ok();
  }
  out << "Credentials for user " << base::Quote(user) << " on objectstore " << base::Quote(name)
      << ":\n";
  base::Json items = base::Json::Array();
  for (const clients::S3Credential& credential : page->items)
    items.Push(clients::ToJson(credential));
  output::PrettyPrint(out, items);
  return base::Ok();
}

}  // namespace objectstore::instance
