// SPDX-License-Identifier: GPL-3.0-or-later
// An ordinary user's rights for a test that runs as root (as CI does), where root's
// would let every file be read and written.
#pragma once

#include <unistd.h>

// Takes an ordinary user's rights while it lives, when the tests run as root (root may
// create files anywhere). glibc changes the rights of every thread of the process
// together; the real ids change with the effective ones, so a program started meanwhile
// runs wholly as that user (Qt refuses to run with them apart), and the saved ids stay
// root's, so root's rights come back at the end.
class OrdinaryUser {
 public:
  static constexpr uid_t kNobody = 65534;
  OrdinaryUser() {
    if (geteuid() != 0) return;
    if (setresgid(kNobody, kNobody, 0) != 0) return;
    group_ = true;
    user_ = setresuid(kNobody, kNobody, 0) == 0;
  }
  ~OrdinaryUser() {
    if (user_) (void)setresuid(0, 0, 0);
    if (group_) (void)setresgid(0, 0, 0);
  }
  bool Taken() const { return geteuid() != 0; }

 private:
  bool group_ = false, user_ = false;
};
