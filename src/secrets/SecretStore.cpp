/*
 * Holds the process's one store in a function-local static; Secrets lends a non-owning pointer,
 * and UseSecretStore destroys any previous store.
 */
#include "secrets/SecretStore.h"

#include <utility>

namespace Sumirel {

namespace {

std::unique_ptr<SecretStore>& ProcessStore() {
    static std::unique_ptr<SecretStore> store;
    return store;
}

}  // namespace

SecretStore* Secrets() {
    return ProcessStore().get();
}

void UseSecretStore(std::unique_ptr<SecretStore> store) {
    ProcessStore() = std::move(store);
}

}  // namespace Sumirel
