#pragma once
// Libraries that only some units need, loaded when first used rather than at
// the daemon's start: a library linked into the program is mapped and
// relocated in every process, whether it is ever called or not.

#include <string>

namespace kvnd {

class shared_library {
 public:
  // Loads the library of that name (its soname) for the rest of the
  // process; fails with a runtime error "cannot load NAME: REASON".
  explicit shared_library(const std::string& name);

  // The address of an exported function or object; fails with a runtime
  // error naming the library and the symbol.
  void* symbol(const char* name) const;

  template <class T>
  T function(const char* name) const {
    return reinterpret_cast<T>(symbol(name));
  }

 private:
  std::string name_;
  void* handle_;
};

}  // namespace kvnd
