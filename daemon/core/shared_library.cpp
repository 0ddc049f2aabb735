#include "daemon/core/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace kvnd {

shared_library::shared_library(const std::string& name) : name_(name) {
  // Never unloaded: the libraries keep state of their own for the process.
  handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = ::dlerror();
    throw std::runtime_error("cannot load " + name + ": " + (reason != nullptr ? reason : "unknown reason"));
  }
}

void* shared_library::symbol(const char* name) const {
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (address == nullptr) throw std::runtime_error("cannot find " + std::string(name) + " in " + name_);
  return address;
}

}  // namespace kvnd
