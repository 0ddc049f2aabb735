#pragma once
// Byte sources and sinks for data that does not fit one packet buffer: files
// and connected sockets, behind one interface each way.

#include <cstddef>

namespace io::packet {

class abstract_input_stream {
 public:
  virtual ~abstract_input_stream() = default;
  // Reads exactly count bytes or throws (io::underflow at the end of the data).
  virtual void read(void* buffer, std::size_t count) = 0;
};

class abstract_output_stream {
 public:
  virtual ~abstract_output_stream() = default;
  // Writes all count bytes or throws.
  virtual void write(const void* buffer, std::size_t count) = 0;
};

}  // namespace io::packet

namespace io::binary {

// Adapts any stream with read(buffer, count) to the abstract interface.
template <class Stream>
class wrapped_abstract_input_stream : public io::packet::abstract_input_stream {
 public:
  explicit wrapped_abstract_input_stream(Stream& stream) : stream_(stream) {}
  void read(void* buffer, std::size_t count) override { stream_.read(buffer, count); }

 private:
  Stream& stream_;
};

// Adapts any stream with write(buffer, count) to the abstract interface.
template <class Stream>
class wrapped_abstract_output_stream : public io::packet::abstract_output_stream {
 public:
  explicit wrapped_abstract_output_stream(Stream& stream) : stream_(stream) {}
  void write(const void* buffer, std::size_t count) override { stream_.write(buffer, count); }

 private:
  Stream& stream_;
};

}  // namespace io::binary
