#pragma once
// Lets a fuzz program call one private member function the way the class's
// own loop calls it (for instance the file-transfer server's handling of one
// datagram, which its receive loop reaches only from a descriptor watch).
// An explicit instantiation may name a private member; the pointer it
// passes is kept where the program can read it.
//
//   struct tag { using type = void (server::*)(int); };
//   template struct fuzz::expose<tag, &server::handle>;
//   (object.*fuzz::private_member<tag>)(1);

namespace fuzz {

template <class Tag>
inline typename Tag::type private_member{};

template <class Tag, typename Tag::type Member>
struct expose {
  static inline const bool done = (private_member<Tag> = Member, true);
};

}  // namespace fuzz
