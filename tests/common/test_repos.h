#pragma once

#include "core/secret_store.h"
#include "data/repos/host_groups_repo.h"
#include "data/repos/identities_repo.h"
#include "data/repos/servers_repo.h"
#include "data/repos/snippets_repo.h"
#include "temp_app_dirs.h"

namespace otterterm::test {

// A fresh database in temporary app folders with the repositories over it and an in-memory
// secret store. Fixtures derive from it and use the members by name.
struct TestRepos {
    TempAppDirs dirs;
    AppDatabase database{dirs.root() + "/otterterm.sqlite"};
    InMemorySecretStore secrets;
    ServersRepo servers{database};
    HostGroupsRepo groups{database};
    IdentitiesRepo identities{database, secrets};
    SnippetsRepo snippets{database};
};

} // namespace otterterm::test
