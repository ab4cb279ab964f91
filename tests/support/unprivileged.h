// Test helper: permissions bind only an unprivileged user, and CI runs as root. A forked child
// calls this before its checks, so that a permission fault happens whoever runs the tests.
#pragma once

// As root, becomes nobody (uid and gid 65534); otherwise stays as it is. False when it failed.
bool become_unprivileged();
