#ifndef VORN_PLUGIN_MEMORY_WIPING_BUFFER_H
#define VORN_PLUGIN_MEMORY_WIPING_BUFFER_H

#include <cstddef>
#include <new>
#include <utility>

#include <openssl/crypto.h>

namespace vorn {

// A zero-filled byte array that is wiped over its whole allocation before it
// is released, so no copy of a password, a key or a key stream outlives its
// use. `length` is how much of the array holds data; `capacity` how much
// there is.
class WipingBuffer {
 public:
  WipingBuffer() = default;
  ~WipingBuffer() { Reset(); }

  WipingBuffer(WipingBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        capacity_(std::exchange(other.capacity_, 0)),
        length_(std::exchange(other.length_, 0)) {}
  WipingBuffer& operator=(WipingBuffer&& other) noexcept {
    if (this != &other) {
      Reset();
      data_ = std::exchange(other.data_, nullptr);
      capacity_ = std::exchange(other.capacity_, 0);
      length_ = std::exchange(other.length_, 0);
    }
    return *this;
  }
  WipingBuffer(const WipingBuffer&) = delete;
  WipingBuffer& operator=(const WipingBuffer&) = delete;

  // Allocate returns a buffer of `capacity` zero bytes, or an empty buffer
  // when memory runs out. Its length starts at `capacity`.
  static WipingBuffer Allocate(size_t capacity) {
    WipingBuffer buffer;
    buffer.data_ = new (std::nothrow) unsigned char[capacity == 0 ? 1 : capacity]();
    if (buffer.data_ != nullptr) {
      buffer.capacity_ = capacity;
      buffer.length_ = static_cast<int>(capacity);
    }
    return buffer;
  }

  void Reset() {
    if (data_ != nullptr) {
      OPENSSL_cleanse(data_, capacity_ == 0 ? 1 : capacity_);
      delete[] data_;
    }
    data_ = nullptr;
    capacity_ = 0;
    length_ = 0;
  }

  explicit operator bool() const { return data_ != nullptr; }
  unsigned char* data() { return data_; }
  const unsigned char* data() const { return data_; }
  char* chars() { return reinterpret_cast<char*>(data_); }
  const char* chars() const { return reinterpret_cast<const char*>(data_); }
  size_t capacity() const { return capacity_; }
  int length() const { return length_; }
  void set_length(int length) { length_ = length; }

 private:
  unsigned char* data_ = nullptr;
  size_t capacity_ = 0;
  int length_ = 0;
};

}  // namespace vorn

#endif  // VORN_PLUGIN_MEMORY_WIPING_BUFFER_H
