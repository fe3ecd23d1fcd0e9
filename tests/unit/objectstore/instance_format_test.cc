// What `get` and `list` print in text form: the labelled lines (values in
// column 20, optional lines left out) and the aligned table; and that each
// text form has a place for every field of the record.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "apis/objectstore/fields.h"
#include "base/tabwriter.h"
#include "objectstore/instance/format.h"

namespace {

namespace v1alpha1 = apis::objectstore::v1alpha1;
using objectstore::instance::FormatObjectStoreDetails;
using objectstore::instance::ObjectStoreTable;

kube::Quantity Q(const std::string& text) {
  base::Result<kube::Quantity> q = kube::Quantity::Parse(text);
  EXPECT_TRUE(q.ok()) << text;
  return q.ok() ? *q : kube::Quantity();
}

v1alpha1::ObjectStore Store(const std::string& name, const std::string& region,
                            const std::string& vpc, const std::string& capacity,
                            const std::string& performance_class,
                            std::optional<std::vector<v1alpha1::Condition>> conditions) {
  v1alpha1::ObjectStore o;
  o.metadata.name = name;
  o.spec.region_name = region;
  o.spec.vpc_name = vpc;
  o.spec.capacity = Q(capacity);
  o.spec.performance_class = performance_class;
  o.status.conditions = std::move(conditions);
  return o;
}

const std::vector<v1alpha1::Condition> kReady = {{"Ready", "True", "Provisioned", "ok"}};

TEST(FormatObjectStoreDetailsTest, Table) {
  struct Case {
    std::string what;
    v1alpha1::ObjectStore store;
    std::string want;
  };
  v1alpha1::ObjectStore minimal =
      Store("my-store", "region-1", "vpc-1", "100Gi", "Standard", std::nullopt);
  v1alpha1::ObjectStore full = Store("my-store", "region-1", "vpc-1", "1024Mi", "Large", kReady);
  full.spec.enable_tls = true;
  full.status.cert_status = "Valid";
  full.status.ose_endpoint = "https://ose.example:8443/ose/my-store";
  full.status.services = v1alpha1::ServiceMap{
      {"s3", std::vector<std::string>{"https://a:1/s3", "https://b:2/s3"}},
      {"admin", std::vector<std::string>{}},
      {"swift", std::nullopt},
  };
  v1alpha1::ObjectStore endpoint_only = minimal;
  endpoint_only.status.ose_endpoint = "https://ose/x";
  v1alpha1::ObjectStore empty_services = minimal;
  empty_services.status.services = v1alpha1::ServiceMap{};
  v1alpha1::ObjectStore provisioning =
      Store("p", "r", "v", "1", "Small", {{{"Ready", "False", "Provisioning", ""}}});
  // A hostile server: a title-setting sequence, a screen clear, a faked
  // line and a faked column.
  v1alpha1::ObjectStore hostile =
      Store("x\x1b]0;owned\a", "r\tfake", "v\nStatus:            Ready", "1", "\x1b[2JSmall",
            {{{"Ready", "False", "",
               "down\r\xc2\x9b"
               "31m"}}});
  hostile.status.cert_status = "\x1b[5mValid";
  hostile.status.ose_endpoint = "https://ose/\x07";
  hostile.status.services =
      v1alpha1::ServiceMap{{"s3\x1b[1A", std::vector<std::string>{"https://a\n", "\x7f"}}};

  const std::vector<Case> cases = {
      {"seven lines when the optional ones are empty", minimal,
       "Name:              my-store\n"
       "Status:            Unknown\n"
       "Region:            region-1\n"
       "VPC:               vpc-1\n"
       "Capacity:          100Gi\n"
       "Performance Class: Standard\n"
       "TLS Enabled:       false\n"},
      {"every line; canonical capacity; services by name", full,
       "Name:              my-store\n"
       "Status:            Ready\n"
       "Region:            region-1\n"
       "VPC:               vpc-1\n"
       "Capacity:          1Gi\n"
       "Performance Class: Large\n"
       "TLS Enabled:       true\n"
       "Cert Status:       Valid\n"
       "OSE Endpoint:      https://ose.example:8443/ose/my-store\n"
       "Services:\n"
       "  admin -> []\n"
       "  s3 -> [https://a:1/s3 https://b:2/s3]\n"
       "  swift -> []\n"},
      {"endpoint without cert status", endpoint_only,
       "Name:              my-store\n"
       "Status:            Unknown\n"
       "Region:            region-1\n"
       "VPC:               vpc-1\n"
       "Capacity:          100Gi\n"
       "Performance Class: Standard\n"
       "TLS Enabled:       false\n"
       "OSE Endpoint:      https://ose/x\n"},
      {"an empty services map prints no heading", empty_services,
       "Name:              my-store\n"
       "Status:            Unknown\n"
       "Region:            region-1\n"
       "VPC:               vpc-1\n"
       "Capacity:          100Gi\n"
       "Performance Class: Standard\n"
       "TLS Enabled:       false\n"},
      {"status from the reason", provisioning,
       "Name:              p\n"
       "Status:            Provisioning\n"
       "Region:            r\n"
       "VPC:               v\n"
       "Capacity:          1\n"
       "Performance Class: Small\n"
       "TLS Enabled:       false\n"},
      {"server text escaped: no control character reaches the terminal", hostile,
       "Name:              x\\x1b]0;owned\\a\n"
       "Status:            down\\r\\u009b31m\n"
       "Region:            r\\tfake\n"
       "VPC:               v\\nStatus:            Ready\n"
       "Capacity:          1\n"
       "Performance Class: \\x1b[2JSmall\n"
       "TLS Enabled:       false\n"
       "Cert Status:       \\x1b[5mValid\n"
       "OSE Endpoint:      https://ose/\\a\n"
       "Services:\n"
       "  s3\\x1b[1A -> [https://a\\n \\x7f]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FormatObjectStoreDetails(c.store), c.want);
  }
}

TEST(FormatObjectStoreTableTest, Table) {
  struct Case {
    std::string what;
    std::vector<v1alpha1::ObjectStore> items;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"two rows, header sets most widths",
       {Store("store-a", "region-1", "vpc-blue", "100Gi", "Standard", kReady),
        Store("b", "region-1", "vpc-7", "1Ti", "Large", std::nullopt)},
       "NAME      REGION     VPC        CAPACITY   CLASS      STATUS\n"
       "store-a   region-1   vpc-blue   100Gi      Standard   Ready\n"
       "b         region-1   vpc-7      1Ti        Large      Unknown\n"},
      {"a long name widens only its column; status is never padded",
       {Store("a-very-long-instance-name", "r", "v", "1024Mi", "Small",
              {{{"Ready", "False", "", "instance is being provisioned"}}}),
        Store("x", "r", "v", "1500m", "Small", kReady)},
       "NAME                        REGION   VPC   CAPACITY   CLASS   STATUS\n"
       "a-very-long-instance-name   r        v     1Gi        Small   instance is being "
       "provisioned\n"
       "x                           r        v     1500m      Small   Ready\n"},
      {"widths count characters, not bytes",
       {Store("größe", "région", "v", "2Gi", "Large", kReady)},
       "NAME    REGION   VPC   CAPACITY   CLASS   STATUS\n"
       "größe   région   v     2Gi        Large   Ready\n"},
      {"cells escaped: a tab or line feed cannot fake a column or a row",
       {Store("a\tb", "r\nx   y", "\x1b[31mv", "1", "S",
              {{{"Ready", "False", "", "m\x1b]0;t\a"}}})},
       "NAME   REGION     VPC         CAPACITY   CLASS   STATUS\n"
       "a\\tb   r\\nx   y   \\x1b[31mv   1          S       m\\x1b]0;t\\a\n"},
      {"a DEL byte is escaped like the other control bytes",
       {Store("a\x7f", "r", "v", "1", "S", kReady)},
       "NAME    REGION   VPC   CAPACITY   CLASS   STATUS\n"
       "a\\x7f   r        v     1          S       Ready\n"},
      {"header only for no rows", {}, "NAME   REGION   VPC   CAPACITY   CLASS   STATUS\n"},
      {"empty cells are padded like any other",
       {Store("", "", "", "0", "", kReady), Store("n", "r", "", "1", "", std::nullopt)},
       "NAME   REGION   VPC   CAPACITY   CLASS   STATUS\n"
       "                      0                  Ready\n"
       "n      r              1                  Unknown\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectStoreTable table;
    for (const v1alpha1::ObjectStore& o : c.items) EXPECT_TRUE(table.Add(o).ok());
    EXPECT_EQ(table.rows(), c.items.size());
    std::ostringstream aligned;
    table.WriteAligned(aligned);
    EXPECT_EQ(aligned.str(), c.want);
  }
}

// Rows are kept in blocks: a table of many rows, and one with a row
// longer than a block, are laid out as one text of the same rows would be.
TEST(FormatObjectStoreTableTest, RowsAcrossBlocksAlignAsOneText) {
  const std::string long_name(size_t{3} << 20, 'n');
  const struct {
    std::string what;
    size_t rows;
    size_t long_row;  // index of the row with the long name
  } cases[] = {{"many rows", 40000, 40000}, {"a row longer than a block", 3, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectStoreTable table;
    std::string text = "NAME\tREGION\tVPC\tCAPACITY\tCLASS\tSTATUS\n";
    for (size_t i = 0; i < c.rows; ++i) {
      const std::string name = i == c.long_row ? long_name : "store-" + std::to_string(i);
      ASSERT_TRUE(table
                      .Add(Store(name, "region-1", "vpc-" + std::to_string(i % 7), "100Gi",
                                 "Standard", kReady))
                      .ok());
      text += name + "\tregion-1\tvpc-" + std::to_string(i % 7) + "\t100Gi\tStandard\tReady\n";
    }
    EXPECT_EQ(table.rows(), c.rows);
    std::ostringstream aligned;
    table.WriteAligned(aligned);
    EXPECT_TRUE(aligned.str() == base::AlignColumns(text));
  }
}

// Past its bound the table refuses rows, keeping those it has, so that a
// list without end fails instead of growing until memory runs out.
TEST(FormatObjectStoreTableTest, RefusesRowsPastItsBound) {
  const std::string name(size_t{8} << 20, 'n');
  ObjectStoreTable table;
  size_t added = 0;
  base::Status st = base::Ok();
  while (st.ok() && added * name.size() <= objectstore::instance::kMaxTableBytes) {
    st = table.Add(Store(name, "r", "v", "1", "S", kReady));
    if (st.ok()) ++added;
  }
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(),
            "the list is too large for the table (over 256 MiB of cells); -o json streams it");
  EXPECT_EQ(table.rows(), added);
  EXPECT_GE((added + 2) * name.size(), objectstore::instance::kMaxTableBytes);
}

}  // namespace

// JSON output never carries the instance's private key; the certificate and
// every other field are shown as fetched.
TEST(ForDisplayTest, RedactsOnlyASetPrivateKey) {
  v1alpha1::ObjectStore with_key;
  with_key.metadata.name = "s";
  with_key.spec.cert = "-----BEGIN CERTIFICATE-----\nA\n-----END CERTIFICATE-----\n";
  with_key.spec.key = "-----BEGIN PRIVATE KEY-----\nSECRET\n-----END PRIVATE KEY-----\n";
  v1alpha1::ObjectStore shown = objectstore::instance::ForDisplay(with_key);
  EXPECT_EQ(shown.spec.key, "(redacted)");
  EXPECT_EQ(shown.spec.cert, with_key.spec.cert);
  EXPECT_EQ(shown.metadata.name, "s");
  EXPECT_EQ(with_key.spec.key.find("SECRET") != std::string::npos, true);  // source untouched

  v1alpha1::ObjectStore without_key;
  without_key.metadata.name = "t";
  EXPECT_EQ(objectstore::instance::ForDisplay(without_key).spec.key, "");

  // The form for many instances follows the same rule, and copies only an
  // instance that has something to hide.
  std::optional<v1alpha1::ObjectStore> copy;
  const v1alpha1::ObjectStore& listed = objectstore::instance::ForDisplay(with_key, copy);
  EXPECT_EQ(&listed, &*copy);
  EXPECT_EQ(listed.spec.key, "(redacted)");
  EXPECT_EQ(listed.spec.cert, with_key.spec.cert);
  std::optional<v1alpha1::ObjectStore> unused;
  EXPECT_EQ(&objectstore::instance::ForDisplay(without_key, unused), &without_key);
  EXPECT_FALSE(unused.has_value());
}

namespace {

namespace v1alpha1 = apis::objectstore::v1alpha1;

// A field added to the record (apis/objectstore/fields.h) fails here until
// each text form shows it in a row or lists it among what it leaves out;
// and a row or a left-out entry that names no field, or a field named
// twice, fails too.
TEST(FormRowsTest, EachFormPlacesEveryFieldOnce) {
  namespace fields = apis::objectstore::fields;
  namespace instance = objectstore::instance;
  std::set<std::string> spec_fields = {"metadata.name"};
  fields::ForEach(fields::kSpec<v1alpha1::ObjectStoreSpec>,
                  [&](const auto& f) { spec_fields.insert("spec." + std::string(f.key)); });
  std::set<std::string> all_fields = spec_fields;
  fields::ForEach(fields::kStatus<v1alpha1::ObjectStoreStatus>,
                  [&](const auto& f) { all_fields.insert("status." + std::string(f.key)); });

  struct Form {
    std::string name;
    std::vector<instance::FieldPath> rows;
    std::span<const instance::FieldPath> left_out;
    const std::set<std::string>& fields;  // of the record the form shows
  };
  std::vector<instance::FieldPath> details, columns, dry_run;
  for (const instance::DetailRow& r : instance::DetailRows()) details.push_back(r.field);
  for (const instance::ListColumn& c : instance::ListColumns()) columns.push_back(c.field);
  for (const instance::DryRunRow& r : instance::CreateDryRunRows()) dry_run.push_back(r.field);
  const std::vector<Form> forms = {
      {"get details", details, instance::kDetailsLeaveOut, all_fields},
      {"list columns", columns, instance::kListLeaveOut, all_fields},
      // A creation request has a name and a spec, no status.
      {"create dry-run summary", dry_run, instance::kCreateDryRunLeaveOut, spec_fields},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    std::map<std::string, int> placed;
    for (instance::FieldPath f : form.rows) ++placed[std::string(f)];
    for (instance::FieldPath f : form.left_out) ++placed[std::string(f)];
    for (const std::string& field : form.fields) {
      EXPECT_EQ(placed[field], 1) << field << ": a row of the form or left out, once";
    }
    for (const auto& [field, times] : placed) {
      EXPECT_TRUE(form.fields.contains(field)) << field << " is no field of the record";
    }
  }
}

}  // namespace
