// SPDX-License-Identifier: GPL-3.0-or-later
// LTemp<T>: owns one heap object for the length of a scope and deletes it on every
// way out, exceptions included. Neither copied nor assigned.
#pragma once

template <class T>
class LTemp {
 public:
  explicit LTemp(T* object) noexcept : object_(object) {}
  ~LTemp() {
    delete object_;
    object_ = nullptr;
  }
  LTemp(const LTemp&) = delete;
  LTemp& operator=(const LTemp&) = delete;

  T* Get() const noexcept { return object_; }

 private:
  T* object_;
};
