/*
 * Implements the credential store over the Secret Service with libsecret's synchronous calls. Each
 * read or write opens its own service connection, builds a schema from the stored name with
 * "service" and "user" string attributes, and turns GError results into portable errors. Reads
 * search every matching item, locked ones included, so that a locked keyring is reported as Locked
 * rather than as a missing key. Writes always go to the default collection under the label
 * user.service.
 */
#include "platform/linux/credentials_linux.hpp"

#include <libsecret/secret.h>

#include <memory>

namespace zt::platform {
namespace {

// Owning wrappers, so that every early return releases what libsecret gave us.
struct GErrorFree { void operator()(GError* e) const { g_error_free(e); } };
struct GObjectUnref { void operator()(gpointer o) const { g_object_unref(o); } };
struct HashTableUnref { void operator()(GHashTable* t) const { g_hash_table_unref(t); } };
struct SecretValueUnref { void operator()(SecretValue* v) const { secret_value_unref(v); } };
// Releases the list and the item reference held in each of its nodes together.
struct ItemListFree {
    void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ServicePtr = std::unique_ptr<SecretService, GObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, GObjectUnref>;
using TablePtr = std::unique_ptr<GHashTable, HashTableUnref>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;
using ItemListPtr = std::unique_ptr<GList, ItemListFree>;

// Takes ownership of raw, so the GError is freed on return; a null raw gives native code 0 and an
// empty detail.
Unexpected<Error> from_gerror(ErrorKind kind, GError* raw) {
    ErrorPtr error(raw);
    return platform_error(kind, error ? error->code : 0, error ? error->message : "");
}

// The schema keeps a pointer to name's characters, so name must outlive every use of it; both
// methods pass m_schema_name. The null entry ends the attribute list.
SecretSchema make_schema(const std::string& name) {
    SecretSchema schema{};
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

// The trailing nullptr ends libsecret's variable argument list of name and value pairs.
TablePtr make_attributes(const SecretSchema& schema, const CredentialName& name) {
    return TablePtr(secret_attributes_build(&schema, "service", name.service.c_str(), "user",
                                            name.user.c_str(), nullptr));
}

// Any failure to obtain the service, such as no D-Bus or no Secret Service, is reported as
// Unavailable.
Outcome<ServicePtr> connect() {
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw);
    if (service == nullptr)
        return from_gerror(ErrorKind::Unavailable, raw);
    return ServicePtr(service);
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string schema_name) : m_schema_name(std::move(schema_name)) {}

Outcome<std::optional<SecretBytes>> SecretServiceStore::read(const CredentialName& name) {
    ASSIGN_OR_RETURN(ServicePtr service, connect());
    SecretSchema schema = make_schema(m_schema_name);
    TablePtr attributes = make_attributes(schema, name);

    // SECRET_SEARCH_ALL returns locked items too: a lookup that only sees
    // unlocked items answers "nothing" for a locked keyring, and we would tell
    // the user that no key is stored when it is merely locked.
    GError* raw = nullptr;
    ItemListPtr items(secret_service_search_sync(service.get(), &schema, attributes.get(), SECRET_SEARCH_ALL,
                                                 nullptr, &raw));
    if (raw != nullptr)
        return from_gerror(ErrorKind::Other, raw);

    SecretItem* unlocked = nullptr;
    bool saw_locked = false;
    // Keeps the first unlocked item and notes whether any locked one matched; when both kinds
    // match, the unlocked item is used and the locked ones are ignored.
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item))
            saw_locked = true;
        else if (unlocked == nullptr)
            unlocked = item;
    }

    if (unlocked == nullptr) {
        if (saw_locked)
            return platform_error(ErrorKind::Locked, 0, "the credential's collection is locked");
        // Some Secret Service implementations hide the items of a locked
        // collection entirely, so an empty answer only means "no key" when the
        // default collection is missing or open.
        raw = nullptr;
        CollectionPtr collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &raw));
        if (raw != nullptr)
            return from_gerror(ErrorKind::Other, raw);
        // A missing default collection (null with no error) counts as open, so the read answers no
        // value.
        if (collection && secret_collection_get_locked(collection.get()))
            return platform_error(ErrorKind::Locked, 0, "the default collection is locked");
        return std::optional<SecretBytes>{};
    }

    raw = nullptr;
    // An item found by a search carries no secret until it is loaded, hence the load before
    // secret_item_get_secret.
    if (!secret_item_load_secret_sync(unlocked, nullptr, &raw))
        return from_gerror(ErrorKind::Other, raw);
    ValuePtr value(secret_item_get_secret(unlocked));
    if (!value)
        return platform_error(ErrorKind::Other, 0, "the item has no secret");
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    // Copies exactly length bytes, so a secret with embedded zero bytes comes back unchanged.
    return std::optional<SecretBytes>{SecretBytes(std::string(data, length))};
}

Outcome<void> SecretServiceStore::write(const CredentialName& name, const SecretBytes& secret) {
    ASSIGN_OR_RETURN(ServicePtr service, connect());
    SecretSchema schema = make_schema(m_schema_name);
    TablePtr attributes = make_attributes(schema, name);
    // libsecret copies the bytes into its own non-swappable memory and wipes them on unref.
    ValuePtr value(secret_value_new(secret.bytes().data(), static_cast<gssize>(secret.size()),
                                    "application/octet-stream"));
    // The label is the target, user + "." + service: user "me" and service "api" give "me.api".
    std::string label = name.target();
    GError* raw = nullptr;
    // Only SECRET_ERROR_IS_LOCKED in libsecret's own error domain becomes Locked; any other
    // failure, or one with no GError, is Other.
    if (!secret_service_store_sync(service.get(), &schema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), value.get(), nullptr, &raw))
        return from_gerror(raw != nullptr && raw->domain == SECRET_ERROR && raw->code == SECRET_ERROR_IS_LOCKED
                               ? ErrorKind::Locked
                               : ErrorKind::Other,
                           raw);
    return {};
}

}  // namespace zt::platform
