#pragma once
// Intrusive reference counts: an object shared by owners that do not know of
// each other lives until the last of them releases it. A new object starts
// with one reference, held by whoever made it.

#include <atomic>
#include <utility>

namespace kvnd {

class referenced {
 public:
  virtual void add_ref() = 0;
  // Drops one reference; the last one deletes the object.
  virtual void release() = 0;

 protected:
  virtual ~referenced() = default;
};

// Implements the count for an interface derived from referenced.
template <class Interface>
class referenced_impl : public Interface {
 public:
  void add_ref() override { count_.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  std::atomic<unsigned> count_{1};
};

// Holds one reference. adopt takes over the reference a new object starts
// with; copies add one of their own.
template <class T>
class ref_ptr {
 public:
  ref_ptr() = default;
  static ref_ptr adopt(T* object) {
    ref_ptr held;
    held.object_ = object;
    return held;
  }
  ref_ptr(const ref_ptr& other) : object_(other.object_) {
    if (object_ != nullptr) object_->add_ref();
  }
  ref_ptr(ref_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // From a holder of a derived type's object.
  template <class U>
  ref_ptr(const ref_ptr<U>& other) : object_(other.get()) {
    if (object_ != nullptr) object_->add_ref();
  }
  template <class U>
  ref_ptr(ref_ptr<U>&& other) noexcept : object_(other.detach()) {}
  ref_ptr& operator=(ref_ptr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ref_ptr() {
    if (object_ != nullptr) object_->release();
  }

  T* get() const { return object_; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Gives up the reference without releasing it.
  T* detach() { return std::exchange(object_, nullptr); }

 private:
  T* object_ = nullptr;
};

// A new object of type T, held.
template <class T, class... Args>
ref_ptr<T> make_referenced(Args&&... args) {
  return ref_ptr<T>::adopt(new T(std::forward<Args>(args)...));
}

}  // namespace kvnd
