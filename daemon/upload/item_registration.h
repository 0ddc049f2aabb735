#pragma once
// An item registered with the upload manager for as long as the object
// lives; owners hold one per item as a member:
//
//   item_registration areas_item_ =
//       item_registration::bind<&tarv_manager::service_areas_item>("service-areas", *this);
//
// The upload manager must exist first (the root creates it before the other
// managers): a registration without one, or of an item already registered,
// fails with a logic error instead of leaving the item unreachable. Main
// thread only.

#include <stdexcept>
#include <string>
#include <utility>

#include "daemon/upload/item_registry.h"
#include "daemon/upload/upload_manager.h"

namespace kvnd {

class item_registration {
 public:
  item_registration(std::string pattern, item_callback callback, void* context, stage_factory stage = nullptr)
      : pattern_(std::move(pattern)), callback_(callback), context_(context) {
    upload_manager* uploads = upload_manager::instance();
    if (uploads == nullptr) {
      throw std::logic_error("transfer item \"" + pattern_ + "\" registered while no upload manager exists");
    }
    if (!uploads->register_item(pattern_, callback_, context_, stage)) {
      throw std::logic_error("transfer item \"" + pattern_ + "\" registered twice");
    }
  }
  item_registration(const item_registration&) = delete;
  item_registration& operator=(const item_registration&) = delete;
  ~item_registration() {
    if (upload_manager* uploads = upload_manager::instance()) uploads->unregister_item(pattern_, callback_, context_);
  }

  // The item served by owner's member function bool Member(item_transfer&).
  template <auto Member, class Owner>
  static item_registration bind(std::string pattern, Owner& owner) {
    return item_registration(std::move(pattern), &call<Member, Owner>, &owner);
  }
  // An item of the service database: downloads through Member, uploads as
  // part of a set through the stages that owner's member function
  // std::unique_ptr<item_stage> Stage(const std::string& name) makes.
  template <auto Member, auto Stage, class Owner>
  static item_registration bind_staged(std::string pattern, Owner& owner) {
    return item_registration(std::move(pattern), &call<Member, Owner>, &owner, &make_stage<Stage, Owner>);
  }

 private:
  template <auto Member, class Owner>
  static bool call(void* context, item_transfer& transfer) {
    return (static_cast<Owner*>(context)->*Member)(transfer);
  }
  template <auto Stage, class Owner>
  static std::unique_ptr<item_stage> make_stage(void* context, const std::string& name) {
    return (static_cast<Owner*>(context)->*Stage)(name);
  }

  std::string pattern_;
  item_callback callback_;
  void* context_;
};

}  // namespace kvnd
